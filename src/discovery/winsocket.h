// SPDX-License-Identifier: MIT
#ifndef WINSOCKET_H
#define WINSOCKET_H

#include "socketlayer.h"

#include <QByteArray>
#include <QString>
#include <QThread>

// The receiver of one search: takes every datagram that reaches port 8003
// on the chosen address, sent to the discovery group or straight to us, and
// hands it to the GUI thread through sendRecvData(). Deleting it stops and
// joins the thread.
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

signals:
    void sendRecvData(QByteArray ByteArray, QString recvIp);

protected:
    void run() override;

private:
    bool openSocket(SocketLayer::Handle *handle, const in_addr &address, quint16 port);
    bool configure(SocketLayer::Handle handle);
    void drain(SocketLayer::Handle handle);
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
    int grantedBufferSize = 0;
    char recvBuf[4096];
};

#endif // WINSOCKET_H
