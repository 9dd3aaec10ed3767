// SPDX-License-Identifier: MIT
#include "core/search/intaketally.h"

#include "core/net/datagramdelivery.h"

#include <algorithm>

// Adds up what became of a search's datagrams, one at a time or from a receiver's ready-made
// tally. Both ways go through countSender() and countHostId(), which alone apply the bounds to the
// kept sets. A single datagram raises either the answers or one refusal reason, and its verdict is
// read only when it was refused.
void IntakeTally::count(DeviceList::Outcome outcome, const ReplyRefusal::Verdict &verdict,
                        const QString &sender)
{
    ++m_datagrams;
    countSender(sender);
    if (outcome != DeviceList::Refused) {
        ++m_answers;
        return;
    }
    ++m_refused[verdict.reason];
    if (verdict.reason == ReplyRefusal::OtherHost && !verdict.hostId.isEmpty())
        countHostId(verdict.hostId, 1);
}

void IntakeTally::count(const ReplyRefusal::Tally &screened)
{
    m_datagrams += screened.total();
    for (int reason = 0; reason < ReplyRefusal::ReasonCount; ++reason)
        m_refused[reason] += screened.refused(ReplyRefusal::Reason(reason));
    for (const quint32 sender : screened.senders())
        countSender(DatagramDelivery::senderText(sender));
    // The loop above sees only the senders the receiver kept, so the fact that more came has to be
    // carried over separately.
    m_moreSenders = m_moreSenders || screened.moreSenders();
    const QHash<QString, quint64> &hostIds = screened.hostIds();
    for (auto it = hostIds.cbegin(); it != hostIds.cend(); ++it)
        countHostId(it.key(), it.value());
    m_hostIdsBeyond += screened.hostIdsBeyond();
}

void IntakeTally::countSender(const QString &sender)
{
    if (sender.isEmpty() || m_senders.contains(sender))
        return;
    if (m_senders.size() < maxSenders)
        m_senders.insert(sender);
    else
        m_moreSenders = true;
}

void IntakeTally::countHostId(const QString &hostId, quint64 times)
{
    const auto it = m_hostIds.find(hostId);
    // An id that is already kept goes on counting when the table is full; only replies naming a
    // new one go to m_hostIdsBeyond.
    if (it != m_hostIds.end())
        *it += times;
    else if (m_hostIds.size() < maxHostIds)
        m_hostIds.insert(hostId, times);
    else
        m_hostIdsBeyond += times;
}

quint64 IntakeTally::refusedOurs() const
{
    return m_refused[ReplyRefusal::Unreadable] + m_refused[ReplyRefusal::FailedStatus]
        + m_refused[ReplyRefusal::OtherCommand];
}

QStringList IntakeTally::senders() const
{
    QStringList list(m_senders.cbegin(), m_senders.cend());
    std::sort(list.begin(), list.end());
    return list;
}

QStringList IntakeTally::otherHostIds() const
{
    QStringList ids = m_hostIds.keys();
    // Equal counts are ordered by id, since a hash has no stable order: b and a with 5 replies and
    // c with 9 give c, a, b.
    std::sort(ids.begin(), ids.end(), [this](const QString &a, const QString &b) {
        const quint64 ca = m_hostIds.value(a);
        const quint64 cb = m_hostIds.value(b);
        return ca != cb ? ca > cb : a < b;
    });
    return ids;
}
