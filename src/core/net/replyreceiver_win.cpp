// SPDX-License-Identifier: MIT
// The receiver's sockets under Windows: one socket takes it all.
#include "core/net/replyreceiver_p.h"

bool ReplyReceiver::Private::setUpSystemSockets(const QString &localIp, const in_addr &group,
                                                quint16 port, QString *error)
{
    Q_UNUSED(port)
    // A socket bound to the unicast address also takes group datagrams here.
    if (!joinGroup(recvSock, localIp, group, error))
        return false;
    return watch(&recvSock, 1, error);
}
