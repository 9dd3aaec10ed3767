// SPDX-License-Identifier: MIT
#include "noticebox.h"

#include "core/output/outsidetext.h"
#include "plaintext.h"

#include <QMessageBox>

// Gathers one search's notices in a single reusable box and shows errors in a separate modal one.
// showNotice() rebuilds the whole text from m_notices and m_dropped each time, and clear() resets
// both for the next search.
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
    if (!m_box->isVisible()) {
        m_notices.clear();
        m_dropped = 0;
    }
    const QString notice = OutsideText::shown(text);
    // Compared in the shown form, as the list holds it. A hidden box has just had its list
    // emptied, so this return happens only while the box is open.
    if (m_notices.contains(notice))
        return;
    m_notices << notice;
    if (m_notices.size() > maxNotices) {
        // The oldest goes first: after ten different notices the box tells the last 8 and
        // m_dropped is 2.
        m_notices.removeFirst();
        ++m_dropped;
    }
    QStringList told = m_notices;
    if (m_dropped > 0)
        told.prepend(tr("%n earlier notices are not shown.", nullptr, m_dropped));
    PlainText::setText(m_box, told.join(QStringLiteral("\n\n")));
    m_box->show();
}

QString NoticeBox::text() const { return m_box ? m_box->text() : QString(); }

void NoticeBox::clear()
{
    if (!m_box)
        return;
    m_box->hide();
    m_box->setText(QString());
    m_notices.clear();
    m_dropped = 0;
}

void NoticeBox::showError(const QString &text)
{
    PlainText::showModal(m_window, QMessageBox::Critical, tr("Error"), text);
}
