// SPDX-License-Identifier: MIT
#include "core/net/replyreceiver.h"

#include "core/discoverylog.h"
#include "core/protocol/discoveryprotocol.h"
#include "core/net/socketlayer.h"

#include <QElapsedTimer>
#include <QTimer>
#include <QVector>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <utility>

#ifndef _WIN32
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>
#endif

namespace {

// Logs "what: <the system's error text>", in the form perror() gives, and
// returns the system's text.
std::string warnSocketError(const char *what)
{
    std::string reason = SocketLayer::lastErrorText();
    qCWarning(lcReceiver, "%s: %s", what, reason.c_str());
    return reason;
}

// The operator's text with the system's reason, logged as well: a receiver
// that cannot be set up must say so where the operator looks.
QString socketSetupError(const char *what, const QString &operatorText)
{
    return operatorText + QStringLiteral(": ") + QString::fromLocal8Bit(warnSocketError(what).c_str());
}

} // namespace

struct ReplyReceiver::Private
{
    struct Datagram
    {
        QByteArray bytes;
        in_addr sender; // made text on the GUI thread, off the receiving path
    };
    // What one held datagram counts against maxBytes: its payload and the
    // byte array's header and heap bookkeeping.
    static qint64 heldCost(const QByteArray &bytes) { return bytes.size() + 64; }

    Private(ReplyReceiver *receiver, const ReceiverLimits &limits);

    bool openSocket(SocketLayer::Handle *handle, const in_addr &address, quint16 port,
                    bool exclusive, QString *error);
    bool configure(SocketLayer::Handle handle, QString *error);
    bool setUpSockets(const QString &localIp, const in_addr &group, quint16 port, QString *error);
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

