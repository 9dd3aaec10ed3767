// SPDX-License-Identifier: MIT
// The socket layer on its own, without Qt, so that it can be built with
// MinGW-w64 and run under Wine (or on Windows) as well as natively. It runs
// on loopback, and sends to the discovery group on the interface it is
// given: run it in a network namespace of its own.
#include "core/net/socketlayer.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

namespace {

int failures = 0;

#define CHECK(condition)                                                                  \
    do {                                                                                  \
        if (!(condition)) {                                                               \
            std::fprintf(stderr, "FAIL %s:%d: %s\n", __FILE__, __LINE__, #condition);     \
            ++failures;                                                                   \
        }                                                                                 \
    } while (0)

using namespace SocketLayer;

in_addr address(const char *text)
{
    in_addr result;
    std::memset(&result, 0, sizeof result);
    CHECK(parseIpv4(text, &result));
    return result;
}

// Sends bytes from a throwaway socket to to:port; true when all went out.
bool sendTo(const in_addr &to, std::uint16_t port, const std::string &bytes,
            const in_addr *multicastInterface = nullptr)
{
    Handle handle = openUdp();
    if (handle == InvalidHandle)
        return false;
    if (multicastInterface && !setMulticastInterface(handle, *multicastInterface)) {
        closeSocket(handle);
        return false;
    }
    sockaddr_in peer;
    std::memset(&peer, 0, sizeof peer);
    peer.sin_family = AF_INET;
    peer.sin_addr = to;
    peer.sin_port = htons(port);
    const int sent = int(sendto(handle, bytes.data(), int(bytes.size()), 0,
                                reinterpret_cast<const sockaddr *>(&peer), sizeof peer));
    closeSocket(handle);
    return sent == int(bytes.size());
}

// Waits up to two seconds for one datagram.
ReceiveResult receiveSoon(Handle handle, char *buffer, int size, int *length, sockaddr_in *sender)
{
    for (int i = 0; i < 200; ++i) {
        const ReceiveResult result = receive(handle, buffer, size, length, sender, false);
        if (result != WouldBlock)
            return result;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return WouldBlock;
}

// Binds a socket to 127.0.0.1 on a free port of 40000 and up.
Handle bindLoopback(std::uint16_t *port, bool exclusive)
{
    const in_addr loopback = address("127.0.0.1");
    for (std::uint16_t candidate = 40000; candidate < 40100; ++candidate) {
        Handle handle = openUdp();
        if (handle == InvalidHandle)
            return InvalidHandle;
        if ((!exclusive || claimExclusiveUse(handle)) && bindTo(handle, loopback, candidate)) {
            *port = candidate;
            return handle;
        }
        closeSocket(handle);
    }
    return InvalidHandle;
}

void testAddresses()
{
    in_addr parsed;
    CHECK(parseIpv4("10.77.1.2", &parsed));
    char text[INET_ADDRSTRLEN];
    formatIpv4(parsed, text, int(sizeof text));
    CHECK(std::strcmp(text, "10.77.1.2") == 0);
    for (const char *bad : { "", "10.77.1", "10.77.1.256", "host", "10.77.1.2 " })
        CHECK(!parseIpv4(bad, &parsed));
}

// The unicast reply port is ours alone: a second socket cannot bind it,
// whether it asks to share the address or not.
void testExclusivePort()
{
    std::uint16_t port = 0;
    Handle owner = bindLoopback(&port, true);
    CHECK(owner != InvalidHandle);
    for (bool reuse : { false, true }) {
        Handle second = openUdp();
        if (reuse)
            setIntOption(second, SOL_SOCKET, SO_REUSEADDR, 1);
        CHECK(!bindTo(second, address("127.0.0.1"), port));
        closeSocket(second);
    }
    closeSocket(owner);
    // Released with the socket.
    Handle again = openUdp();
    CHECK(claimExclusiveUse(again) && bindTo(again, address("127.0.0.1"), port));
    closeSocket(again);
}

// A datagram to ourselves arrives whole with its sender; one longer than
// the buffer is reported as such and consumed, never passed on cut short;
// an empty socket does not block.
void testReceive()
{
    std::uint16_t port = 0;
    Handle handle = bindLoopback(&port, true);
    CHECK(handle != InvalidHandle);
    CHECK(setBlocking(handle, false));
    CHECK(raiseReceiveBuffer(handle, 1 << 20) > 0);

    char buffer[4096];
    int length = 0;
    sockaddr_in sender;
    CHECK(receive(handle, buffer, int(sizeof buffer), &length, &sender, false) == WouldBlock);

    const std::string reply = "eyJzdGF0dXMiOiJvayJ9";
    CHECK(sendTo(address("127.0.0.1"), port, reply));
    CHECK(receiveSoon(handle, buffer, int(sizeof buffer), &length, &sender) == Received);
    CHECK(std::string(buffer, size_t(length)) == reply);
    char from[INET_ADDRSTRLEN];
    formatIpv4(sender.sin_addr, from, int(sizeof from));
    CHECK(std::strcmp(from, "127.0.0.1") == 0);

    const std::string exact(sizeof buffer, 'x');
    CHECK(sendTo(address("127.0.0.1"), port, std::string(sizeof buffer + 1, 'y')));
    CHECK(sendTo(address("127.0.0.1"), port, exact));
    CHECK(receiveSoon(handle, buffer, int(sizeof buffer), &length, &sender) == Oversized);
    CHECK(receiveSoon(handle, buffer, int(sizeof buffer), &length, &sender) == Received);
    CHECK(length == int(exact.size()) && std::string(buffer, size_t(length)) == exact);
    CHECK(receive(handle, buffer, int(sizeof buffer), &length, &sender, false) == WouldBlock);
    closeSocket(handle);
}

// What the receiver does: a socket joined to the group on an interface
// takes datagrams sent to the group there as well as those sent straight to
// it. Under Windows one socket bound to the interface's address does both;
// elsewhere the group needs a socket bound to the group address.
void testGroup(const char *interfaceText)
{
    const in_addr interfaceAddress = address(interfaceText);
    const in_addr group = address("239.255.255.250");
    const std::uint16_t port = 40200;
    Handle handle = openUdp();
    CHECK(claimExclusiveUse(handle));
#ifdef _WIN32
    CHECK(bindTo(handle, interfaceAddress, port));
#else
    CHECK(setIntOption(handle, SOL_SOCKET, SO_REUSEADDR, 1));
    CHECK(bindTo(handle, group, port));
#endif
    CHECK(joinGroup(handle, group, interfaceAddress));
    CHECK(setBlocking(handle, false));

    char buffer[4096];
    int length = 0;
    sockaddr_in sender;
    // Without a route to the group, only the chosen interface takes it there.
    CHECK(sendTo(group, port, "to the group", &interfaceAddress));
    CHECK(receiveSoon(handle, buffer, int(sizeof buffer), &length, &sender) == Received);
    CHECK(std::string(buffer, size_t(length)) == "to the group");
    CHECK(sendTo(interfaceAddress, port, "to us"));
#ifdef _WIN32
    CHECK(receiveSoon(handle, buffer, int(sizeof buffer), &length, &sender) == Received);
    CHECK(std::string(buffer, size_t(length)) == "to us");
#endif
    // Turning the loop off is accepted; what it stops differs by system.
    CHECK(setIntOption(handle, IPPROTO_IP, IP_MULTICAST_LOOP, 0));
    closeSocket(handle);
}

// Stopping the receiver under Windows: closing its socket ends a receive
// blocked in another thread. (Elsewhere the receiver waits in poll() with a
// wake-up event instead.) A receive on a socket that is gone fails at once,
// which is why the receiving loop backs off instead of trying again.
void testStop()
{
#ifdef _WIN32
    std::uint16_t port = 0;
    Handle handle = bindLoopback(&port, true);
    CHECK(handle != InvalidHandle);
    CHECK(setBlocking(handle, true));
    std::atomic<int> result { -1 };
    std::thread blocked([&] {
        char buffer[64];
        int length = 0;
        sockaddr_in sender;
        result = receive(handle, buffer, int(sizeof buffer), &length, &sender, true);
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    CHECK(result == -1);
    closeSocket(handle);
    for (int i = 0; i < 200 && result == -1; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    CHECK(result == Failed);
    if (result == -1) {
        std::fprintf(stderr, "closing the socket did not end the blocked receive\n");
        blocked.detach();
    } else {
        blocked.join();
    }
#else
    Handle handle = openUdp();
    closeSocket(handle);
#endif
    char buffer[64];
    int length = 0;
    sockaddr_in sender;
    CHECK(receive(handle, buffer, int(sizeof buffer), &length, &sender, true) == Failed);
}

} // namespace

// argv[1]: the address of an interface that can take the group, in a
// network of the test's own; without it the group is not tried.
int main(int argc, char **argv)
{
    // Start-up and clean-up are counted by Winsock: each start-up gets its own.
    if (!startup() || !startup()) {
        std::fprintf(stderr, "FAIL: the socket library does not start\n");
        return 1;
    }
    cleanup();
    testAddresses();
    testExclusivePort();
    testReceive();
    if (argc > 1)
        testGroup(argv[1]);
    else
        std::printf("no interface for the group given: not tried\n");
    testStop();
    cleanup();
    std::printf("%s: %d failed checks\n", failures ? "FAIL" : "PASS", failures);
    return failures ? 1 : 0;
}
