// SPDX-License-Identifier: MIT
// The socket layer over Winsock.
#include "core/net/socketlayer.h"

#include <string>

namespace SocketLayer {

bool startup()
{
    WSADATA data;
    // The low byte is the major version and the high byte the minor one, so 0x0202 asks for 2.2.
    // Each successful call needs a cleanup() to match.
    return WSAStartup(0x0202, &data) == 0;
}

void cleanup() { WSACleanup(); }

void closeSocket(Handle handle)
{
    if (handle != InvalidHandle)
        closesocket(handle);
}

bool claimExclusiveUse(Handle handle)
{
    // Has to be set before bindTo(), since Winsock applies it when the socket is bound.
    return setIntOption(handle, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, 1);
}

bool setBlocking(Handle handle, bool blocking)
{
    // FIONBIO takes the opposite sense: nonzero turns blocking off.
    u_long nonBlocking = blocking ? 0 : 1;
    return ioctlsocket(handle, FIONBIO, &nonBlocking) == 0;
}

// A fixed 0 means "not known" here; countsDrops() lets a caller tell that from "none dropped".
std::uint64_t droppedDatagrams(Handle) { return 0; }

bool countsDrops() { return false; }

ReceiveResult receive(Handle handle, char *buffer, int size, int *length, sockaddr_in *sender)
{
    socklen_t senderLength = sizeof *sender;
    const int n = recvfrom(handle, buffer, size, 0, reinterpret_cast<sockaddr *>(sender),
                           &senderLength);
    // Winsock reports a datagram longer than the buffer as an error, WSAEMSGSIZE, having filled
    // the buffer and discarded the rest. *length is written for Received alone, and an empty
    // datagram is Received with length 0.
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
    *length = n;
    return Received;
}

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
        // Counted before its event exists, so that the close() on failure below also covers this
        // socket.
        ++m_count;
        m_socketEvents[i] = WSACreateEvent();
        if (m_socketEvents[i] == WSA_INVALID_EVENT
            || WSAEventSelect(sockets[i], m_socketEvents[i], FD_READ) != 0) {
            // The calls in close() can replace the last error, so it is kept aside and put back
            // for lastErrorText().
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
        // A socket whose event could not be created has nothing to undo.
        if (m_socketEvents[i] == WSA_INVALID_EVENT)
            continue;
        // The socket is the caller's; it only stops signalling this event.
        WSAEventSelect(m_sockets[i], nullptr, 0);
        WSACloseEvent(m_socketEvents[i]);
        m_socketEvents[i] = WSA_INVALID_EVENT;
    }
    if (m_wakeEvent != WSA_INVALID_EVENT)
        WSACloseEvent(m_wakeEvent);
    // With the handles and the count reset, a second close() does nothing, so open() and the
    // destructor can both call it.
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
    // Counts the events filled in: with two sockets watched it ends at 3, with watchSockets false
    // it stays 1 and the sockets cannot end the wait.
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
        // Events from WSACreateEvent() stay set until reset. Several wake() calls before this
        // point therefore count as one, and without the reset each later wait would end at once.
        WSAResetEvent(m_wakeEvent);
        return Woken;
    }
    // The result names just the lowest signalled event, so each socket is asked in turn; otherwise
    // a second ready socket would go unreported.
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

// The event stays set when no wait is under way, so the next wait() returns Woken straight away.
bool ReadinessWait::wake() { return WSASetEvent(m_wakeEvent) != FALSE; }

std::string lastErrorText() { return "error " + std::to_string(WSAGetLastError()); }

} // namespace SocketLayer
