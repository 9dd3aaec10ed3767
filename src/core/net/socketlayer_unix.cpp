// SPDX-License-Identifier: MIT
// The socket layer over BSD sockets, on Linux and other Unix systems.
#include "core/net/socketlayer.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

// SOCKETLAYER_WAKE_PIPE takes the pipe on Linux too, so that one machine
// tries both wake-ups.
#if defined(__linux__) && !defined(SOCKETLAYER_WAKE_PIPE)
#define SOCKETLAYER_WAKE_EVENTFD
#include <sys/eventfd.h>
#endif
#ifdef __linux__
#include <linux/sock_diag.h>
#endif

namespace SocketLayer {

namespace {

#ifndef SOCKETLAYER_WAKE_EVENTFD
bool setDescriptorFlags(int fd)
{
    const int flags = fcntl(fd, F_GETFL, 0);
    return flags >= 0 && fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0
        && fcntl(fd, F_SETFD, FD_CLOEXEC) == 0;
}
#endif

// The wake-up's two ends, non-blocking, not inherited by programs started.
bool openWakeUp(int fds[2])
{
#ifdef SOCKETLAYER_WAKE_EVENTFD
    fds[0] = fds[1] = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    return fds[0] >= 0;
#else
    if (pipe(fds) != 0)
        return false;
    if (setDescriptorFlags(fds[0]) && setDescriptorFlags(fds[1]))
        return true;
    const int error = errno;
    ::close(fds[0]);
    ::close(fds[1]);
    fds[0] = fds[1] = -1;
    errno = error;
    return false;
#endif
}

void closeWakeUp(int fds[2])
{
    if (fds[1] >= 0 && fds[1] != fds[0])
        ::close(fds[1]);
    if (fds[0] >= 0)
        ::close(fds[0]);
    fds[0] = fds[1] = -1;
}

// Takes every wake-up given so far, so that one wait uses them all up.
bool takeWakeUps(int fd)
{
#ifdef SOCKETLAYER_WAKE_EVENTFD
    std::uint64_t wakes;
    return ::read(fd, &wakes, sizeof wakes) == sizeof wakes || errno == EAGAIN;
#else
    char bytes[64];
    ssize_t n;
    while ((n = ::read(fd, bytes, sizeof bytes)) > 0) { }
    return n == 0 || errno == EAGAIN || errno == EWOULDBLOCK;
#endif
}

bool giveWakeUp(int fd)
{
#ifdef SOCKETLAYER_WAKE_EVENTFD
    const std::uint64_t one = 1;
    return ::write(fd, &one, sizeof one) == sizeof one;
#else
    // A full pipe already holds a wake-up that is still to be taken.
    const char one = 1;
    return ::write(fd, &one, 1) == 1 || errno == EAGAIN || errno == EWOULDBLOCK;
#endif
}

} // namespace

bool startup() { return true; }

void cleanup() { }

void closeSocket(Handle handle)
{
    if (handle != InvalidHandle)
        close(handle);
}

bool claimExclusiveUse(Handle)
{
    // A socket without SO_REUSEADDR has the port to itself already.
    return true;
}

bool setBlocking(Handle handle, bool blocking)
{
    const int flags = fcntl(handle, F_GETFL, 0);
    if (flags < 0)
        return false;
    return fcntl(handle, F_SETFL, blocking ? flags & ~O_NONBLOCK : flags | O_NONBLOCK) == 0;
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
    // MSG_TRUNC makes the kernel report the datagram's real length, so an
    // oversized one can be told from one that just fits.
    const ssize_t n = recvfrom(handle, buffer, size, MSG_TRUNC | MSG_DONTWAIT,
                               reinterpret_cast<sockaddr *>(sender), &senderLength);
    if (n < 0)
        return (errno == EAGAIN || errno == EWOULDBLOCK) ? WouldBlock : Failed;
    if (n > size)
        return Oversized;
    *length = int(n);
    return Received;
}

bool ReadinessWait::open(const Handle *sockets, int count)
{
    close();
    if (count < 0 || count > maxSockets) {
        errno = EINVAL;
        return false;
    }
    if (!openWakeUp(m_wakeFds))
        return false;
    for (int i = 0; i < count; ++i)
        m_sockets[i] = sockets[i];
    m_count = count;
    return true;
}

void ReadinessWait::close()
{
    closeWakeUp(m_wakeFds);
    m_sockets[0] = m_sockets[1] = InvalidHandle;
    m_count = 0;
}

ReadinessWait::Result ReadinessWait::wait(bool watchSockets, bool readable[maxSockets],
                                          int timeoutMs)
{
    readable[0] = readable[1] = false;
    // poll() skips negative descriptors: sockets not watched are left alone.
    pollfd fds[1 + maxSockets] = { { m_wakeFds[0], POLLIN, 0 } };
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
    if (fds[0].revents)
        return takeWakeUps(m_wakeFds[0]) ? Woken : Failed;
    for (int i = 0; i < m_count; ++i)
        readable[i] = fds[1 + i].revents != 0;
    return Readable;
}

bool ReadinessWait::wake() { return giveWakeUp(m_wakeFds[1]); }

std::string lastErrorText() { return std::strerror(errno); }

} // namespace SocketLayer
