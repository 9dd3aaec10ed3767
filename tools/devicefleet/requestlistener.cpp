// SPDX-License-Identifier: MIT
#include "requestlistener.h"

#include "core/protocol/discoveryprotocol.h"

#include <QSocketNotifier>

#include <cerrno>
#include <cstring>

namespace Fleet {

RequestListener::RequestListener(QObject *parent)
    : QObject(parent)
{ }

RequestListener::~RequestListener() { close(); }

bool RequestListener::open(const in_addr &localAddress, QString *error)
{
    close();
    in_addr group;
    SocketLayer::parseIpv4(DiscoveryProtocol::multicastGroup(), &group);

    handle = SocketLayer::openUdp();
    const auto fail = [&](const char *step) {
        *error = QStringLiteral("%1: %2").arg(QLatin1String(step),
                                              QString::fromLocal8Bit(std::strerror(errno)));
        close();
        return false;
    };
    if (handle == SocketLayer::InvalidHandle)
        return fail("socket");
    // Other listeners (the tool's own sender, a second fleet) may share the port.
    if (!SocketLayer::setIntOption(handle, SOL_SOCKET, SO_REUSEADDR, 1))
        return fail("SO_REUSEADDR");
#ifdef IP_MULTICAST_ALL
    // Otherwise Linux also delivers the group's datagrams from interfaces
    // that some other socket joined.
    if (!SocketLayer::setIntOption(handle, IPPROTO_IP, IP_MULTICAST_ALL, 0))
        return fail("IP_MULTICAST_ALL");
#endif
    // Bound to the group, not to the unicast address: Linux hands group
    // datagrams only to sockets bound to the group or to any address.
    if (!SocketLayer::bindTo(handle, group, DiscoveryProtocol::requestPort))
        return fail("bind to 239.255.255.250:8002");
    if (!SocketLayer::joinGroup(handle, group, localAddress))
        return fail("join 239.255.255.250 on the address given");
    if (!SocketLayer::setBlocking(handle, false))
        return fail("non-blocking mode");

    notifier = new QSocketNotifier(handle, QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, &RequestListener::readPending);
    return true;
}

void RequestListener::close()
{
    delete notifier;
    notifier = nullptr;
    SocketLayer::closeSocket(handle);
    handle = SocketLayer::InvalidHandle;
}

void RequestListener::readPending()
{
    for (;;) {
        int length = 0;
        sockaddr_in sender;
        const auto result = SocketLayer::receive(handle, buffer, int(sizeof buffer), &length,
                                                 &sender);
        if (result != SocketLayer::Received)
            return;
        emit datagramReceived(QByteArray(buffer, length), sender);
        if (handle == SocketLayer::InvalidHandle)
            return;
    }
}

} // namespace Fleet
