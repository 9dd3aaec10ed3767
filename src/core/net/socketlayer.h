// SPDX-License-Identifier: MIT
#ifndef SOCKETLAYER_H
#define SOCKETLAYER_H

#include <cstdint>
#include <string>

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <netinet/in.h>
#endif

// A thin layer over the system's datagram sockets: Winsock under Windows,
// BSD sockets elsewhere. Addresses are IPv4 in network byte order. It needs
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
// One datagram into buffer. A datagram longer than the buffer is consumed
// and reported as Oversized, never passed on cut short.
ReceiveResult receive(Handle handle, char *buffer, int size, int *length, sockaddr_in *sender,
                      bool wait);

// The system's text for the last socket error (strerror() of errno, or
// "error <code>" under Windows), for the caller to report.
std::string lastErrorText();

} // namespace SocketLayer

#endif // SOCKETLAYER_H
