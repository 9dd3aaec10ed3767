// SPDX-License-Identifier: MIT
#include "replyreceiver.h"

#include "discoveryprotocol.h"
#include "discoverylog.h"

#include <QElapsedTimer>
#include <QTimer>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

#ifndef _WIN32
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>
#endif

namespace {

// "what: <the system's error text>", in the form perror() gives.
void warnSocketError(const char *what)
{
    const std::string reason = SocketLayer::lastErrorText();
    qCWarning(lcReceiver, "%s: %s", what, reason.c_str());
}

} // namespace

ReplyReceiver::ReplyReceiver()
    : ReplyReceiver(ReceiverLimits())
{
}

ReplyReceiver::ReplyReceiver(const ReceiverLimits &limits)
    : QThread(nullptr)
    , queueLimits(limits)
{
    std::memset(&localAddr, 0, sizeof localAddr);
    std::memset(&senderAddr, 0, sizeof senderAddr);
}

ReplyReceiver::~ReplyReceiver()
{
    if (!initDone)
        return;
    requestInterruption();
#ifdef _WIN32
    // Closing the socket ends the blocked receive on Windows.
    SocketLayer::closeSocket(recvSock);
    recvSock = SocketLayer::InvalidHandle;
#endif
    wake();
    wait();
    runReturned.load(std::memory_order_acquire);
    closeAll();
    SocketLayer::cleanup();
}

void ReplyReceiver::closeAll()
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
        std::lock_guard<std::mutex> lock(pendingMutex);
        result = counted;
    }
    result.kernelDrops = SocketLayer::droppedDatagrams(recvSock)
        + SocketLayer::droppedDatagrams(groupSock);
    result.dropsCounted = SocketLayer::countsDrops();
    return result;
}

// Creates a datagram socket bound to address:port. The unicast socket is
// ours alone, so that no other program, nor a second copy of this one, can
// take the replies meant for us; the group socket shares its port, as every
// member of a group must.
bool ReplyReceiver::openSocket(SocketLayer::Handle *handle, const in_addr &address, quint16 port,
                               bool exclusive, QString *error)
{
    *handle = SocketLayer::openUdp();
    if (*handle == SocketLayer::InvalidHandle) {
        *error = tr("Error in creating socket!");
        return false;
    }
    if (exclusive) {
        if (!SocketLayer::claimExclusiveUse(*handle)) {
            warnSocketError("Setting SO_EXCLUSIVEADDRUSE error");
            return false;
        }
    } else if (!SocketLayer::setIntOption(*handle, SOL_SOCKET, SO_REUSEADDR, 1)) {
        warnSocketError("Setting SO_REUSEADDR error");
        return false;
    }
    if (!SocketLayer::bindTo(*handle, address, port)) {
        *error = tr("Error in binding IP and port");
        return false;
    }
    return true;
}

bool ReplyReceiver::configure(SocketLayer::Handle handle)
{
    grantedBufferSize = SocketLayer::raiseReceiveBuffer(handle, queueLimits.receiveBuffer);
    if (grantedBufferSize <= 0) {
        warnSocketError("Setting SO_RCVBUF error");
        return false;
    }
    // Our own group datagrams are never replies. Under Windows this keeps
    // them from the receiving socket; elsewhere it only governs sending.
    if (!SocketLayer::setIntOption(handle, IPPROTO_IP, IP_MULTICAST_LOOP, 0)) {
        warnSocketError("Setting IP_MULTICAST_LOOP error:");
        return false;
    }
    return true;
}

bool ReplyReceiver::setUpSockets(const in_addr &group, quint16 port, QString *error)
{
    if (!openSocket(&recvSock, localAddr.sin_addr, port, true, error) || !configure(recvSock))
        return false;
#ifdef _WIN32
    // A socket bound to the unicast address also takes group datagrams here.
    const SocketLayer::Handle member = recvSock;
#else
    if (!openSocket(&groupSock, group, port, false, error) || !configure(groupSock))
        return false;
    // Only the groups joined on this socket, on this interface.
    if (!SocketLayer::setIntOption(groupSock, IPPROTO_IP, IP_MULTICAST_ALL, 0)) {
        warnSocketError("Setting IP_MULTICAST_ALL error");
        return false;
    }
    const SocketLayer::Handle member = groupSock;
#endif
    if (!SocketLayer::joinGroup(member, group, localAddr.sin_addr)) {
        // This one line has always gone to standard output.
        std::fputs("setsockopt IP_ADD_MEMBERSHIP error!!!\n", stdout);
        std::fflush(stdout);
        warnSocketError("add IP_ADD_MEMBERSHIP error:");
        return false;
    }
#ifdef _WIN32
    SocketLayer::setBlocking(recvSock, true);
#else
    // The thread waits in poll() for the sockets and this event, then drains
    // each socket with receives that never block.
    wakeFd = eventfd(0, EFD_CLOEXEC);
    if (wakeFd < 0) {
        warnSocketError("Creating the receiver's wake-up event error");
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
    localAddr.sin_family = AF_INET;
    localAddr.sin_port = htons(quint16(port));
    bool ok = false;
    // An address that does not parse cannot be bound: reported as a bind failure.
    if (!SocketLayer::parseIpv4(localIp.toLatin1().constData(), &localAddr.sin_addr))
        *error = tr("Error in binding IP and port");
    else
        ok = setUpSockets(group, quint16(port), error);

    if (!ok) {
        closeAll();
        SocketLayer::cleanup();
        return false;
    }
    start(QThread::InheritPriority);
    initDone = true;
    return true;
}

// Wakes the receiving thread: to stop, or to read again after a pause.
void ReplyReceiver::wake()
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

bool ReplyReceiver::atBound(int datagrams, qint64 bytes) const
{
    // Room for one more datagram of the largest size, or none.
    const qint64 largest = int(sizeof recvBuf) + heldCost(QByteArray());
    return datagrams >= queueLimits.maxDatagrams || bytes + largest > queueLimits.maxBytes;
}

void ReplyReceiver::hand(QVector<Datagram> &received, quint64 oversized)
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
        QMetaObject::invokeMethod(this, &ReplyReceiver::scheduleDelivery, Qt::QueuedConnection);
}

