// SPDX-License-Identifier: MIT
#ifndef REPLYRECEIVER_P_H
#define REPLYRECEIVER_P_H

// The receiver's insides, shared by replyreceiver.cpp and the file of this
// system (replyreceiver_unix.cpp or replyreceiver_win.cpp). Only those
// include it: it brings in the system's socket headers.

#include "core/protocol/discoveryprotocol.h"
#include "core/net/datagramdelivery.h"
#include "core/net/receivequeue.h"
#include "core/net/replyreceiver.h"
#include "core/net/socketlayer.h"

#include <atomic>

struct ReplyReceiver::Private
{
    Private(ReplyReceiver *receiver, const ReceiverLimits &limits);

    // The operator's text with the system's reason, logged as well: a
    // receiver that cannot be set up must say so where the operator looks.
    static QString setupError(const char *what, const QString &operatorText);

    bool openSocket(SocketLayer::Handle *handle, const in_addr &address, quint16 port,
                    bool exclusive, QString *error);
    bool configure(SocketLayer::Handle handle, QString *error);
    bool setUpSockets(const QString &localIp, const in_addr &group, quint16 port, QString *error);
    // What differs between systems, after the unicast socket is open: which
    // socket joins the group, and which sockets the thread waits on. In the
    // file of each system.
    bool setUpSystemSockets(const QString &localIp, const in_addr &group, quint16 port,
                            QString *error);
    // Joins the group on member; in words for the operator on failure.
    bool joinGroup(SocketLayer::Handle member, const QString &localIp, const in_addr &group,
                   QString *error);
    // The thread waits on these sockets and a wake-up event together.
    bool watch(const SocketLayer::Handle *sockets, int count, QString *error);
    // Reads what the socket holds into the queue, as far as it has room.
    void drain(SocketLayer::Handle handle);
    void wake();
    void closeAll();

    ReplyReceiver *const q;
    SocketLayer::Handle recvSock = SocketLayer::InvalidHandle;
    // Linux never hands group datagrams to a socket bound to a unicast
    // address, so the group has a socket of its own there.
    SocketLayer::Handle groupSock = SocketLayer::InvalidHandle;
    // The thread's wait: stopping wakes it, never a socket's closing.
    SocketLayer::ReadinessWait readiness;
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

    // Filled by the receiving thread, emptied by the delivery, which lives
    // on the thread that made the receiver and is destroyed before the queue.
    ReceiveQueue queue;
    DatagramDelivery delivery;
};

#endif // REPLYRECEIVER_P_H
