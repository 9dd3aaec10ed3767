// SPDX-License-Identifier: MIT
#include "core/output/watchlog.h"

#include "core/output/deviceexport.h"
#include "core/output/outsidetext.h"

#include <QCoreApplication>
#include <QDateTime>

// Keeps watch events as flat rows in a bounded deque and writes them out as tab-separated text or
// as CSV. Rows enter through add(), which drops the oldest row and counts it when the deque is
// full. text() and csv() walk the same rows in the order they were added and share timeText(), but
// text() packs the changes of an event into one cell while csv() gives each change its own line. A
// limit below 1 is raised to 1, so add() has a row to pop whenever it finds the log full.
WatchLog::WatchLog(int limit)
    : m_limit(qMax(1, limit))
{ }

void WatchLog::add(qint64 msSinceEpoch, const QList<DeviceTracker::Event> &events)
{
    for (const DeviceTracker::Event &event : events) {
        Entry entry;
        entry.msSinceEpoch = msSinceEpoch;
        entry.kind = event.change;
        // New and Gone entries keep an empty change list, so text() ends their line early and
        // csv() writes one padded row for them.
        if (event.change == DeviceChange::Changed || event.change == DeviceChange::Back)
            entry.changes = DeviceOutput::changedFields(event.before, event.device);
        const DEVICEINFO &device = event.device.device;
        entry.interfaceAddress = event.device.interfaceAddress;
        entry.mac = device.devmac;
        entry.ip = device.devaddr;
        entry.typeName = device.typeName;
        entry.name = device.alias;
        // Room is made before the push, so the log never exceeds m_limit: with a limit of 3, five
        // events leave the last three, and m_dropped is 2.
        if (int(m_entries.size()) >= m_limit) {
            m_entries.pop_front();
            ++m_dropped;
        }
        m_entries.push_back(std::move(entry));
    }
}

void WatchLog::clear()
{
    // The drop count goes with the entries, or text() would open a cleared log with the line about
    // dropped events.
    m_entries = std::deque<Entry>();
    m_dropped = 0;
}

QString WatchLog::changesText(const Entry &entry)
{
    QStringList parts;
    // The three values go through one arg() call, which fills the markers in a single pass, so a
    // value that itself holds "%2" stays as it is.
    for (const FieldChange &change : entry.changes)
        parts << QStringLiteral("%1: %2 -> %3").arg(change.key, change.before, change.after);
    return parts.join(QStringLiteral("; "));
}

QString WatchLog::timeText(qint64 msSinceEpoch)
{
    // Qt::ISODate writes no offset for plain local time, so the time is first pinned to the offset
    // that held at that moment. In a zone one hour ahead of UTC, 0 becomes
    // 1970-01-01T01:00:00+01:00.
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(msSinceEpoch);
    return local.toOffsetFromUtc(local.offsetFromUtc()).toString(Qt::ISODate);
}

QByteArray WatchLog::text() const
{
    QByteArray out;
    if (m_dropped > 0)
        out += QCoreApplication::translate("WatchLog",
                                           "# %1 older events were dropped: the log keeps the "
                                           "last %2.")
                   .arg(m_dropped)
                   .arg(m_limit)
                   .toUtf8()
            + '\n';
    for (const Entry &entry : m_entries) {
        QStringList cells { timeText(entry.msSinceEpoch),
                            DeviceChange::name(entry.kind),
                            entry.interfaceAddress,
                            entry.mac,
                            entry.ip,
                            entry.typeName,
                            entry.name,
                            changesText(entry) };
        // A spreadsheet opens the text as tab-separated cells.
        for (QString &cell : cells)
            cell = DeviceExport::spreadsheetText(OutsideText::escaped(cell));
        // Only trailing empty cells go; an empty cell before a filled one stays, so that the later
        // cells keep their columns.
        while (!cells.isEmpty() && cells.constLast().isEmpty())
            cells.removeLast();
        out += cells.join(QLatin1Char('\t')).toUtf8() + '\n';
    }
    return out;
}

// The order must match the cells csv() joins: seven for the device, then three for the change.
QStringList WatchLog::csvTitles()
{
    return { QStringLiteral("Time"),       QStringLiteral("Event"),
             QStringLiteral("Interface"),  QStringLiteral("MAC Address"),
             QStringLiteral("IP Address"), QStringLiteral("Type"),
             QStringLiteral("Name"),       QStringLiteral("Field"),
             QStringLiteral("Before"),     QStringLiteral("After") };
}

QByteArray WatchLog::csv() const
{
    QByteArray out = DeviceExport::csvLine(csvTitles());
    for (const Entry &entry : m_entries) {
        const QStringList device { timeText(entry.msSinceEpoch),
                                   DeviceChange::name(entry.kind),
                                   entry.interfaceAddress,
                                   entry.mac,
                                   entry.ip,
                                   entry.typeName,
                                   entry.name };
        // Three empty cells keep this row at the ten columns of csvTitles().
        if (entry.changes.isEmpty()) {
            out += DeviceExport::csvLine(device + QStringList { QString(), QString(), QString() });
            continue;
        }
        for (const FieldChange &change : entry.changes)
            out += DeviceExport::csvLine(device
                                         + QStringList { change.key, change.before, change.after });
    }
    return out;
}
