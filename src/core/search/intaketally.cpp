// SPDX-License-Identifier: MIT
#include "core/search/intaketally.h"

#include <algorithm>

void IntakeTally::count(DeviceList::Outcome outcome, const ReplyRefusal::Verdict &verdict,
                        const QString &sender)
{
    ++m_datagrams;
    if (!sender.isEmpty() && !m_senders.contains(sender)) {
        if (m_senders.size() < maxSenders)
            m_senders.insert(sender);
        else
            m_moreSenders = true;
    }
    if (outcome != DeviceList::Refused) {
        ++m_answers;
        return;
    }
    ++m_refused[verdict.reason];
    if (verdict.reason != ReplyRefusal::OtherHost || verdict.hostId.isEmpty())
        return;
    const auto it = m_hostIds.find(verdict.hostId);
    if (it != m_hostIds.end())
        ++*it;
    else if (m_hostIds.size() < maxHostIds)
        m_hostIds.insert(verdict.hostId, 1);
    else
        ++m_hostIdsBeyond;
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
    std::sort(ids.begin(), ids.end(), [this](const QString &a, const QString &b) {
        const quint64 ca = m_hostIds.value(a);
        const quint64 cb = m_hostIds.value(b);
        return ca != cb ? ca > cb : a < b;
    });
    return ids;
}
