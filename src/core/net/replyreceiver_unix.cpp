// SPDX-License-Identifier: MIT
// The receiver's sockets on Linux: the group has a socket of its own.
#include "core/net/replyreceiver_p.h"

bool ReplyReceiver::Private::setUpSystemSockets(const QString &localIp, const in_addr &group,
                                                quint16 port, QString *error)
{
    // Linux never hands group datagrams to a socket bound to a unicast
    // address.
    if (!openSocket(&groupSock, group, port, false, error) || !configure(groupSock, error))
        return false;
    // Only the groups joined on this socket, on this interface.
    if (!SocketLayer::setIntOption(groupSock, IPPROTO_IP, IP_MULTICAST_ALL, 0)) {
        *error = setupError("Setting IP_MULTICAST_ALL error",
                            tr("Cannot limit the group socket to its own group"));
        return false;
    }
    if (!joinGroup(groupSock, localIp, group, error))
        return false;
    const SocketLayer::Handle watched[] = { recvSock, groupSock };
    return watch(watched, 2, error);
}
