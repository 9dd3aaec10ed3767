// SPDX-License-Identifier: MIT
// What Winsock and BSD sockets share; the rest is in socketlayer_win.cpp and
// socketlayer_unix.cpp.
#include "core/net/socketlayer.h"

#include <cstring>

namespace SocketLayer {

bool parseIpv4(const char *text, in_addr *address)
{
    return inet_pton(AF_INET, text, address) == 1;
}

void formatIpv4(const in_addr &address, char *text, int size)
{
    if (!inet_ntop(AF_INET, &address, text, size) && size > 0)
        text[0] = '\0';
}

Handle openUdp()
{
#ifdef SOCK_CLOEXEC
    // A program the tool starts (a browser, the firewall probe) must not
    // inherit the socket and keep its port after the tool let it go.
    return socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
#else
    return socket(AF_INET, SOCK_DGRAM, 0);
#endif
}

bool bindTo(Handle handle, const in_addr &address, std::uint16_t port)
{
    sockaddr_in local;
    std::memset(&local, 0, sizeof local);
    local.sin_family = AF_INET;
    local.sin_addr = address;
    local.sin_port = htons(port);
    return bind(handle, reinterpret_cast<const sockaddr *>(&local), sizeof local) == 0;
}

bool setIntOption(Handle handle, int level, int name, int value)
{
    return setsockopt(handle, level, name, reinterpret_cast<const char *>(&value), sizeof value)
        == 0;
}

int intOption(Handle handle, int level, int name)
{
    int value = 0;
    socklen_t length = sizeof value;
    if (getsockopt(handle, level, name, reinterpret_cast<char *>(&value), &length) != 0)
        return -1;
    return value;
}

bool joinGroup(Handle handle, const in_addr &group, const in_addr &interfaceAddress)
{
    ip_mreq request;
    std::memset(&request, 0, sizeof request);
    request.imr_multiaddr = group;
    request.imr_interface = interfaceAddress;
    return setsockopt(handle, IPPROTO_IP, IP_ADD_MEMBERSHIP,
                      reinterpret_cast<const char *>(&request), sizeof request)
        == 0;
}

bool setMulticastInterface(Handle handle, const in_addr &interfaceAddress)
{
    return setsockopt(handle, IPPROTO_IP, IP_MULTICAST_IF,
                      reinterpret_cast<const char *>(&interfaceAddress), sizeof interfaceAddress)
        == 0;
}

int raiseReceiveBuffer(Handle handle, int size)
{
#ifdef SO_RCVBUFFORCE
    // Only a privileged process may pass net.core.rmem_max; others fall back.
    if (!setIntOption(handle, SOL_SOCKET, SO_RCVBUFFORCE, size))
#endif
        setIntOption(handle, SOL_SOCKET, SO_RCVBUF, size);
    return intOption(handle, SOL_SOCKET, SO_RCVBUF);
}

ReadinessWait::~ReadinessWait() { close(); }

} // namespace SocketLayer