// The GUI thread has let go of what it delivered; reading resumes once the
// queue is down to half its bounds, so a flood is not read one datagram at a
// time.
void ReplyReceiver::release(int datagrams, qint64 bytes)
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

void ReplyReceiver::drain(SocketLayer::Handle handle)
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
        if (delivered == delivering.size()) {
            delivering.clear();
            delivered = 0;
            std::unique_lock<std::mutex> lock(pendingMutex);
            delivering.swap(pending);
            if (delivering.isEmpty()) {
                wakePosted = false;
                lock.unlock();
                release(releasedDatagrams, releasedBytes);
                return;
            }
        }
        while (delivered < delivering.size()) {
            const Datagram datagram = std::move(delivering[delivered++]);
            ++releasedDatagrams;
            releasedBytes += heldCost(datagram.bytes);
            report(datagram);
            if (slice.elapsed() >= deliverySliceMs) {
                release(releasedDatagrams, releasedBytes);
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
        std::lock_guard<std::mutex> lock(pendingMutex);
        delivering += pending;
        pending.clear();
    }
    // A delivery already posted finds nothing left and stands down.
    int datagrams = 0;
    qint64 bytes = 0;
    while (delivered < delivering.size()) {
        const Datagram datagram = std::move(delivering[delivered++]);
        ++datagrams;
        bytes += heldCost(datagram.bytes);
        report(datagram);
    }
    delivering.clear();
    delivered = 0;
    release(datagrams, bytes);
    return datagrams;
}

void ReplyReceiver::report(const Datagram &datagram)
{
    char sender[INET_ADDRSTRLEN];
    SocketLayer::formatIpv4(datagram.sender, sender, int(sizeof sender));
    emit sendRecvData(datagram.bytes, QString::fromLatin1(sender));
}

#ifdef _WIN32
// Waits while the queue is full; false once the thread is to end.
bool ReplyReceiver::waitForRoom()
{
    std::unique_lock<std::mutex> lock(pendingMutex);
    roomMade.wait(lock, [this] { return !paused || isInterruptionRequested(); });
    return !isInterruptionRequested();
}
#endif

void ReplyReceiver::run()
{
#ifdef _WIN32
    // The destructor closes the socket to end a blocked receive; the thread
    // keeps its own copy of the handle.
    const SocketLayer::Handle handle = recvSock;
    QVector<Datagram> received;
    while (!isInterruptionRequested() && waitForRoom()) {
        int length = 0;
        const SocketLayer::ReceiveResult result = SocketLayer::receive(
            handle, recvBuf, int(sizeof recvBuf), &length, &senderAddr, true);
        if (result == SocketLayer::Received) {
            received.append({ QByteArray(recvBuf, length), senderAddr.sin_addr });
            hand(received, 0);
        } else if (result == SocketLayer::Oversized) {
            hand(received, 1);
        } else {
            // A lasting fault (an adapter gone) would fail every receive at
            // once: wait a little before the next try instead of spinning.
            std::unique_lock<std::mutex> lock(pendingMutex);
            roomMade.wait_for(lock, std::chrono::milliseconds(100),
                              [this] { return isInterruptionRequested(); });
        }
    }
#else
    pollfd fds[3] = { { recvSock, POLLIN, 0 }, { groupSock, POLLIN, 0 }, { wakeFd, POLLIN, 0 } };
    while (!isInterruptionRequested()) {
        bool reading;
        {
            std::lock_guard<std::mutex> lock(pendingMutex);
            reading = !paused;
        }
        // poll() skips negative descriptors: while the queue is full the
        // sockets are left alone and the system drops what overflows them.
        fds[0].fd = reading ? recvSock : -1;
        fds[1].fd = reading ? groupSock : -1;
        if (poll(fds, 3, -1) < 0)
            continue;
        if (fds[2].revents) {
            quint64 wakes;
            if (::read(wakeFd, &wakes, sizeof wakes) < 0)
                warnSocketError("Reading the receiver's wake-up event error");
            continue;
        }
        for (int i = 0; i < 2; ++i) {
            if (fds[i].revents)
                drain(fds[i].fd);
        }
    }
#endif
    runReturned.store(true, std::memory_order_release);
}
