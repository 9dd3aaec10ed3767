// SPDX-License-Identifier: MIT
#include "core/net/requestsocket.h"

#include "core/protocol/discoveryprotocol.h"
#include "core/net/socketlayer.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QUdpSocket>

namespace RequestSocket {

bool rebind(QUdpSocket *socket, const QString &localIp, QString *error)
{
    // The socket may still be bound from an earlier call; closing it first gives up that address
    // and port, so the same object can move to another interface.
    socket->close();
    socket->open(QIODevice::ReadWrite);
    const auto fail = [&](const QString &reason) {
        *error = QCoreApplication::translate("RequestSocket",
                                             "Cannot send the discovery request from %1:%2: %3")
                     .arg(localIp)
                     .arg(DiscoveryProtocol::requestPort)
                     .arg(reason);
        // Leaves the socket out of BoundState even when bind() worked and only the interface
        // choice failed, so send() refuses until a later rebind() succeeds.
        socket->close();
        return false;
    };
    if (!socket->bind(QHostAddress(localIp), DiscoveryProtocol::requestPort,
                      QAbstractSocket::ShareAddress))
        return fail(socket->errorString());
    // Windows sends group datagrams by its default interface whatever address
    // the socket is bound to: on a computer with several cards the request
    // would miss the chosen one.
    in_addr address;
    // Comes after bind(), which creates the descriptor used here. The parse runs first, so address
    // is filled before it is read.
    if (!SocketLayer::parseIpv4(localIp.toLatin1().constData(), &address)
        || !SocketLayer::setMulticastInterface(SocketLayer::Handle(socket->socketDescriptor()),
                                               address))
        return fail(QCoreApplication::translate("RequestSocket",
                                                "the interface cannot be chosen for multicast"));
    return true;
}

bool send(QUdpSocket *socket, const QByteArray &datagram)
{
    if (socket->state() != QAbstractSocket::BoundState)
        return false;
    // The whole datagram must have been taken. An error returns -1, which equals no size, not even
    // that of an empty datagram.
    return socket->writeDatagram(datagram,
                                 QHostAddress(QLatin1String(DiscoveryProtocol::multicastGroup())),
                                 DiscoveryProtocol::requestPort)
        == datagram.size();
}

} // namespace RequestSocket
