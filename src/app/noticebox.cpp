// SPDX-License-Identifier: MIT
#include "noticebox.h"

#include "core/output/outsidetext.h"
#include "plaintext.h"

#include <QMessageBox>

NoticeBox::NoticeBox(QWidget *window)
    : QObject(window)
    , m_window(window)
{ }

void NoticeBox::showNotice(const QString &text)
{
    if (!m_box) {
        m_box = new QMessageBox(QMessageBox::Warning, tr("Warning"), QString(), QMessageBox::Ok,
                                m_window);
        m_box->setObjectName(QStringLiteral("noticeBox"));
        m_box->setModal(false);
    }
    // One search can have more than one thing to tell: none hides another.
    const QString shown = m_box->isVisible() ? m_box->text() : QString();
    if (shown.contains(OutsideText::shown(text)))
        return;
    PlainText::setText(m_box, shown.isEmpty() ? text : shown + QStringLiteral("\n\n") + text);
    m_box->show();
}

QString NoticeBox::text() const { return m_box ? m_box->text() : QString(); }

void NoticeBox::clear()
{
    if (!m_box)
        return;
    m_box->hide();
    m_box->setText(QString());
}

void NoticeBox::showError(const QString &text)
{
    PlainText::showModal(m_window, QMessageBox::Critical, tr("Error"), text);
}
