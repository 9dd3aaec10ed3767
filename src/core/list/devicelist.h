// SPDX-License-Identifier: MIT
#ifndef DEVICELIST_H
#define DEVICELIST_H

#include "core/list/deviceclassifier.h"
#include "core/protocol/deviceinfo.h"
#include "core/list/devicesorter.h"
#include "core/protocol/replyrefusal.h"

#include <QList>
#include <QSet>
#include <QString>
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
    // The most distinct texts kept for records to share (see m_sharedTexts).
    static constexpr int maxSharedTexts = 256;

    // One received datagram: decoded, screened and checked as an answer to
    // hostId, dropped when it repeats a listed device or the list is full,
    // else classified, counted and appended (records().constLast()) with the
    // address it came from. When refused and refusal is given, *refusal
    // tells why. When listed or a duplicate and answered is given,
    // *answered is the device it stands for.
    Outcome take(const QByteArray &datagram, const QString &hostId, const QString &sender,
                 ReplyRefusal::Verdict *refusal = nullptr, DEVICEINFO *answered = nullptr);
    Outcome take(const QByteArray &datagram, const QString &hostId,
                 ReplyRefusal::Verdict *refusal = nullptr)
    {
        return take(datagram, hostId, QString(), refusal);
    }
    // For a list that gathers what other lists listed (SearchGroup: one list
    // per address): appends a record as another list's take() listed it,
    // counted by its model, with the index of that list and its sender. It
    // is neither screened nor bounded again, and no later take() drops a
    // repeat of it: its own list did that.
    void append(const DEVICEINFO &listed, int source, const QString &sender);
    // Which list a record came from: what append() was given, 0 for a record
    // take() listed.
    int source(int index) const { return m_sources.isEmpty() ? 0 : qMax(0, m_sources.at(index)); }

    const QList<DEVICEINFO> &records() const { return m_records; }
    // The address the reply that listed records().at(index) came from.
    const QString &sender(int index) const { return m_senders.at(index); }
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
                                  m_senders.swapItemsAt(a, b);
                                  m_hashes.swapItemsAt(a, b);
                                  also(a, b);
                              });
        rehash(m_slots.size());
    }

private:
    // The slot of m_slots that holds the record identical to record (whose
    // identity hashes to hash), or else the free slot where it would go.
    int slotOf(const DEVICEINFO &record, uint hash) const;
    // Makes m_slots of the given size (a power of two) from m_hashes.
    void rehash(int size);
    // Makes text a copy of an equal text kept before, or keeps it.
    void share(QString &text);

    QList<DEVICEINFO> m_records;
    // The source of each record, in step with m_records (takenSource for
    // one take() listed); empty while every record is take()'s.
    QVector<int> m_sources;
    static constexpr int takenSource = -1;
    // Beside each record: the address its reply came from (one string shared
    // by the devices behind one sender) and its identity's keyed hash
    // (qHash(DeviceIdentity)).
    QVector<QString> m_senders;
    QVector<uint> m_hashes;
    // The identities of the records, so that a repeated device is found
    // without walking the list: an open-addressed table of record indexes
    // (index + 1; 0 is a free slot) under their keyed hashes, at most half
    // full. An index per device instead of a copy of its record in a hash
    // set; the keyed hash keeps replies from choosing the slots they probe.
    QVector<int> m_slots;
    // Texts that the devices of a site mostly have alike (netmask, gateway,
    // firmware, chip, type), each held once for all records that show it;
    // the first maxSharedTexts distinct ones.
    QSet<QString> m_sharedTexts;
    int m_counts[DeviceClassifier::KindCount] = {};
    IntakeCounters m_counters;
    int m_limit = defaultLimit;
};

#endif // DEVICELIST_H
