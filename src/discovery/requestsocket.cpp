// SPDX-License-Identifier: MIT
#include "requestsocket.h"

#include "discoveryprotocol.h"

#include <QHostAddress>
#include <QUdpSocket>

namespace RequestSocket {

// Binds the socket that requests leave from and sends them to the discovery multicast group.
// rebind() has to succeed before send(), which returns false on a socket that is not bound. *error
// is written only when the bind fails.
bool rebind(QUdpSocket *socket, const QString &localIp, QString *error)
{
    socket->close();
    socket->open(QIODevice::ReadWrite);
    if (socket->bind(QHostAddress(localIp), DiscoveryProtocol::requestPort,
                     QAbstractSocket::ShareAddress))
        return true;
    *error = QStringLiteral("Cannot send the discovery request from %1:%2: %3")
                 .arg(localIp)
                 .arg(DiscoveryProtocol::requestPort)
                 .arg(socket->errorString());
    return false;
}

bool send(QUdpSocket *socket, const QByteArray &datagram)
{
    if (socket->state() != QAbstractSocket::BoundState)
        return false;
    // writeDatagram() returns -1 on an error, which equals no size, so that too gives false.
    return socket->writeDatagram(datagram,
                                 QHostAddress(QLatin1String(DiscoveryProtocol::multicastGroup())),
                                 DiscoveryProtocol::requestPort)
        == datagram.size();
}

} // namespace RequestSocket
