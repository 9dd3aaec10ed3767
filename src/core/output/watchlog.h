// SPDX-License-Identifier: MIT
#ifndef WATCHLOG_H
#define WATCHLOG_H

#include "core/list/devicetracker.h"
#include "core/output/deviceoutput.h"

#include <QByteArray>
#include <QString>
#include <QVector>

#include <deque>

// What a watch saw happen, event by event: when, which device, and what
// (new, changed with the old and new values, gone, back). Fed from the
// tracker's events, so it tells what --watch prints. It keeps the last
// limit() events; the older ones are dropped and counted (dropped()). An
// entry keeps the fields it tells, not the device's JSON, so a full log
// stays small.
class WatchLog
{
public:
    static constexpr int defaultLimit = 10000;

    // New, Changed, Gone or Back.
    using Kind = DeviceChange::Kind;
    using FieldChange = DeviceOutput::FieldChange;
    struct Entry
    {
        qint64 msSinceEpoch = 0;
        Kind kind = DeviceChange::New;
        QString interfaceAddress;
        QString mac;
        QString ip;
        QString typeName;
        QString name;
        // For Changed, and for Back when it came back changed.
        QVector<FieldChange> changes;
    };

    explicit WatchLog(int limit = defaultLimit);

    // One search's events, at msSinceEpoch. A device that comes back is one
    // Back entry with what changed while it was away.
    void add(qint64 msSinceEpoch, const QList<DeviceTracker::Event> &events);
    void clear();

    int size() const { return int(m_entries.size()); }
    const Entry &at(int index) const { return m_entries.at(std::size_t(index)); }
    int limit() const { return m_limit; }
    // Events dropped, oldest first, to keep the log at its limit.
    quint64 dropped() const { return m_dropped; }

    // The changes as "key: old -> new", joined by "; "; as they came.
    static QString changesText(const Entry &entry);
    // The time as saved: ISO 8601, to the second, with the offset from UTC.
    static QString timeText(qint64 msSinceEpoch);

    // The log as text, one event a line, tab-separated: time, event,
    // interface, MAC, IP, type, name, changes, each through
    // OutsideText::escaped() and DeviceExport::spreadsheetText(), so that a
    // spreadsheet opening it runs no formula; lines end in LF. A first line says how many
    // older events were dropped, when some were.
    QByteArray text() const;
    // The log as CSV (DeviceExport::csvLine(): formulas and control
    // characters made harmless): one line per changed field, one for an
    // event without changes.
    QByteArray csv() const;
    static QStringList csvTitles();

private:
    std::deque<Entry> m_entries;
    int m_limit;
    quint64 m_dropped = 0;
};

#endif // WATCHLOG_H
