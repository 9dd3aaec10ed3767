// SPDX-License-Identifier: MIT
#ifndef WINSOCKET_H
#define WINSOCKET_H

#include "socketlayer.h"

#include <QByteArray>
#include <QString>
#include <QThread>
#include <QVector>

#include <atomic>
#include <mutex>

// The receiver of one search: takes every datagram that reaches port 8003
// on the chosen address, sent to the discovery group or straight to us, and
// hands it to the thread the object lives on (the GUI thread), where
// sendRecvData() reports each one in arrival order. Deleting it stops and
// joins the thread.
//
// The receiving thread does nothing but drain the sockets into a queue, so a
// burst of replies waits in memory rather than overflowing the socket. The
// queue is handed over in slices of limited time, so a long burst never
// keeps the GUI thread from input and painting for long.
class WinSocket : public QThread
{
    Q_OBJECT

public:
    WinSocket();
    ~WinSocket() override;

    // Opens and binds the sockets on localIp:port, joins the group and starts
    // the thread. Reports its own failures; on failure no thread is started.
    void initSocket(const QString &localIp, int port);

    bool isReceiving() const { return initDone; }
    // The receive buffer the system granted, in bytes (0 before set-up).
    int receiveBufferSize() const { return grantedBufferSize; }

    static constexpr int requestedBufferSize = 4194304;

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

    bool openSocket(SocketLayer::Handle *handle, const in_addr &address, quint16 port);
    bool configure(SocketLayer::Handle handle);
    bool setUpSockets(const in_addr &group, quint16 port);
    void drain(SocketLayer::Handle handle);
    void hand(QVector<Datagram> &received);
    void closeAll();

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

    // Received, not yet delivered. wakePosted: a deliverPending() call is on
    // its way, so the receiving thread need not post another.
    std::mutex pendingMutex;
    QVector<Datagram> pending;
    bool wakePosted = false;
    // The batch being delivered, on the GUI thread only.
    QVector<Datagram> delivering;
    int delivered = 0;
};

#endif // WINSOCKET_H
