// SPDX-License-Identifier: MIT
#include "winsocket.h"

#include "discoveryprotocol.h"

#include <QElapsedTimer>
#include <QMessageBox>
#include <QTimer>

#include <cerrno>
#include <cstdio>
#include <cstring>

#ifndef _WIN32
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>
#endif

namespace {

void showError(const QString &text)
{
    QMessageBox::critical(nullptr, QStringLiteral("Error"), text, QMessageBox::Ok);
}

} // namespace

WinSocket::WinSocket()
    : QThread(nullptr)
{
    std::memset(&localAddr, 0, sizeof localAddr);
    std::memset(&senderAddr, 0, sizeof senderAddr);
}

WinSocket::~WinSocket()
{
    if (!initDone)
        return;
    requestInterruption();
#ifdef _WIN32
    // Closing the socket ends the blocked receive on Windows.
    SocketLayer::closeSocket(recvSock);
    recvSock = SocketLayer::InvalidHandle;
#else
    const quint64 one = 1;
    if (::write(wakeFd, &one, sizeof one) < 0)
        SocketLayer::reportError("Waking the receiver error");
#endif
    wait();
    runReturned.load(std::memory_order_acquire);
    closeAll();
    SocketLayer::cleanup();
}

void WinSocket::closeAll()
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

// Creates a datagram socket that shares its port, bound to address:port.
bool WinSocket::openSocket(SocketLayer::Handle *handle, const in_addr &address, quint16 port)
{
    *handle = SocketLayer::openUdp();
    if (*handle == SocketLayer::InvalidHandle) {
        showError(QStringLiteral("Error in creating socket!"));
        return false;
    }
    // Before bind, so the next search can take the port again at once.
    if (!SocketLayer::setIntOption(*handle, SOL_SOCKET, SO_REUSEADDR, 1)) {
        SocketLayer::reportError("Setting SO_REUSEADDR error");
        return false;
    }
    if (!SocketLayer::bindTo(*handle, address, port)) {
        showError(QStringLiteral("Error in binding IP and port"));
        return false;
    }
    return true;
}

bool WinSocket::configure(SocketLayer::Handle handle)
{
    grantedBufferSize = SocketLayer::raiseReceiveBuffer(handle, requestedBufferSize);
    if (grantedBufferSize <= 0) {
        SocketLayer::reportError("Setting SO_RCVBUF error");
        return false;
    }
    if (!SocketLayer::setIntOption(handle, IPPROTO_IP, IP_MULTICAST_LOOP, 0)) {
        SocketLayer::reportError("Setting IP_MULTICAST_LOOP error:");
        return false;
    }
    return true;
}

bool WinSocket::setUpSockets(const in_addr &group, quint16 port)
{
    if (!openSocket(&recvSock, localAddr.sin_addr, port) || !configure(recvSock))
        return false;
#ifdef _WIN32
    // A socket bound to the unicast address also takes group datagrams here.
    const SocketLayer::Handle member = recvSock;
#else
    if (!openSocket(&groupSock, group, port) || !configure(groupSock))
        return false;
    // Only the groups joined on this socket, on this interface.
    if (!SocketLayer::setIntOption(groupSock, IPPROTO_IP, IP_MULTICAST_ALL, 0)) {
        SocketLayer::reportError("Setting IP_MULTICAST_ALL error");
        return false;
    }
    const SocketLayer::Handle member = groupSock;
#endif
    if (!SocketLayer::joinGroup(member, group, localAddr.sin_addr)) {
        std::fputs("setsockopt IP_ADD_MEMBERSHIP error!!!\n", stdout);
        std::fflush(stdout);
        SocketLayer::reportError("add IP_ADD_MEMBERSHIP error:");
        return false;
    }
#ifdef _WIN32
    SocketLayer::setBlocking(recvSock, true);
#else
    // The thread waits in poll() for the sockets and this event, then drains
    // each socket with receives that never block.
    wakeFd = eventfd(0, EFD_CLOEXEC);
    if (wakeFd < 0) {
        SocketLayer::reportError("Creating the receiver's wake-up event error");
        return false;
    }
#endif
    return true;
}

