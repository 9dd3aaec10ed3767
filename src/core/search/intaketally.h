// SPDX-License-Identifier: MIT
#ifndef INTAKETALLY_H
#define INTAKETALLY_H

#include "core/list/devicelist.h"
#include "core/protocol/replyrefusal.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

// What the datagrams of one search were: how many were taken, refused for
// each reason, from how many senders, and which other host ids they
// answered. Senders and host ids are kept up to a bound each, so a flood
// costs no more memory than that; what comes beyond is counted.
class IntakeTally
{
public:
    static constexpr int maxSenders = ReplyRefusal::Tally::maxSenders;
    static constexpr int maxHostIds = ReplyRefusal::Tally::maxHostIds;

    // One datagram handed to DeviceList::take(), with its outcome, the
    // verdict on a refused one, and the address it came from.
    void count(DeviceList::Outcome outcome, const ReplyRefusal::Verdict &verdict,
               const QString &sender);
    // The datagrams a receiver refused before queueing them
    // (ReplyReceiver::takeScreened()), as if each had been counted here;
    // past the bounds, which senders and host ids are kept may differ from
    // arrival order, never the counts.
    void count(const ReplyRefusal::Tally &screened);
    void clear() { *this = IntakeTally(); }

    quint64 datagrams() const { return m_datagrams; }
    // Datagrams that answered our request: listed, repeated or left out of a full list.
    quint64 answers() const { return m_answers; }
    quint64 refused(ReplyRefusal::Reason reason) const { return m_refused[reason]; }
    // Refused although they carried our host id: failed status, another
    // command, unreadable.
    quint64 refusedOurs() const;

    // Distinct senders, up to maxSenders.
    int senderCount() const { return m_senders.size(); }
    // Whether more senders came than were kept.
    bool moreSenders() const { return m_moreSenders; }
    QStringList senders() const;

    // Other computers' host ids, most answered first, up to maxHostIds; and
    // how many replies named one that was not kept.
    QStringList otherHostIds() const;
    quint64 otherHostIdsBeyond() const { return m_hostIdsBeyond; }

private:
    void countSender(const QString &sender);
    void countHostId(const QString &hostId, quint64 times);

    quint64 m_datagrams = 0;
    quint64 m_answers = 0;
    quint64 m_refused[ReplyRefusal::ReasonCount] = {};
    QSet<QString> m_senders;
    bool m_moreSenders = false;
    QHash<QString, quint64> m_hostIds;
    quint64 m_hostIdsBeyond = 0;
};

#endif // INTAKETALLY_H
