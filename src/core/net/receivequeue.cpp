// SPDX-License-Identifier: MIT
#include "core/net/receivequeue.h"

#include <utility>

// Passes datagrams from a receiving to a delivering thread under one mutex. The receiver fills a
// batch that starts from a copy of the held totals, and push() then adds it to the queue.
// Datagrams taken for delivery keep counting until release(), which lowers the totals and can end
// a pause. m_told keeps push() from asking for another pass while one is still due.
ReceiveQueue::ReceiveQueue(const ReceiverLimits &limits, int largestDatagram)
    : m_limits(limits)
    , m_largestCost(largestDatagram + cost(QByteArray()))
{ }

bool ReceiveQueue::atBound(const Held &held) const
{
    // The byte bound leaves space for one more largest datagram: with maxBytes 10000 and a largest
    // of 1000, that one costs 1064, so the bound is reached above 8936 bytes.
    return held.datagrams >= m_limits.maxDatagrams
        || held.bytes + m_largestCost > m_limits.maxBytes;
}

bool ReceiveQueue::Batch::hasRoom() const { return !queue->atBound(held); }

void ReceiveQueue::Batch::add(QByteArray bytes, quint32 sender)
{
    ++held.datagrams;
    // Must come before the move below, which may leave bytes empty.
    held.bytes += cost(bytes);
    datagrams.append({ std::move(bytes), sender });
}

ReceiveQueue::Batch ReceiveQueue::startBatch() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return Batch(this, m_held, m_hostId);
}

void ReceiveQueue::setHostId(const QByteArray &hostId)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_hostId = hostId;
}

ReplyRefusal::Tally ReceiveQueue::takeScreened()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return std::exchange(m_screened, ReplyRefusal::Tally());
}

bool ReceiveQueue::push(Batch &&batch)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_counted.received += quint64(batch.datagrams.size() + batch.screened.size());
    m_counted.screened += quint64(batch.screened.size());
    m_counted.oversized += batch.oversized;
    for (const Batch::Refusal &refusal : std::as_const(batch.screened))
        m_screened.count(refusal.verdict, refusal.sender);
    // Summed afresh instead of copied from batch.held, because release() may have lowered the
    // totals since the batch started.
    for (const ReceivedDatagram &datagram : std::as_const(batch.datagrams))
        m_held.bytes += cost(datagram.bytes);
    m_held.datagrams += batch.datagrams.size();
    if (atBound(m_held) && !m_paused) {
        m_paused = true;
        ++m_counted.pauses;
    }
    if (batch.datagrams.isEmpty())
        return false;
    if (m_waiting.isEmpty())
        m_waiting.swap(batch.datagrams);
    else
        m_waiting += batch.datagrams;
    batch.datagrams.clear();
    return !std::exchange(m_told, true);
}

bool ReceiveQueue::isPaused() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_paused;
}

QVector<ReceivedDatagram> ReceiveQueue::takeForPass()
{
    QVector<ReceivedDatagram> taken;
    std::lock_guard<std::mutex> lock(m_mutex);
    taken.swap(m_waiting);
    // Cleared under the same lock that saw the queue empty, so a concurrent push is either taken
    // here or returns true for a new pass.
    if (taken.isEmpty())
        m_told = false;
    return taken;
}

QVector<ReceivedDatagram> ReceiveQueue::takeAll()
{
    QVector<ReceivedDatagram> taken;
    std::lock_guard<std::mutex> lock(m_mutex);
    taken.swap(m_waiting);
    return taken;
}

bool ReceiveQueue::release(int datagrams, qint64 bytes)
{
    if (datagrams == 0)
        return false;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_held.datagrams -= datagrams;
    m_held.bytes -= bytes;
    // Both halves must be reached: with the default limits, 16384 datagrams and 16 MiB.
    if (m_paused && m_held.datagrams <= m_limits.maxDatagrams / 2
        && m_held.bytes <= m_limits.maxBytes / 2) {
        m_paused = false;
        return true;
    }
    return false;
}

ReceiverCounters ReceiveQueue::counters() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_counted;
}

ReceiveQueue::Held ReceiveQueue::held() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_held;
}
