// SPDX-License-Identifier: MIT
#ifndef REPLYSENDER_H
#define REPLYSENDER_H

#include "core/net/socketlayer.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <vector>

namespace Fleet {

struct SimDevice;

struct Outgoing
{
    QByteArray payload;
    sockaddr_in destination;
    // Bookkeeping for whoever counts the replies; the sender only carries it.
    int request = 0;
    int kind = -1; // a Misbehaviour::Kind, or -1 for a fleet device's reply
    bool multicast = false;
    const SimDevice *listedDevice = nullptr; // what a correct tool lists from it
};

// Sends datagrams at the times they are due, each once. A full send queue
// (EAGAIN, ENOBUFS) is waited out and counted, never a reason to drop.
class ReplySender : public QObject
{
    Q_OBJECT

public:
    explicit ReplySender(QObject *parent = nullptr);
    ~ReplySender() override;

    // Sends from localAddress; group datagrams leave through its interface.
    bool open(const in_addr &localAddress, QString *error);

    // Nanoseconds on the clock that schedule() reads.
    qint64 clock() const { return elapsed.nsecsElapsed(); }
    void schedule(qint64 due, const Outgoing &item);
    // One datagram, at once and outside the schedule: 0 when sent, or the
    // errno. A transient error (see isTransient()) means try again later.
    int sendNow(const QByteArray &payload, const sockaddr_in &destination);
    static bool isTransient(int error);

    int pending() const { return int(queue.size()); }
    quint64 retries() const { return retryCount; }
    quint64 failures() const { return failureCount; }
    quint64 rejections() const { return rejectionCount; }

signals:
    void sent(const Outgoing &item);
    void failed(const Outgoing &item, int error);
    // The destination's host answered a datagram with an ICMP error, such as
    // port unreachable when nothing listens there.
    void rejected(const sockaddr_in &destination, int error);

private:
    struct Entry
    {
        qint64 due;
        quint64 order;
        Outgoing item;
    };
    static bool later(const Entry &a, const Entry &b);

    void sendDue();
    void arm();
    int trySend(const QByteArray &payload, const sockaddr_in &destination);
    void takeErrorReports();

    SocketLayer::Handle handle = SocketLayer::InvalidHandle;
    QElapsedTimer elapsed;
    QTimer timer;
    std::vector<Entry> queue; // a min-heap on (due, order)
    quint64 nextOrder = 0;
    quint64 retryCount = 0;
    quint64 failureCount = 0;
    quint64 rejectionCount = 0;
};

} // namespace Fleet

#endif // REPLYSENDER_H
