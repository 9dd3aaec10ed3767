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

#define CHECK(condition)                                                                           \
    do {                                                                                           \
        if (!(condition)) {                                                                        \
            std::fprintf(stderr, "FAIL %s:%d: %s\n", __FILE__, __LINE__, #condition);              \
            ++failures;                                                                            \
        }                                                                                          \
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
        const ReceiveResult result = receive(handle, buffer, size, length, sender);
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
    CHECK(receive(handle, buffer, int(sizeof buffer), &length, &sender) == WouldBlock);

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
    CHECK(receive(handle, buffer, int(sizeof buffer), &length, &sender) == WouldBlock);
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

// How long a call takes, in milliseconds.
template<typename Call>
long long millisecondsOf(Call call)
{
    const auto start = std::chrono::steady_clock::now();
    call();
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now()
                                                                 - start)
        .count();
}

// What the receiver waits on: two sockets and a wake-up from another thread.
// A wake-up ends a wait at once, whether it comes during the wait or before
// it, and is used up by it; a datagram makes its socket readable, and the
// socket stays so until it is read empty, also when the wait watched only
// the wake-up meanwhile (the receiver's pause); stopping needs no socket to
// be closed.
void testReadinessWait()
{
    std::uint16_t ports[2] = {};
    Handle sockets[2] = { bindLoopback(&ports[0], true), bindLoopback(&ports[1], true) };
    CHECK(sockets[0] != InvalidHandle && sockets[1] != InvalidHandle);
    ReadinessWait readiness;
    CHECK(readiness.open(sockets, 2));
    CHECK(readiness.count() == 2 && readiness.socket(1) == sockets[1]);
    bool readable[ReadinessWait::maxSockets];

    CHECK(readiness.wait(true, readable, 50) == ReadinessWait::TimedOut);

    // Woken from another thread while blocked without a time limit.
    ReadinessWait::Result result = ReadinessWait::Failed;
    long long waited = 0;
    std::thread waiter(
        [&] { waited = millisecondsOf([&] { result = readiness.wait(true, readable); }); });
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    CHECK(readiness.wake());
    waiter.join();
    CHECK(result == ReadinessWait::Woken);
    CHECK(waited >= 150 && waited < 1000);
    if (waited >= 1000)
        std::fprintf(stderr, "the wake-up ended the wait only after %lld ms\n", waited);

    // A wake-up before the wait ends it at once, and only that one.
    CHECK(readiness.wake());
    CHECK(millisecondsOf([&] { result = readiness.wait(true, readable, 2000); }) < 500);
    CHECK(result == ReadinessWait::Woken);
    CHECK(readiness.wait(true, readable, 50) == ReadinessWait::TimedOut);
    // Several before it: one wait uses them all up.
    for (int i = 0; i < 3; ++i)
        CHECK(readiness.wake());
    CHECK(readiness.wait(true, readable, 2000) == ReadinessWait::Woken);
    CHECK(readiness.wait(true, readable, 50) == ReadinessWait::TimedOut);

    // Two datagrams to the second socket: readable until both are read.
    char buffer[64];
    int length = 0;
    sockaddr_in sender;
    CHECK(sendTo(address("127.0.0.1"), ports[1], "one"));
    CHECK(sendTo(address("127.0.0.1"), ports[1], "two"));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // Watching the wake-up only, the datagrams wait.
    CHECK(readiness.wait(false, readable, 100) == ReadinessWait::TimedOut);
    CHECK(readiness.wait(true, readable, 2000) == ReadinessWait::Readable);
    CHECK(!readable[0] && readable[1]);
    CHECK(receive(sockets[1], buffer, int(sizeof buffer), &length, &sender) == Received);
    CHECK(std::string(buffer, size_t(length)) == "one");
    CHECK(readiness.wait(true, readable, 2000) == ReadinessWait::Readable);
    CHECK(!readable[0] && readable[1]);
    CHECK(receive(sockets[1], buffer, int(sizeof buffer), &length, &sender) == Received);
    CHECK(std::string(buffer, size_t(length)) == "two");
    CHECK(receive(sockets[1], buffer, int(sizeof buffer), &length, &sender) == WouldBlock);
    CHECK(readiness.wait(true, readable, 100) == ReadinessWait::TimedOut);

    // A wake-up goes before a waiting datagram.
    CHECK(sendTo(address("127.0.0.1"), ports[0], "three"));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    CHECK(readiness.wake());
    CHECK(readiness.wait(true, readable, 2000) == ReadinessWait::Woken);
    CHECK(readiness.wait(true, readable, 2000) == ReadinessWait::Readable);
    CHECK(readable[0] && !readable[1]);
    CHECK(receive(sockets[0], buffer, int(sizeof buffer), &length, &sender) == Received);

    readiness.close();
    CHECK(readiness.count() == 0);
    // The sockets are still the caller's, and still work.
    CHECK(sendTo(address("127.0.0.1"), ports[0], "four"));
    CHECK(receiveSoon(sockets[0], buffer, int(sizeof buffer), &length, &sender) == Received);
    for (Handle handle : sockets)
        closeSocket(handle);
    // More sockets than it watches are refused.
    const Handle three[3] = { InvalidHandle, InvalidHandle, InvalidHandle };
    CHECK(!readiness.open(three, 3));
}

// What a second Search does: the receiver of the first is stopped (its
// thread woken out of a wait without a time limit and joined), its socket
// closed, and a new one takes the same exclusive port at once and hears the
// group; the request socket is closed and bound to its port again and sends.
// Several rounds, each bounded in time, as each Search is one.
void testReopenAfterStop(const char *interfaceText)
{
    const in_addr interfaceAddress = address(interfaceText);
    const in_addr group = address("239.255.255.250");
    const std::uint16_t replyPort = 40300, requestPort = 40301;
    for (int round = 0; round < 3; ++round) {
        const auto start = std::chrono::steady_clock::now();
        Handle receiver = openUdp();
        CHECK(claimExclusiveUse(receiver));
#ifdef _WIN32
        const bool bound = bindTo(receiver, interfaceAddress, replyPort);
#else
        CHECK(setIntOption(receiver, SOL_SOCKET, SO_REUSEADDR, 1));
        const bool bound = bindTo(receiver, group, replyPort);
#endif
        CHECK(bound);
        if (!bound)
            std::fprintf(stderr, "round %d: the reply port cannot be bound again: %s\n", round,
                         lastErrorText().c_str());
        CHECK(joinGroup(receiver, group, interfaceAddress));
        ReadinessWait readiness;
        CHECK(readiness.open(&receiver, 1));

        Handle request = openUdp();
        const bool requestBound = bindTo(request, interfaceAddress, requestPort);
        CHECK(requestBound);
        if (!requestBound)
            std::fprintf(stderr, "round %d: the request port cannot be bound again: %s\n", round,
                         lastErrorText().c_str());
        CHECK(setMulticastInterface(request, interfaceAddress));

        // The receiving thread hears the group, then waits until stopped.
        std::atomic<int> heard { 0 };
        std::atomic<bool> stop { false };
        std::thread thread([&] {
            bool readable[ReadinessWait::maxSockets];
            char buffer[64];
            int length = 0;
            sockaddr_in sender;
            while (!stop.load()) {
                if (readiness.wait(true, readable) != ReadinessWait::Readable)
                    continue;
                while (receive(receiver, buffer, int(sizeof buffer), &length, &sender) == Received)
                    ++heard;
            }
        });
        CHECK(sendTo(group, replyPort, "to the group", &interfaceAddress));
        for (int i = 0; i < 200 && heard.load() == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        CHECK(heard.load() == 1);

        sockaddr_in peer;
        std::memset(&peer, 0, sizeof peer);
        peer.sin_family = AF_INET;
        peer.sin_addr = group;
        peer.sin_port = htons(requestPort);
        CHECK(
            sendto(request, "request", 7, 0, reinterpret_cast<const sockaddr *>(&peer), sizeof peer)
            == 7);

        const long long stopped = millisecondsOf([&] {
            stop.store(true);
            CHECK(readiness.wake());
            thread.join();
            readiness.close();
            closeSocket(receiver);
            closeSocket(request);
        });
        CHECK(stopped < 500);
        const long long total = std::chrono::duration_cast<std::chrono::milliseconds>(
                                    std::chrono::steady_clock::now() - start)
                                    .count();
        CHECK(total < 3000);
        if (stopped >= 500 || total >= 3000)
            std::fprintf(stderr, "round %d: stopped in %lld ms, %lld ms in all\n", round, stopped,
                         total);
    }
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
    if (argc > 1) {
        testGroup(argv[1]);
        testReopenAfterStop(argv[1]);
    } else
        std::printf("no interface for the group given: not tried\n");
    testReadinessWait();
    cleanup();
    std::printf("%s: %d failed checks\n", failures ? "FAIL" : "PASS", failures);
    return failures ? 1 : 0;
}
