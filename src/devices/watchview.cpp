// SPDX-License-Identifier: MIT
// A watch's events in the device table: the rows of changed devices moved
// onto their old places, and each row's mark.
#include "repeatpanel.h"

#include "core/list/devicecolumns.h"
#include "core/search/searchgroup.h"
#include "devicetablemodel.h"
#include "eventlogpane.h"
#include "repeatbar.h"

#include <QDateTime>
#include <QHash>
#include <QTime>

namespace {

// The cells whose text differs between before and now, with what they showed.
QVector<DeviceComparison::Change> changesOf(const DEVICEINFO &before, const DEVICEINFO &now)
{
    QVector<DeviceComparison::Change> changes;
    for (int column = 0; column < DeviceColumns::Count; ++column) {
        const QString was = DeviceColumns::text(before, column);
        if (was != DeviceColumns::text(now, column))
            changes << DeviceComparison::Change { column, was };
    }
    return changes;
}

// A listed row by its device and the address it answered on: a device
// heard on two cards has a row on each.
using RowKey = QPair<QString, DeviceIdentity>;

RowKey keyOf(const FoundDevice &found)
{
    return { found.interfaceAddress, DeviceIdentity { found.device } };
}

QHash<RowKey, int> rowsOf(const QList<FoundDevice> &listed)
{
    QHash<RowKey, int> rows;
    rows.reserve(listed.size());
    for (int row = 0; row < listed.size(); ++row)
        rows.insert(keyOf(listed.at(row)), row);
    return rows;
}

} // namespace

void RepeatPanel::showEvents(const QList<DeviceTracker::Event> &events, qint64 atMs,
                             bool firstSearch, bool marksNews)
{
    // The first search of a watch lists what is there: nothing happened yet.
    if (!firstSearch)
        m_log->add(atMs, events);
    if (events.isEmpty())
        return;
    const QTime at = QDateTime::fromMSecsSinceEpoch(atMs).time();
    QHash<RowKey, int> rows = rowsOf(m_search.listed());

    // A changed device was listed again, as a new record, at the end: it
    // takes its old row's place, and the new row goes.
    struct Move
    {
        int from;
        int into;
    };
    QVector<Move> moves;
    for (const DeviceTracker::Event &event : events) {
        if (event.change != DeviceChange::Changed && event.change != DeviceChange::Back)
            continue;
        const int from = rows.value(keyOf(event.device), -1);
        const int into = rows.value(keyOf(event.before), -1);
        if (from >= 0 && into >= 0 && from != into)
            moves << Move { from, into };
    }
    for (int m = 0; m < moves.size(); ++m) {
        const Move move = moves.at(m);
        m_search.moveOnto(move.from, move.into);
        m_table->moveListedOnto(move.from, move.into);
        for (int later = m + 1; later < moves.size(); ++later) {
            Move &next = moves[later];
            next.from -= next.from > move.from ? 1 : 0;
            next.into -= next.into > move.from ? 1 : 0;
        }
    }
    if (!moves.isEmpty()) {
        rows = rowsOf(m_search.listed());
        emit rowsMoved();
    }

    // A comparison marks new and changed rows itself; the watch greys the gone.
    const int goneAfter = m_bar->settings().goneAfter;
    for (const DeviceTracker::Event &event : events) {
        const int row = rows.value(keyOf(event.device), -1);
        if (row < 0)
            continue;
        switch (event.change) {
        case DeviceChange::Back:
            m_table->setWatchMark(row, DeviceChange::Same);
            if (marksNews)
                m_table->addChanges(row, changesOf(event.before.device, event.device.device));
            break;
        case DeviceChange::New:
            if (!firstSearch && marksNews)
                m_table->setWatchMark(row, DeviceChange::New, at);
            break;
        case DeviceChange::Changed:
            if (marksNews)
                m_table->addChanges(row, changesOf(event.before.device, event.device.device));
            break;
        case DeviceChange::Gone:
            m_table->setWatchMark(row, DeviceChange::Gone, at, goneAfter);
            break;
        case DeviceChange::Same:
        case DeviceChange::Missing:
            break;
        }
    }
    m_table->announceAllChanged();
}
