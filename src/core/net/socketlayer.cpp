// SPDX-License-Identifier: MIT
#include "core/net/socketlayer.h"

#include <cerrno>
#include <cstring>

#ifdef _WIN32
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>
#endif
#ifdef __linux__
#include <linux/sock_diag.h>
#endif

namespace SocketLayer {

#ifdef _WIN32
bool startup()
{
    WSADATA data;
    return WSAStartup(0x0202, &data) == 0;
}

void cleanup() { WSACleanup(); }
#else
bool startup() { return true; }

void cleanup() { }
#endif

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

void closeSocket(Handle handle)
{
    if (handle == InvalidHandle)
        return;
#ifdef _WIN32
    closesocket(handle);
#else
    close(handle);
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

bool claimExclusiveUse(Handle handle)
{
#ifdef _WIN32
    return setIntOption(handle, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, 1);
#else
    (void)handle;
    return true;
#endif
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

bool setBlocking(Handle handle, bool blocking)
{
#ifdef _WIN32
    u_long nonBlocking = blocking ? 0 : 1;
    return ioctlsocket(handle, FIONBIO, &nonBlocking) == 0;
#else
    const int flags = fcntl(handle, F_GETFL, 0);
    if (flags < 0)
        return false;
    return fcntl(handle, F_SETFL, blocking ? flags & ~O_NONBLOCK : flags | O_NONBLOCK) == 0;
#endif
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

std::uint64_t droppedDatagrams(Handle handle)
{
#if defined(__linux__) && defined(SO_MEMINFO)
    // Unlike SO_RXQ_OVFL, which rides on the next datagram received, this
    // also counts the drops after the last datagram that got through.
    std::uint32_t memInfo[SK_MEMINFO_VARS] = {};
    socklen_t length = sizeof memInfo;
    if (handle == InvalidHandle || getsockopt(handle, SOL_SOCKET, SO_MEMINFO, memInfo, &length) != 0
        || length <= socklen_t(SK_MEMINFO_DROPS * sizeof(std::uint32_t)))
        return 0;
    return memInfo[SK_MEMINFO_DROPS];
#else
    (void)handle;
    return 0;
#endif
}

bool countsDrops()
{
#if defined(__linux__) && defined(SO_MEMINFO)
    return true;
#else
    return false;
#endif
}

ReceiveResult receive(Handle handle, char *buffer, int size, int *length, sockaddr_in *sender)
{
    socklen_t senderLength = sizeof *sender;
#ifdef _WIN32
    const int n = recvfrom(handle, buffer, size, 0, reinterpret_cast<sockaddr *>(sender),
                           &senderLength);
    if (n == SOCKET_ERROR) {
        switch (WSAGetLastError()) {
        case WSAEWOULDBLOCK:
            return WouldBlock;
        case WSAEMSGSIZE:
            return Oversized;
        default:
            return Failed;
        }
    }
#else
    // MSG_TRUNC makes the kernel report the datagram's real length, so an
    // oversized one can be told from one that just fits.
    const ssize_t n = recvfrom(handle, buffer, size, MSG_TRUNC | MSG_DONTWAIT,
                               reinterpret_cast<sockaddr *>(sender), &senderLength);
    if (n < 0)
        return (errno == EAGAIN || errno == EWOULDBLOCK) ? WouldBlock : Failed;
    if (n > size)
        return Oversized;
#endif
    *length = int(n);
    return Received;
}

ReadinessWait::~ReadinessWait() { close(); }

#ifdef _WIN32
bool ReadinessWait::open(const Handle *sockets, int count)
{
    close();
    if (count < 0 || count > maxSockets) {
        WSASetLastError(WSAEINVAL);
        return false;
    }
    m_wakeEvent = WSACreateEvent();
    if (m_wakeEvent == WSA_INVALID_EVENT)
        return false;
    for (int i = 0; i < count; ++i) {
        m_sockets[i] = sockets[i];
        ++m_count;
        m_socketEvents[i] = WSACreateEvent();
        if (m_socketEvents[i] == WSA_INVALID_EVENT
            || WSAEventSelect(sockets[i], m_socketEvents[i], FD_READ) != 0) {
            const int error = WSAGetLastError();
            close();
            WSASetLastError(error);
            return false;
        }
    }
    return true;
}

void ReadinessWait::close()
{
    for (int i = 0; i < m_count; ++i) {
        if (m_socketEvents[i] == WSA_INVALID_EVENT)
            continue;
        // The socket is the caller's; it only stops signalling this event.
        WSAEventSelect(m_sockets[i], nullptr, 0);
        WSACloseEvent(m_socketEvents[i]);
        m_socketEvents[i] = WSA_INVALID_EVENT;
    }
    if (m_wakeEvent != WSA_INVALID_EVENT)
        WSACloseEvent(m_wakeEvent);
    m_wakeEvent = WSA_INVALID_EVENT;
    m_sockets[0] = m_sockets[1] = InvalidHandle;
    m_count = 0;
}

ReadinessWait::Result ReadinessWait::wait(bool watchSockets, bool readable[maxSockets],
                                          int timeoutMs)
{
    readable[0] = readable[1] = false;
    // The wake-up first: the lowest signalled event is the one reported.
    WSAEVENT events[1 + maxSockets] = { m_wakeEvent };
    DWORD waited = 1;
    for (int i = 0; watchSockets && i < m_count; ++i)
        events[waited++] = m_socketEvents[i];
    const DWORD result = WSAWaitForMultipleEvents(
        waited, events, FALSE, timeoutMs < 0 ? WSA_INFINITE : DWORD(timeoutMs), FALSE);
    if (result == WSA_WAIT_TIMEOUT)
        return TimedOut;
    if (result == WSA_WAIT_FAILED)
        return Failed;
    if (result == WSA_WAIT_EVENT_0) {
        WSAResetEvent(m_wakeEvent);
        return Woken;
    }
    for (int i = 0; i < m_count; ++i) {
        // Reads and clears what the socket recorded, and resets its event;
        // each receive records a new FD_READ while datagrams remain.
        WSANETWORKEVENTS happened;
        if (WSAEnumNetworkEvents(m_sockets[i], m_socketEvents[i], &happened) != 0)
            return Failed;
        readable[i] = (happened.lNetworkEvents & FD_READ) != 0;
    }
    return Readable;
}

bool ReadinessWait::wake() { return WSASetEvent(m_wakeEvent) != FALSE; }
#else
bool ReadinessWait::open(const Handle *sockets, int count)
{
    close();
    if (count < 0 || count > maxSockets) {
        errno = EINVAL;
        return false;
    }
    m_wakeFd = eventfd(0, EFD_CLOEXEC);
    if (m_wakeFd < 0)
        return false;
    for (int i = 0; i < count; ++i)
        m_sockets[i] = sockets[i];
    m_count = count;
    return true;
}

void ReadinessWait::close()
{
    if (m_wakeFd >= 0)
        ::close(m_wakeFd);
    m_wakeFd = -1;
    m_sockets[0] = m_sockets[1] = InvalidHandle;
    m_count = 0;
}

ReadinessWait::Result ReadinessWait::wait(bool watchSockets, bool readable[maxSockets],
                                          int timeoutMs)
{
    readable[0] = readable[1] = false;
    // poll() skips negative descriptors: sockets not watched are left alone.
    pollfd fds[1 + maxSockets] = { { m_wakeFd, POLLIN, 0 } };
    for (int i = 0; i < m_count; ++i)
        fds[1 + i] = { watchSockets ? m_sockets[i] : -1, POLLIN, 0 };
    int ready;
    do
        ready = poll(fds, nfds_t(1 + m_count), timeoutMs);
    while (ready < 0 && errno == EINTR);
    if (ready < 0)
        return Failed;
    if (ready == 0)
        return TimedOut;
    if (fds[0].revents) {
        std::uint64_t wakes;
        if (::read(m_wakeFd, &wakes, sizeof wakes) < 0)
            return Failed;
        return Woken;
    }
    for (int i = 0; i < m_count; ++i)
        readable[i] = fds[1 + i].revents != 0;
    return Readable;
}

bool ReadinessWait::wake()
{
    const std::uint64_t one = 1;
    return ::write(m_wakeFd, &one, sizeof one) == sizeof one;
}
#endif

std::string lastErrorText()
{
#ifdef _WIN32
    return "error " + std::to_string(WSAGetLastError());
#else
    return std::strerror(errno);
#endif
}

} // namespace SocketLayer
