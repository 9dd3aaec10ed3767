// SPDX-License-Identifier: MIT
#ifndef DATAGRAMS_H
#define DATAGRAMS_H

#include "netnslab.h"
#include "core/net/replyreceiver.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QThread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstring>

// Sends one datagram from a lab socket; through viaInterface's link when
// given, for group destinations.
inline bool sendTo(int fd, const QByteArray &payload, const char *address, quint16 port,
                   const char *viaInterface = nullptr)
{
    if (viaInterface) {
        in_addr iface;
        ::inet_pton(AF_INET, viaInterface, &iface);
        ::setsockopt(fd, IPPROTO_IP, IP_MULTICAST_IF, &iface, sizeof iface);
    }
    const sockaddr_in to = NetnsLab::socketAddress(address, port);
    return ::sendto(fd, payload.constData(), size_t(payload.size()), 0,
                    reinterpret_cast<const sockaddr *>(&to), sizeof to)
        == payload.size();
}

// The payload overflowReceiver() sends as datagram i: its number, padded;
// with a host id, the number follows the id in Base64, so that a receiver
// screening for that id queues it (it is still no reply).
inline QByteArray numberedPayload(int i, const QByteArray &hostId = QByteArray())
{
    const QByteArray number = QByteArray::number(i);
    return (hostId.isEmpty() ? number : (hostId + ' ' + number).toBase64()).leftJustified(100, '.');
}

// Overflows a receiver whose queue nobody empties (the caller processes no
// events): first fills its queue one datagram at a time, so none is lost to
// a slow start, then sends a burst it must leave to the system. Returns how
// many datagrams were sent, or -1 when the queue did not fill.
inline int overflowReceiver(const ReplyReceiver &receiver, int fd, const char *address, int burst,
                            const QByteArray &hostId = QByteArray())
{
    const int queue = receiver.limits().maxDatagrams;
    int sent = 0;
    for (; sent < queue; ++sent) {
        if (!sendTo(fd, numberedPayload(sent, hostId), address, 8003))
            return -1;
        QElapsedTimer waited;
        waited.start();
        while (receiver.counters().received == quint64(sent) && waited.elapsed() < 5000)
            QThread::msleep(1);
    }
    if (receiver.counters().received != quint64(queue))
        return -1;
    for (int i = 0; i < burst; ++i, ++sent) {
        if (!sendTo(fd, numberedPayload(sent, hostId), address, 8003))
            return -1;
    }
    QThread::msleep(200);
    return sent;
}

#endif // DATAGRAMS_H
