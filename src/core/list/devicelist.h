// SPDX-License-Identifier: MIT
#ifndef DEVICELIST_H
#define DEVICELIST_H

#include "core/list/deviceclassifier.h"
#include "core/protocol/deviceinfo.h"
#include "core/list/devicesorter.h"
#include "core/protocol/replyrefusal.h"

#include <QList>
#include <QSet>
#include <QVector>

#include <utility>

// What became of the datagrams handed to a list since it was last emptied,
// beyond those listed.
struct IntakeCounters
{
    // Not an answer to our request: not decodable, foreign, refused.
    quint64 refused = 0;
    // A device already listed.
    quint64 duplicates = 0;
    // A new device that was not listed because the list was full.
    quint64 unlisted = 0;
};

// The devices of a search: each distinct device once, in arrival order or
// the order of the last sort, with a count per model, up to a bound. Every
// front end fills its list through take(), so all of them accept, drop and
// classify by the same rules.
class DeviceList
{
public:
    enum Outcome { Refused, Duplicate, Unlisted, Listed };

    // The most devices one list holds: enough for any real site, and a
    // bound on what forged replies can make the tool keep.
    static constexpr int defaultLimit = 50000;

    // One received datagram: decoded, screened and checked as an answer to
    // hostId, dropped when it repeats a listed device or the list is full,
    // else classified, counted and appended (records().constLast()). When
    // refused and refusal is given, *refusal tells why. When listed or a
    // duplicate and answered is given, *answered is the device it stands for.
    Outcome take(const QByteArray &datagram, const QString &hostId,
                 ReplyRefusal::Verdict *refusal = nullptr, DEVICEINFO *answered = nullptr);
    // For a list that gathers what other lists listed (SearchGroup: one list
    // per address): appends a record as another list's take() listed it,
    // counted by its model, with the index of that list. It is neither
    // screened nor bounded again: its own list did that.
    void append(const DEVICEINFO &listed, int source);
    // Which list a record came from: what append() was given, 0 for a record
    // take() listed.
    int source(int index) const { return m_sources.isEmpty() ? 0 : m_sources.at(index); }

    const QList<DEVICEINFO> &records() const { return m_records; }
    int size() const { return m_records.size(); }
    bool isEmpty() const { return m_records.isEmpty(); }
    int count(DeviceClassifier::Kind kind) const { return m_counts[kind]; }
    const IntakeCounters &counters() const { return m_counters; }
    int limit() const { return m_limit; }
    void setLimit(int limit) { m_limit = limit; }

    // Forgets every device, count and counter; the limit stays.
    void clear();

    // The device at index (0 <= index < size()) takes the place of the one
    // at into, with its model counted for it; the row at index goes. For a
    // watch that keeps a changed device where it was listed.
    void moveOnto(int index, int into);

    // Sorts by a header column (DeviceSorter's rules) and calls also(a, b)
    // for every exchange of two records, so a view can follow in one pass.
    template<typename Swap>
    void sort(int column, Qt::SortOrder order, Swap also)
    {
        DeviceSorter::permute(DeviceSorter::sortedOrder(m_records, column, order),
                              [&](int a, int b) {
                                  m_records.swapItemsAt(a, b);
                                  if (!m_sources.isEmpty())
                                      std::swap(m_sources[a], m_sources[b]);
                                  also(a, b);
                              });
    }

private:
    QList<DEVICEINFO> m_records;
    QSet<DeviceIdentity> m_identities;
    // The source of each record, in step with m_records; empty while every
    // record is take()'s.
    QVector<int> m_sources;
    int m_counts[DeviceClassifier::KindCount] = {};
    IntakeCounters m_counters;
    int m_limit = defaultLimit;
};

#endif // DEVICELIST_H