    ReplyReceiver *const q;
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
    // A longer datagram is no reply: it is skipped as oversized.
    char recvBuf[DiscoveryProtocol::maxDatagramSize];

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

ReplyReceiver::Private::Private(ReplyReceiver *receiver, const ReceiverLimits &limits)
    : q(receiver)
    , queueLimits(limits)
{
    std::memset(&localAddr, 0, sizeof localAddr);
    std::memset(&senderAddr, 0, sizeof senderAddr);
}

ReplyReceiver::ReplyReceiver()
    : ReplyReceiver(ReceiverLimits())
{
}

ReplyReceiver::ReplyReceiver(const ReceiverLimits &limits)
    : QThread(nullptr)
    , d(std::make_unique<Private>(this, limits))
{
    // A signal rather than a posted functor: the event is then made inside
    // Qt, whose own locking orders it, for race checkers too.
    connect(this, &ReplyReceiver::datagramsQueued, this, &ReplyReceiver::scheduleDelivery,
            Qt::QueuedConnection);
}

ReplyReceiver::~ReplyReceiver()
{
    if (!d->initDone)
        return;
    requestInterruption();
#ifdef _WIN32
    // Closing the socket ends the blocked receive on Windows.
    SocketLayer::closeSocket(d->recvSock);
    d->recvSock = SocketLayer::InvalidHandle;
#endif
    d->wake();
    wait();
    d->runReturned.load(std::memory_order_acquire);
    d->closeAll();
    SocketLayer::cleanup();
}

bool ReplyReceiver::isReceiving() const
{
    return d->initDone;
}

int ReplyReceiver::receiveBufferSize() const
{
    return d->grantedBufferSize;
}

const ReceiverLimits &ReplyReceiver::limits() const
{
    return d->queueLimits;
}

void ReplyReceiver::Private::closeAll()
{
    SocketLayer::closeSocket(recvSock);
    SocketLayer::closeSocket(groupSock);
    recvSock = SocketLayer::InvalidHandle;
    groupSock = SocketLayer::InvalidHandle;
#ifndef _WIN32
    if (wakeFd >= 0)
        ::close(wakeFd);
#endif
    wakeFd = -1;
}

ReceiverCounters ReplyReceiver::counters() const
{
    ReceiverCounters result;
    {
        std::lock_guard<std::mutex> lock(d->pendingMutex);
        result = d->counted;
    }
    result.kernelDrops = SocketLayer::droppedDatagrams(d->recvSock)
        + SocketLayer::droppedDatagrams(d->groupSock);
    result.dropsCounted = SocketLayer::countsDrops();
    return result;
}

// Creates a datagram socket bound to address:port. The unicast socket is
// ours alone, so that no other program, nor a second copy of this one, can
// take the replies meant for us; the group socket shares its port, as every
// member of a group must.
bool ReplyReceiver::Private::openSocket(SocketLayer::Handle *handle, const in_addr &address,
                                        quint16 port, bool exclusive, QString *error)
{
    *handle = SocketLayer::openUdp();
    if (*handle == SocketLayer::InvalidHandle) {
        *error = tr("Error in creating socket!");
        return false;
    }
    if (exclusive) {
        if (!SocketLayer::claimExclusiveUse(*handle)) {
            *error = socketSetupError("Setting SO_EXCLUSIVEADDRUSE error",
                                      tr("Cannot claim the reply port for this program alone"));
            return false;
        }
    } else if (!SocketLayer::setIntOption(*handle, SOL_SOCKET, SO_REUSEADDR, 1)) {
        *error = socketSetupError("Setting SO_REUSEADDR error",
                                  tr("Cannot share the reply port with the group's socket"));
        return false;
    }
    if (!SocketLayer::bindTo(*handle, address, port)) {
        *error = tr("Error in binding IP and port");
        return false;
    }
    return true;
}

bool ReplyReceiver::Private::configure(SocketLayer::Handle handle, QString *error)
{
    grantedBufferSize = SocketLayer::raiseReceiveBuffer(handle, queueLimits.receiveBuffer);
    if (grantedBufferSize <= 0) {
        *error = socketSetupError("Setting SO_RCVBUF error",
                                  tr("Cannot set the reply socket's receive buffer"));
        return false;
    }
    // Our own group datagrams are never replies. Under Windows this keeps
    // them from the receiving socket; elsewhere it only governs sending.
    if (!SocketLayer::setIntOption(handle, IPPROTO_IP, IP_MULTICAST_LOOP, 0)) {
        *error = socketSetupError("Setting IP_MULTICAST_LOOP error:",
                                  tr("Cannot keep this computer's own group datagrams out"));
        return false;
    }
    return true;
}

bool ReplyReceiver::Private::setUpSockets(const QString &localIp, const in_addr &group, quint16 port,
                                          QString *error)
{
    if (!openSocket(&recvSock, localAddr.sin_addr, port, true, error) || !configure(recvSock, error))
        return false;
#ifdef _WIN32
    // A socket bound to the unicast address also takes group datagrams here.
    const SocketLayer::Handle member = recvSock;
#else
    if (!openSocket(&groupSock, group, port, false, error) || !configure(groupSock, error))
        return false;
    // Only the groups joined on this socket, on this interface.
    if (!SocketLayer::setIntOption(groupSock, IPPROTO_IP, IP_MULTICAST_ALL, 0)) {
        *error = socketSetupError("Setting IP_MULTICAST_ALL error",
                                  tr("Cannot limit the group socket to its own group"));
        return false;
    }
    const SocketLayer::Handle member = groupSock;
#endif
    if (!SocketLayer::joinGroup(member, group, localAddr.sin_addr)) {
        // Read before the line below can replace the system's error.
        *error = socketSetupError(
            "add IP_ADD_MEMBERSHIP error:",
            tr("Cannot join the discovery group %1 on %2, so no group reply can arrive")
                .arg(QString::fromLatin1(DiscoveryProtocol::multicastGroup()), localIp));
        // This one line has always gone to standard output.
        std::fputs("setsockopt IP_ADD_MEMBERSHIP error!!!\n", stdout);
        std::fflush(stdout);
        return false;
    }
#ifdef _WIN32
    SocketLayer::setBlocking(recvSock, true);
#else
    // The thread waits in poll() for the sockets and this event, then drains
    // each socket with receives that never block.
    wakeFd = eventfd(0, EFD_CLOEXEC);
    if (wakeFd < 0) {
        *error = socketSetupError("Creating the receiver's wake-up event error",
                                  tr("Cannot create the receiving thread's wake-up event"));
        return false;
    }
#endif
    return true;
}

bool ReplyReceiver::open(const QString &localIp, int port, QString *error)
{
    error->clear();
    if (!SocketLayer::startup()) {
        *error = tr("Socket environment initialization failed!");
        return false;
    }

    in_addr group;
    SocketLayer::parseIpv4(DiscoveryProtocol::multicastGroup(), &group);
    d->localAddr.sin_family = AF_INET;
    d->localAddr.sin_port = htons(quint16(port));
    bool ok = false;
    // An address that does not parse cannot be bound: reported as a bind failure.
    if (!SocketLayer::parseIpv4(localIp.toLatin1().constData(), &d->localAddr.sin_addr))
        *error = tr("Error in binding IP and port");
    else
        ok = d->setUpSockets(localIp, group, quint16(port), error);

    if (!ok) {
        d->closeAll();
        SocketLayer::cleanup();
        return false;
    }
    start(QThread::InheritPriority);
    d->initDone = true;
    return true;
}

// Wakes the receiving thread: to stop, or to read again after a pause.
void ReplyReceiver::Private::wake()
{
#ifdef _WIN32
    {
        // Taken so that a thread about to wait sees the change first.
        std::lock_guard<std::mutex> lock(pendingMutex);
    }
    roomMade.notify_all();
#else
    const quint64 one = 1;
    if (::write(wakeFd, &one, sizeof one) < 0)
        warnSocketError("Waking the receiver error");
#endif
}

bool ReplyReceiver::Private::atBound(int datagrams, qint64 bytes) const
{
    // Room for one more datagram of the largest size, or none.
    const qint64 largest = int(sizeof recvBuf) + heldCost(QByteArray());
    return datagrams >= queueLimits.maxDatagrams || bytes + largest > queueLimits.maxBytes;
}

void ReplyReceiver::Private::hand(QVector<Datagram> &received, quint64 oversized)
{
    bool post = false;
    {
        std::lock_guard<std::mutex> lock(pendingMutex);
        counted.received += quint64(received.size());
        counted.oversized += oversized;
        for (const Datagram &datagram : std::as_const(received))
            heldBytes += heldCost(datagram.bytes);
        heldDatagrams += received.size();
        if (atBound(heldDatagrams, heldBytes) && !paused) {
            paused = true;
            ++counted.pauses;
        }
        if (!received.isEmpty()) {
            if (pending.isEmpty())
                pending.swap(received);
            else
                pending += received;
            post = !wakePosted;
            wakePosted = true;
        }
    }
    received.clear();
    if (post)
        emit q->datagramsQueued(QPrivateSignal());
}

// The GUI thread has let go of what it delivered; reading resumes once the
// queue is down to half its bounds, so a flood is not read one datagram at a
// time.
void ReplyReceiver::Private::release(int datagrams, qint64 bytes)
{
    if (datagrams == 0)
        return;
    bool resume = false;
    {
        std::lock_guard<std::mutex> lock(pendingMutex);
        heldDatagrams -= datagrams;
        heldBytes -= bytes;
        if (paused && heldDatagrams <= queueLimits.maxDatagrams / 2
            && heldBytes <= queueLimits.maxBytes / 2) {
            paused = false;
            resume = true;
        }
    }
    if (resume)
        wake();
}

void ReplyReceiver::scheduleDelivery()
{
    QTimer::singleShot(gatherMs, this, &ReplyReceiver::deliverPending);
}

void ReplyReceiver::Private::drain(SocketLayer::Handle handle)
{
    int held;
    qint64 heldSize;
    {
        std::lock_guard<std::mutex> lock(pendingMutex);
        held = heldDatagrams;
        heldSize = heldBytes;
    }
    QVector<Datagram> received;
    quint64 oversized = 0;
    qint64 taken = 0;
    // Bounded so that one busy socket cannot starve the other or the wake-up.
    // Only this thread adds to the queue, so what it holds can only shrink
    // meanwhile: stopping at the bound here keeps it within the bound.
    for (int i = 0; i < 256; ++i) {
        if (atBound(held + received.size(), heldSize + taken))
            break;
        int length = 0;
        const SocketLayer::ReceiveResult result = SocketLayer::receive(
            handle, recvBuf, int(sizeof recvBuf), &length, &senderAddr, false);
        if (result == SocketLayer::WouldBlock)
            break;
        if (result == SocketLayer::Oversized)
            ++oversized;
        if (result != SocketLayer::Received)
            continue;
        received.append({ QByteArray(recvBuf, length), senderAddr.sin_addr });
        taken += heldCost(received.constLast().bytes);
    }
    hand(received, oversized);
}

void ReplyReceiver::deliverPending()
{
    QElapsedTimer slice;
    slice.start();
    int releasedDatagrams = 0;
    qint64 releasedBytes = 0;
    for (;;) {
        if (d->delivered == d->delivering.size()) {
            d->delivering.clear();
            d->delivered = 0;
            std::unique_lock<std::mutex> lock(d->pendingMutex);
            d->delivering.swap(d->pending);
            if (d->delivering.isEmpty()) {
                d->wakePosted = false;
                lock.unlock();
                d->release(releasedDatagrams, releasedBytes);
                return;
            }
        }
        while (d->delivered < d->delivering.size()) {
            const Private::Datagram datagram = std::move(d->delivering[d->delivered++]);
            ++releasedDatagrams;
            releasedBytes += Private::heldCost(datagram.bytes);
            d->report(datagram);
            if (slice.elapsed() >= deliverySliceMs) {
                d->release(releasedDatagrams, releasedBytes);
                // Let input and painting in; the rest follows in arrival order.
                QMetaObject::invokeMethod(this, &ReplyReceiver::deliverPending,
                                          Qt::QueuedConnection);
                return;
            }
        }
    }
}

int ReplyReceiver::deliverReceived()
{
    {
        std::lock_guard<std::mutex> lock(d->pendingMutex);
        d->delivering += d->pending;
        d->pending.clear();
    }
    // A delivery already posted finds nothing left and stands down.
    int datagrams = 0;
    qint64 bytes = 0;
    while (d->delivered < d->delivering.size()) {
        const Private::Datagram datagram = std::move(d->delivering[d->delivered++]);
        ++datagrams;
        bytes += Private::heldCost(datagram.bytes);
        d->report(datagram);
    }
    d->delivering.clear();
    d->delivered = 0;
    d->release(datagrams, bytes);
    return datagrams;
}

void ReplyReceiver::Private::report(const Datagram &datagram)
{
    char sender[INET_ADDRSTRLEN];
    SocketLayer::formatIpv4(datagram.sender, sender, int(sizeof sender));
    emit q->sendRecvData(datagram.bytes, QString::fromLatin1(sender));
}

#ifdef _WIN32
// Waits while the queue is full; false once the thread is to end.
bool ReplyReceiver::Private::waitForRoom()
{
    std::unique_lock<std::mutex> lock(pendingMutex);
    roomMade.wait(lock, [this] { return !paused || q->isInterruptionRequested(); });
    return !q->isInterruptionRequested();
}
#endif

void ReplyReceiver::run()
{
#ifdef _WIN32
    // The destructor closes the socket to end a blocked receive; the thread
    // keeps its own copy of the handle.
    const SocketLayer::Handle handle = d->recvSock;
    QVector<Private::Datagram> received;
    while (!isInterruptionRequested() && d->waitForRoom()) {
        int length = 0;
        const SocketLayer::ReceiveResult result = SocketLayer::receive(
            handle, d->recvBuf, int(sizeof d->recvBuf), &length, &d->senderAddr, true);
        if (result == SocketLayer::Received) {
            received.append({ QByteArray(d->recvBuf, length), d->senderAddr.sin_addr });
            d->hand(received, 0);
        } else if (result == SocketLayer::Oversized) {
            d->hand(received, 1);
        } else {
            // A lasting fault (an adapter gone) would fail every receive at
            // once: wait a little before the next try instead of spinning.
            std::unique_lock<std::mutex> lock(d->pendingMutex);
            d->roomMade.wait_for(lock, std::chrono::milliseconds(100),
                                 [this] { return isInterruptionRequested(); });
        }
    }
#else
    pollfd fds[3] = { { d->recvSock, POLLIN, 0 },
                      { d->groupSock, POLLIN, 0 },
                      { d->wakeFd, POLLIN, 0 } };
    while (!isInterruptionRequested()) {
        bool reading;
        {
            std::lock_guard<std::mutex> lock(d->pendingMutex);
            reading = !d->paused;
        }
        // poll() skips negative descriptors: while the queue is full the
        // sockets are left alone and the system drops what overflows them.
        fds[0].fd = reading ? d->recvSock : -1;
        fds[1].fd = reading ? d->groupSock : -1;
        if (poll(fds, 3, -1) < 0)
            continue;
        if (fds[2].revents) {
            quint64 wakes;
            if (::read(d->wakeFd, &wakes, sizeof wakes) < 0)
                warnSocketError("Reading the receiver's wake-up event error");
            continue;
        }
        for (int i = 0; i < 2; ++i) {
            if (fds[i].revents)
                d->drain(fds[i].fd);
        }
    }
#endif
    d->runReturned.store(true, std::memory_order_release);
}
