// SPDX-License-Identifier: MIT
#ifndef REQUESTLISTENER_H
#define REQUESTLISTENER_H

#include "core/net/socketlayer.h"

#include <QByteArray>
#include <QObject>

class QSocketNotifier;

namespace Fleet {

// Receives what is sent to the discovery group, port 8002, on the interface
// that owns one local address, as a device does.
class RequestListener : public QObject
{
    Q_OBJECT

public:
    explicit RequestListener(QObject *parent = nullptr);
    ~RequestListener() override;

    bool open(const in_addr &localAddress, QString *error);
    void close();

signals:
    void datagramReceived(const QByteArray &datagram, const sockaddr_in &sender);

private:
    void readPending();

    SocketLayer::Handle handle = SocketLayer::InvalidHandle;
    QSocketNotifier *notifier = nullptr;
    // Requests are small; room for the largest datagram only makes an odd
    // big one show up as what it is.
    char buffer[65536];
};

} // namespace Fleet

#endif // REQUESTLISTENER_H
