// SPDX-License-Identifier: MIT
#ifndef RECEIVEQUEUE_H
#define RECEIVEQUEUE_H

#include "core/net/receiverlimits.h"
#include "core/protocol/replyrefusal.h"

#include <QByteArray>
#include <QVector>

#include <mutex>
#include <utility>

// One datagram received and not yet delivered.
struct ReceivedDatagram
{
    QByteArray bytes;
    // The sender's IPv4 address in network byte order, as the system gives
    // it; made text on delivery, off the receiving path.
    quint32 sender = 0;
};

// The bounded queue between a receiving thread, which adds, and the thread
// that delivers, which takes and releases. It holds at most
// limits.maxDatagrams datagrams and limits.maxBytes bytes (cost() each),
// counting what is being delivered until it is released. It never drops
// anything itself: when it has no room left for another datagram of the
// largest size it pauses, the receiving side stops reading and the system
// drops the excess, where it is counted; reading resumes once delivery has
// brought it down to half of both bounds, so a flood is not read one
// datagram at a time.
class ReceiveQueue
{
public:
    ReceiveQueue(const ReceiverLimits &limits, int largestDatagram);
    ReceiveQueue(const ReceiveQueue &) = delete;
    ReceiveQueue &operator=(const ReceiveQueue &) = delete;

    // What one held datagram counts against maxBytes: its payload and the
    // byte array's header and heap bookkeeping.
    static qint64 cost(const QByteArray &bytes) { return bytes.size() + 64; }

    struct Held
    {
        int datagrams = 0;
        qint64 bytes = 0;
    };

    // What the receiving side reads in one go, gathered outside the lock.
    class Batch
    {
    public:
        // Whether the queue, with this batch in it, has room for another
        // datagram of the largest size.
        bool hasRoom() const;
        void add(QByteArray bytes, quint32 sender);
        // One datagram longer than any reply: read, counted and skipped.
        void skipOversized() { ++oversized; }
        // One datagram that cannot answer hostId(): counted and not queued.
        void refuse(ReplyRefusal::Verdict verdict, quint32 sender)
        {
            screened.append({ std::move(verdict), sender });
        }
        // The host id replies must echo (UTF-8), as it was when the batch started.
        const QByteArray &hostId() const { return id; }
        int size() const { return int(datagrams.size()); }

    private:
        friend class ReceiveQueue;
        explicit Batch(const ReceiveQueue *queue, Held held, QByteArray id)
            : queue(queue)
            , held(held)
            , id(std::move(id))
        { }
        const ReceiveQueue *queue;
        Held held; // the queue's and this batch's together
        QByteArray id;
        QVector<ReceivedDatagram> datagrams;
        quint64 oversized = 0;
        // Counted into the queue's tally in arrival order, as the datagrams
        // would have been one by one, so that its bounds keep the same ones.
        struct Refusal
        {
            ReplyRefusal::Verdict verdict;
            quint32 sender;
        };
        QVector<Refusal> screened;
    };

    // The receiving side, one thread only. A batch starts from what the
    // queue holds now; only this side adds, so that can only shrink
    // meanwhile, and a batch filled while hasRoom() keeps within the bounds.
    Batch startBatch() const;
    // Queues the batch in order and pauses at the bound. True when the
    // delivering side must be told: it has not been since it last found the
    // queue empty.
    bool push(Batch &&batch);
    // Whether the receiving side should leave its sockets alone.
    bool isPaused() const;

    // Any thread: the host id (UTF-8) that batches started from now on
    // screen for. Empty, the default, screens nothing out.
    void setHostId(const QByteArray &hostId);
    // The delivering side: what batches refused since the last call, taken.
    ReplyRefusal::Tally takeScreened();

    // The delivering side, one thread only. Every datagram waiting, in
    // arrival order; each stays held until released. A pass that finds
    // nothing ends, and the next push tells again.
    QVector<ReceivedDatagram> takeForPass();
    // The same, outside the passes: a pass already told of still comes and
    // ends itself.
    QVector<ReceivedDatagram> takeAll();
    // Lets go of delivered datagrams. True when this ends a pause: the
    // receiving side must then be woken to read again.
    bool release(int datagrams, qint64 bytes);

    // Any thread. Received, oversized and pauses; the system's drops are
    // the sockets' to tell.
    ReceiverCounters counters() const;
    Held held() const;
    const ReceiverLimits &limits() const { return m_limits; }

private:
    bool atBound(const Held &held) const;

    const ReceiverLimits m_limits;
    const qint64 m_largestCost;

    // Everything below is guarded by m_mutex. m_held counts what waits and
    // what is being delivered; m_told: the delivering side has been told
    // and has not yet found the queue empty.
    mutable std::mutex m_mutex;
    QVector<ReceivedDatagram> m_waiting;
    Held m_held;
    bool m_paused = false;
    bool m_told = false;
    ReceiverCounters m_counted;
    QByteArray m_hostId;
    ReplyRefusal::Tally m_screened;
};

#endif // RECEIVEQUEUE_H
