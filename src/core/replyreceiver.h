// SPDX-License-Identifier: MIT
#ifndef REPLYRECEIVER_H
#define REPLYRECEIVER_H

#include "socketlayer.h"

#include <QByteArray>
#include <QString>
#include <QThread>
#include <QVector>

#include <atomic>
#include <condition_variable>
#include <mutex>

// What a receiver may hold between its sockets and the GUI thread. When
// either bound is reached the receiving thread stops reading, so the excess
// is dropped by the system, where it is counted, and not piled up here.
struct ReceiverLimits
{
    int maxDatagrams = 32768;
    qint64 maxBytes = 32 * 1024 * 1024;
    // Asked of the system for each socket; it may grant less.
    int receiveBuffer = 4194304;
};

// What a receiver has seen since its set-up.
struct ReceiverCounters
{
    // Datagrams taken from the sockets and queued for the GUI thread.
    quint64 received = 0;
    // Longer than any reply can be: read and skipped, never passed on.
    quint64 oversized = 0;
    // Dropped by the system: the socket's buffer was full, either because a
    // burst came faster than the thread reads or because reading had stopped.
    quint64 kernelDrops = 0;
    // Times the queue reached its bound and reading stopped.
    quint64 pauses = 0;
    // Whether the system told kernelDrops; Windows keeps no such count.
    bool dropsCounted = false;
};

// The receiver of one search: takes every datagram that reaches port 8003
// on the chosen address, sent to the discovery group or straight to us, and
// hands it to the thread the object lives on (the GUI thread, or the command
// line's main thread), where sendRecvData() reports each one in arrival
// order. Deleting it stops and joins the thread.
//
// The receiving thread does nothing but drain the sockets into a bounded
// queue, so a burst of replies waits in memory rather than overflowing the
// socket. The queue is handed over in slices of limited time, so a long
// burst never keeps the GUI thread from input and painting for long.
class ReplyReceiver : public QThread
{
    Q_OBJECT

public:
    ReplyReceiver();
    explicit ReplyReceiver(const ReceiverLimits &limits);
    ~ReplyReceiver() override;

    // Opens and binds the sockets on localIp:port, joins the group and starts
    // the thread. On failure no thread is started and false is returned:
    // with *error saying why where the operator must be told (the system's
    // socket library, the socket, the bind); where a socket option could not
    // be set, the diagnostic is already on standard error and *error is left
    // empty.
    bool open(const QString &localIp, int port, QString *error);

    bool isReceiving() const { return initDone; }
    // The receive buffer the system granted, in bytes (0 before set-up).
    int receiveBufferSize() const { return grantedBufferSize; }
    const ReceiverLimits &limits() const { return queueLimits; }
    // Safe to call from any thread.
    ReceiverCounters counters() const;

    // Reports at once, on the thread the object lives on, every datagram
    // received so far and not yet reported, so that the end of a search
    // takes in what it was sent instead of leaving it queued. What arrives
    // meanwhile waits for the next delivery. Returns how many it reported.
    int deliverReceived();

    // How long one slice of deliveries may keep the GUI thread busy.
    static constexpr int deliverySliceMs = 8;
    // How long the first datagram of a batch waits for others: a table that
    // grows row by row would be repainted for every single reply.
    static constexpr int gatherMs = 15;

signals:
    void sendRecvData(QByteArray ByteArray, QString recvIp);

protected:
    void run() override;

private slots:
    void scheduleDelivery();
    void deliverPending();

private:
    struct Datagram
    {
        QByteArray bytes;
        in_addr sender; // made text on the GUI thread, off the receiving path
    };
    // What one held datagram counts against maxBytes: its payload and the
    // byte array's header and heap bookkeeping.
    static qint64 heldCost(const QByteArray &bytes) { return bytes.size() + 64; }

    bool openSocket(SocketLayer::Handle *handle, const in_addr &address, quint16 port,
                    bool exclusive, QString *error);
    bool configure(SocketLayer::Handle handle);
    bool setUpSockets(const in_addr &group, quint16 port, QString *error);
#ifdef _WIN32
    bool waitForRoom();
#endif
    void drain(SocketLayer::Handle handle);
    // Whether a queue holding this much has no room for another datagram.
    bool atBound(int datagrams, qint64 bytes) const;
    // Queues what was received, and stops reading when the queue is at its
    // bound; takes pendingMutex.
    void hand(QVector<Datagram> &received, quint64 oversized);
    void release(int datagrams, qint64 bytes);
    // Reports one datagram through sendRecvData().
    void report(const Datagram &datagram);
    void wake();
    void closeAll();

    const ReceiverLimits queueLimits;
    SocketLayer::Handle recvSock = SocketLayer::InvalidHandle;
    // Linux never hands group datagrams to a socket bound to a unicast
    // address, so the group has a socket of its own there.
    SocketLayer::Handle groupSock = SocketLayer::InvalidHandle;
    // Wakes the thread out of its wait: closing a socket does not on Linux.
    int wakeFd = -1;
    sockaddr_in localAddr;
    sockaddr_in senderAddr;
    bool initDone = false;
    // Set as run() returns. QThread::wait() already orders the thread's end
    // before the sockets are closed, but through a lock of Qt's own that
    // race checkers cannot see; this makes the order explicit.
    std::atomic<bool> runReturned { false };
    int grantedBufferSize = 0;
    char recvBuf[4096];

    // Everything below pendingMutex is guarded by it. pending: received, not
    // yet taken by the GUI thread; held*: what the receiver holds in all,
    // pending and the batch being delivered. wakePosted: a deliverPending()
    // call is on its way, so the receiving thread need not post another.
    mutable std::mutex pendingMutex;
    std::condition_variable roomMade;
    QVector<Datagram> pending;
    int heldDatagrams = 0;
    qint64 heldBytes = 0;
    bool paused = false;
    bool wakePosted = false;
    ReceiverCounters counted;
    // The batch being delivered, on the GUI thread only.
    QVector<Datagram> delivering;
    int delivered = 0;
};

#endif // REPLYRECEIVER_H
