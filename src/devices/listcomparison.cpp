// SPDX-License-Identifier: MIT
#include "listcomparison.h"

#include "core/output/outsidetext.h"
#include "core/survey/savedlist.h"
#include "devicetablemodel.h"

#include <QAction>
#include <QFileInfo>

// Keeps the table's marks and the summary line in step with a saved list. startWith() marks the
// rows already there, listed() marks each new one, and searchEnded() brings in the missing
// devices; cleared() begins another round against the same list. A non-empty m_listName means that
// a comparison runs, and m_settled decides whether the line gives counts.
ListComparison::ListComparison(DeviceTableModel *model, QObject *parent)
    : QObject(parent)
    , m_model(model)
    , m_compare(new QAction(tr("Compare with saved list..."), this))
    , m_stop(new QAction(tr("Stop comparing"), this))
{
    m_compare->setShortcut(QKeySequence::Open);
    m_stop->setEnabled(false);
    connect(m_stop, &QAction::triggered, this, &ListComparison::stop);
    m_timer.setSingleShot(true);
    m_timer.setInterval(100);
    connect(&m_timer, &QTimer::timeout, this, &ListComparison::tell);
}

bool ListComparison::start(const QString &path, const QList<FoundDevice> &listed, bool settled,
                           QString *error)
{
    SavedList::List saved;
    if (!SavedList::readRegular(path, &saved, error))
        return false;
    startWith(saved.devices, QFileInfo(path).fileName(), listed, settled);
    return true;
}

void ListComparison::startWith(const QList<FoundDevice> &saved, const QString &name,
                               const QList<FoundDevice> &listed, bool settled)
{
    m_model->removeMissingRows();
    m_listName = name;
    m_comparison = DeviceComparison(saved, false);
    // The position in listed is used as the model's row, so the list has to be in the table's
    // order.
    for (int row = 0; row < listed.size(); ++row)
        m_model->setComparison(row, m_comparison.add(listed.at(row)));
    m_settled = settled;
    // While a search runs, a device not seen so far may still answer, so none is shown as missing
    // yet.
    if (m_settled)
        m_model->setMissingRows(m_comparison.missing());
    m_stop->setEnabled(true);
    tell();
    m_model->announceAllChanged();
}

void ListComparison::stop()
{
    m_model->removeMissingRows();
    m_listName.clear();
    m_comparison = DeviceComparison();
    for (int row = 0; row < m_model->listedRows(); ++row)
        m_model->setComparison(row, DeviceComparison::Entry { DeviceChange::Same, {}, {} });
    m_timer.stop();
    m_stop->setEnabled(false);
    // Emitted directly, because tell() stays silent once the name is empty.
    emit textChanged(QString());
    m_model->announceAllChanged();
}

void ListComparison::listed(int row, const FoundDevice &found)
{
    if (!isComparing())
        return;
    // The view reads the new row when it paints it, marks and all.
    m_model->setComparison(row, m_comparison.add(found));
    const QString key = m_comparison.key(found);
    const QList<FoundDevice> &missing = m_model->missingRows();
    for (int i = 0; i < missing.size(); ++i) {
        if (m_comparison.key(missing.at(i)) == key) {
            // The removal changes the list being walked, so the loop ends right after it.
            m_model->removeMissingRow(i);
            break;
        }
    }
    // A running timer is not restarted, so a steady stream of rows still updates the line about
    // every 100 ms instead of waiting for a pause. Before the search has ended the line holds no
    // counts and needs no update.
    if (m_settled && !m_timer.isActive())
        m_timer.start();
}

void ListComparison::cleared()
{
    m_comparison.reset();
    if (!isComparing())
        return;
    m_settled = false;
    tell();
}

void ListComparison::searchEnded()
{
    if (!isComparing())
        return;
    m_settled = true;
    m_model->setMissingRows(m_comparison.missing());
    tell();
}

QString ListComparison::text() const
{
    if (!isComparing())
        return QString();
    return m_settled ? DeviceComparison::summary(m_comparison.counts(), m_listName)
                     : tr("Comparing with %1").arg(OutsideText::escaped(m_listName));
}

void ListComparison::tell()
{
    if (isComparing())
        emit textChanged(text());
}
