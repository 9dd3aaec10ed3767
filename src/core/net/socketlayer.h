// SPDX-License-Identifier: MIT
#ifndef SOCKETLAYER_H
#define SOCKETLAYER_H

#include <cstdint>
#include <string>

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#endif

// A thin layer over the system's datagram sockets: Winsock under Windows,
// BSD sockets elsewhere (socketlayer_win.cpp, socketlayer_unix.cpp; what
// both share in socketlayer.cpp). Addresses are IPv4 in network byte order. It needs
// no Qt, so that it can be built and tried for Windows on its own. Only
// .cpp files of the core include it, never its headers, so that the system
// headers it brings in do not reach the window (tests/headercheck checks).
namespace SocketLayer {

#ifdef _WIN32
using Handle = SOCKET;
const Handle InvalidHandle = INVALID_SOCKET;
#else
using Handle = int;
const Handle InvalidHandle = -1;
#endif

// Socket library start-up and clean-up (Winsock 2.2); no-ops elsewhere.
bool startup();
void cleanup();

// Dotted-decimal text to an address; false for anything else.
bool parseIpv4(const char *text, in_addr *address);
// Address to dotted-decimal text (reentrant).
void formatIpv4(const in_addr &address, char *text, int size);

Handle openUdp();
void closeSocket(Handle handle);
bool bindTo(Handle handle, const in_addr &address, std::uint16_t port);
// Keeps other sockets, of this process or another, from binding the same
// address and port while this one holds it: SO_EXCLUSIVEADDRUSE under
// Windows; elsewhere a socket without SO_REUSEADDR already has that.
bool claimExclusiveUse(Handle handle);
bool setIntOption(Handle handle, int level, int name, int value);
int intOption(Handle handle, int level, int name);
bool joinGroup(Handle handle, const in_addr &group, const in_addr &interfaceAddress);
// The interface that group datagrams sent from this socket leave by, named by
// its address. Binding a socket to an address does not choose it everywhere.
bool setMulticastInterface(Handle handle, const in_addr &interfaceAddress);
bool setBlocking(Handle handle, bool blocking);

// Gives the receive buffer at least size bytes, beyond the system's cap
// where the process may; returns the size in effect afterwards.
int raiseReceiveBuffer(Handle handle, int size);

// Datagrams the system dropped for this socket because its receive buffer
// was full (or for other reasons of its own); 0 where it does not say.
std::uint64_t droppedDatagrams(Handle handle);
// Whether droppedDatagrams() tells anything on this system.
bool countsDrops();

enum ReceiveResult { Received, WouldBlock, Oversized, Failed };
// One datagram that waits on the socket into buffer, or WouldBlock when none
// waits (under Windows only on a non-blocking socket, as those a
// ReadinessWait watches are). A datagram longer than the buffer is consumed
// and reported as Oversized, never passed on cut short.
ReceiveResult receive(Handle handle, char *buffer, int size, int *length, sockaddr_in *sender);

// A wait for datagrams on a few sockets that another thread can end at any
// moment: poll() with an eventfd on Linux, a pipe on other Unix systems;
// under Windows an event per socket
// (WSAEventSelect) and a wake-up event, in WSAWaitForMultipleEvents. Ending
// a wait never depends on what closing a socket does, which differs between
// systems (under Wine it does not end a blocked receive).
class ReadinessWait
{
public:
    static constexpr int maxSockets = 2;
    enum Result { Readable, Woken, TimedOut, Failed };

    ReadinessWait() = default;
    ~ReadinessWait();
    ReadinessWait(const ReadinessWait &) = delete;
    ReadinessWait &operator=(const ReadinessWait &) = delete;

    // Watches up to maxSockets sockets, which stay the caller's to close
    // (after close() here). Under Windows they become non-blocking. False
    // when the system would not set it up: lastErrorText() says why.
    bool open(const Handle *sockets, int count);
    void close();
    int count() const { return m_count; }
    Handle socket(int index) const { return m_sockets[index]; }

    // Waits until a watched socket has a datagram waiting (Readable, with
    // readable[i] set for each such socket), wake() is called (Woken, which
    // takes precedence), or timeoutMs pass (-1: no limit). With watchSockets
    // false only a wake-up or the time ends it. A socket stays readable
    // until it is read empty.
    Result wait(bool watchSockets, bool readable[maxSockets], int timeoutMs = -1);
    // Ends the current wait, or the next one when none is under way. Safe to
    // call from any thread.
    bool wake();

private:
    Handle m_sockets[maxSockets] = { InvalidHandle, InvalidHandle };
    int m_count = 0;
#ifdef _WIN32
    WSAEVENT m_socketEvents[maxSockets] = { WSA_INVALID_EVENT, WSA_INVALID_EVENT };
    WSAEVENT m_wakeEvent = WSA_INVALID_EVENT;
#else
    // The wake-up's read and write ends: one eventfd on Linux, a pipe's two
    // ends elsewhere.
    int m_wakeFds[2] = { -1, -1 };
#endif
};

// The system's text for the last socket error (strerror() of errno, or
// "error <code>" under Windows), for the caller to report.
std::string lastErrorText();

} // namespace SocketLayer

#endif // SOCKETLAYER_H