void WinSocket::initSocket(const QString &localIp, int port)
{
    if (!SocketLayer::startup()) {
        showError(QStringLiteral("Socket environment initialization failed!"));
        return;
    }

    in_addr group;
    SocketLayer::parseIpv4(DiscoveryProtocol::multicastGroup(), &group);
    localAddr.sin_family = AF_INET;
    localAddr.sin_port = htons(quint16(port));
    bool ok = false;
    // An address that does not parse cannot be bound: reported as a bind failure.
    if (!SocketLayer::parseIpv4(localIp.toLatin1().constData(), &localAddr.sin_addr))
        showError(QStringLiteral("Error in binding IP and port"));
    else
        ok = setUpSockets(group, quint16(port));

    if (!ok) {
        closeAll();
        SocketLayer::cleanup();
        return;
    }
    start(QThread::InheritPriority);
    initDone = true;
}

void WinSocket::hand(QVector<Datagram> &received)
{
    if (received.isEmpty())
        return;
    bool wake;
    {
        std::lock_guard<std::mutex> lock(pendingMutex);
        if (pending.isEmpty())
            pending.swap(received);
        else
            pending += received;
        wake = !wakePosted;
        wakePosted = true;
    }
    received.clear();
    if (wake)
        QMetaObject::invokeMethod(this, "scheduleDelivery", Qt::QueuedConnection);
}

void WinSocket::scheduleDelivery()
{
    QTimer::singleShot(gatherMs, this, &WinSocket::deliverPending);
}

void WinSocket::drain(SocketLayer::Handle handle)
{
    QVector<Datagram> received;
    // Bounded so that one busy socket cannot starve the other or the wake-up.
    for (int i = 0; i < 256; ++i) {
        int length = 0;
        const SocketLayer::ReceiveResult result = SocketLayer::receive(
            handle, recvBuf, int(sizeof recvBuf), &length, &senderAddr, false);
        if (result == SocketLayer::WouldBlock)
            break;
        if (result == SocketLayer::Failed)
            continue;
        received.append({ QByteArray(recvBuf, length), senderAddr.sin_addr });
    }
    hand(received);
}

void WinSocket::deliverPending()
{
    QElapsedTimer slice;
    slice.start();
    for (;;) {
        if (delivered == delivering.size()) {
            delivering.clear();
            delivered = 0;
            std::lock_guard<std::mutex> lock(pendingMutex);
            delivering.swap(pending);
            if (delivering.isEmpty()) {
                wakePosted = false;
                return;
            }
        }
        while (delivered < delivering.size()) {
            Datagram datagram = std::move(delivering[delivered++]);
            char sender[INET_ADDRSTRLEN];
            SocketLayer::formatIpv4(datagram.sender, sender, int(sizeof sender));
            emit sendRecvData(datagram.bytes, QString::fromLatin1(sender));
            if (slice.elapsed() >= deliverySliceMs) {
                // Let input and painting in; the rest follows in arrival order.
                QMetaObject::invokeMethod(this, "deliverPending", Qt::QueuedConnection);
                return;
            }
        }
    }
}

void WinSocket::run()
{
#ifdef _WIN32
    // The destructor closes the socket to end a blocked receive; the thread
    // keeps its own copy of the handle.
    const SocketLayer::Handle handle = recvSock;
    QVector<Datagram> received;
    while (!isInterruptionRequested()) {
        int length = 0;
        if (SocketLayer::receive(handle, recvBuf, int(sizeof recvBuf), &length, &senderAddr,
                                 true)
            != SocketLayer::Received)
            continue;
        received.append({ QByteArray(recvBuf, length), senderAddr.sin_addr });
        hand(received);
    }
#else
    pollfd fds[3] = { { recvSock, POLLIN, 0 }, { groupSock, POLLIN, 0 }, { wakeFd, POLLIN, 0 } };
    while (!isInterruptionRequested()) {
        if (poll(fds, 3, -1) < 0)
            continue;
        if (fds[2].revents)
            continue;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].revents)
                drain(fds[i].fd);
        }
    }
#endif
    runReturned.store(true, std::memory_order_release);
}
