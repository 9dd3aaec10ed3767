// SPDX-License-Identifier: MIT
#include "widget.h"
#include "ui_widget.h"

#include "core/list/devicecolumns.h"
#include "devicecell.h"
#include "eventlogpane.h"
#include "repeatbar.h"
#include "surveybar.h"

#include <QDateTime>
#include <QHash>

namespace {

void markRowCells(QTableWidget *table, int row, DeviceCell::Mark mark, const QString &tip = {})
{
    for (int column = 0; column < DeviceColumns::Count; ++column)
        static_cast<DeviceCell *>(table->item(row, column))->setMark(mark, tip);
}

void markChangedCells(QTableWidget *table, int row, const DEVICEINFO &before, const DEVICEINFO &now)
{
    for (int column = 0; column < DeviceColumns::Count; ++column) {
        const QString was = DeviceColumns::text(before, column);
        if (was != DeviceColumns::text(now, column))
            static_cast<DeviceCell *>(table->item(row, column))
                ->setMark(DeviceCell::Mark::Changed, was);
    }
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

void Widget::showWatchEvents(const QList<DeviceTracker::Event> &events, qint64 atMs)
{
    // The first search of a watch lists what is there: nothing happened yet.
    const bool firstSearch = watchSearchCount == 0;
    if (!firstSearch)
        eventLogPane->add(atMs, events);
    if (events.isEmpty())
        return;
    QTableWidget *table = ui->tableWidget;
    const QString at = QDateTime::fromMSecsSinceEpoch(atMs).toString(QStringLiteral("HH:mm:ss"));
    QHash<RowKey, int> rows = rowsOf(search->listed());

    // A changed device was listed again, as a new record, at the end: it
    // takes its old row's place, and the new row goes.
    struct Move
    {
        int from;
        int into;
    };
    QVector<Move> moves;
    for (const DeviceTracker::Event &event : events) {
        if (event.change == DeviceTracker::Gone
            || (event.change == DeviceTracker::New && !event.back))
            continue;
        const int from = rows.value(keyOf(event.device), -1);
        const int into = rows.value(keyOf(event.before), -1);
        if (from >= 0 && into >= 0 && from != into)
            moves << Move { from, into };
    }
    for (int m = 0; m < moves.size(); ++m) {
        const Move move = moves.at(m);
        search->moveOnto(move.from, move.into);
        table->removeRow(move.from);
        const int into = move.into > move.from ? move.into - 1 : move.into;
        fillRow(into, deviceList.records().at(into));
        for (int later = m + 1; later < moves.size(); ++later) {
            Move &next = moves[later];
            next.from -= next.from > move.from ? 1 : 0;
            next.into -= next.into > move.from ? 1 : 0;
        }
    }
    if (!moves.isEmpty()) {
        rows = rowsOf(search->listed());
        problemsReordered();
        updateCountLabel();
        if (surveyBar->isFilterOpen()) {
            indexForFilter();
            refilter(false);
        }
    }

    // A comparison marks new and changed rows itself; the watch greys the gone.
    const bool marksNews = !isComparing();
    const int goneAfter = repeatBar->settings().goneAfter;
    for (const DeviceTracker::Event &event : events) {
        const int row = rows.value(keyOf(event.device), -1);
        if (row < 0)
            continue;
        switch (event.change) {
        case DeviceTracker::New:
            if (event.back) {
                markRowCells(table, row, DeviceCell::Mark::None);
                if (marksNews)
                    markChangedCells(table, row, event.before.device, event.device.device);
            } else if (!firstSearch && marksNews) {
                markRowCells(table, row, DeviceCell::Mark::Arrived,
                             tr("New: first answered the search that ended at %1").arg(at));
            }
            break;
        case DeviceTracker::Changed:
            if (marksNews)
                markChangedCells(table, row, event.before.device, event.device.device);
            break;
        case DeviceTracker::Gone:
            markRowCells(table, row, DeviceCell::Mark::Gone,
                         (goneAfter == 1
                              ? tr("Gone: no answer to the search that ended at %1")
                              : tr("Gone: no answer to %1 searches in a row, the last ended at %2")
                                    .arg(goneAfter))
                             .arg(at));
            break;
        }
    }
    repaintRows();
}
