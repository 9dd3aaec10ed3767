// SPDX-License-Identifier: MIT
#include "replysender.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <linux/errqueue.h>
#include <sys/socket.h>

namespace Fleet {

namespace {

// Datagrams sent per wake-up before the event loop gets a turn.
constexpr int burstLimit = 2048;
constexpr int sendBufferSize = 4 * 1024 * 1024;

} // namespace

ReplySender::ReplySender(QObject *parent)
    : QObject(parent)
{
    elapsed.start();
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    connect(&timer, &QTimer::timeout, this, &ReplySender::sendDue);
}

ReplySender::~ReplySender() { SocketLayer::closeSocket(handle); }

bool ReplySender::open(const in_addr &localAddress, QString *error)
{
    handle = SocketLayer::openUdp();
    const auto fail = [&](const char *step) {
        *error = QStringLiteral("%1: %2").arg(QLatin1String(step),
                                              QString::fromLocal8Bit(std::strerror(errno)));
        SocketLayer::closeSocket(handle);
        handle = SocketLayer::InvalidHandle;
        return false;
    };
    if (handle == SocketLayer::InvalidHandle)
        return fail("socket");
    if (!SocketLayer::bindTo(handle, localAddress, 0))
        return fail("bind to the address given");
    if (setsockopt(handle, IPPROTO_IP, IP_MULTICAST_IF, &localAddress, sizeof localAddress) != 0)
        return fail("IP_MULTICAST_IF");
    // One hop, and no copies for ourselves: group replies are for the link.
    if (!SocketLayer::setIntOption(handle, IPPROTO_IP, IP_MULTICAST_TTL, 1)
        || !SocketLayer::setIntOption(handle, IPPROTO_IP, IP_MULTICAST_LOOP, 0))
        return fail("multicast options");
#ifdef SO_SNDBUFFORCE
    if (!SocketLayer::setIntOption(handle, SOL_SOCKET, SO_SNDBUFFORCE, sendBufferSize))
#endif
        SocketLayer::setIntOption(handle, SOL_SOCKET, SO_SNDBUF, sendBufferSize);
    // Without it Linux reports a datagram dropped by a full device queue as
    // sent (ENOBUFS is swallowed), and we could not resend it.
    if (!SocketLayer::setIntOption(handle, IPPROTO_IP, IP_RECVERR, 1))
        return fail("IP_RECVERR");
    if (!SocketLayer::setBlocking(handle, false))
        return fail("non-blocking mode");
    return true;
}

int ReplySender::trySend(const QByteArray &payload, const sockaddr_in &destination)
{
    const ssize_t n = ::sendto(handle, payload.constData(), size_t(payload.size()), 0,
                               reinterpret_cast<const sockaddr *>(&destination),
                               sizeof destination);
    return n < 0 ? errno : 0;
}

int ReplySender::sendNow(const QByteArray &payload, const sockaddr_in &destination)
{
    int error;
    do {
        error = trySend(payload, destination);
    } while (error == EINTR);
    if (error && !isTransient(error)) {
        // Possibly not this datagram's fault: with IP_RECVERR a send also
        // reports an ICMP error that an earlier one drew, and clears it.
        takeErrorReports();
        error = trySend(payload, destination);
    }
    return error;
}

bool ReplySender::isTransient(int error)
{
    return error == EAGAIN || error == EWOULDBLOCK || error == ENOBUFS || error == EINTR;
}

void ReplySender::takeErrorReports()
{
    for (;;) {
        sockaddr_in destination;
        char control[512];
        char data[1];
        iovec io { data, sizeof data };
        msghdr message;
        std::memset(&message, 0, sizeof message);
        message.msg_name = &destination;
        message.msg_namelen = sizeof destination;
        message.msg_iov = &io;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        if (recvmsg(handle, &message, MSG_ERRQUEUE | MSG_DONTWAIT) < 0)
            return;
        for (cmsghdr *header = CMSG_FIRSTHDR(&message); header;
             header = CMSG_NXTHDR(&message, header)) {
            if (header->cmsg_level != IPPROTO_IP || header->cmsg_type != IP_RECVERR)
                continue;
            const auto *report = reinterpret_cast<const sock_extended_err *>(CMSG_DATA(header));
            if (report->ee_origin == SO_EE_ORIGIN_ICMP) {
                ++rejectionCount;
                emit rejected(destination, int(report->ee_errno));
            }
        }
    }
}

bool ReplySender::later(const Entry &a, const Entry &b)
{
    return a.due != b.due ? a.due > b.due : a.order > b.order;
}

void ReplySender::schedule(qint64 due, const Outgoing &item)
{
    queue.push_back(Entry { due, nextOrder++, item });
    std::push_heap(queue.begin(), queue.end(), later);
    // Only a new earliest entry moves the wake-up.
    if (queue.front().order == nextOrder - 1 || !timer.isActive())
        arm();
}

void ReplySender::arm()
{
    if (queue.empty()) {
        timer.stop();
        return;
    }
    const qint64 wait = queue.front().due - clock();
    // Round up: waking early would only mean waking twice.
    timer.start(wait <= 0 ? 0 : int((wait + 999999) / 1000000));
}

void ReplySender::sendDue()
{
    const qint64 now = clock();
    int burst = 0;
    while (!queue.empty() && queue.front().due <= now) {
        if (burst == burstLimit) {
            timer.start(0);
            return;
        }
        const Outgoing &head = queue.front().item;
        const int error = sendNow(head.payload, head.destination);
        if (isTransient(error)) {
            ++retryCount;
            timer.start(1);
            return;
        }
        std::pop_heap(queue.begin(), queue.end(), later);
        const Outgoing item = std::move(queue.back().item);
        queue.pop_back();
        ++burst;
        if (error) {
            ++failureCount;
            emit failed(item, error);
        } else {
            emit sent(item);
        }
    }
    arm();
}

} // namespace Fleet
