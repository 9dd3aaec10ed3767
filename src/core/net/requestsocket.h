// SPDX-License-Identifier: MIT
#ifndef REQUESTSOCKET_H
#define REQUESTSOCKET_H

#include <QByteArray>
#include <QString>

class QUdpSocket;

// The socket that sends the discovery requests: from the chosen address,
// port 8002, to the group. Each front end owns its socket; both use these.
namespace RequestSocket {

// Closes socket and binds it anew to localIp:8002, shared with other
// programs (nothing is read from it), and makes its group datagrams leave by
// the interface that holds localIp. False with the reason in *error.
bool rebind(QUdpSocket *socket, const QString &localIp, QString *error);

// Sends one request datagram to 239.255.255.250:8002. Only from a bound
// socket: an unbound one would pick any port, and the system any interface.
bool send(QUdpSocket *socket, const QByteArray &datagram);

} // namespace RequestSocket

#endif // REQUESTSOCKET_H
