// SPDX-License-Identifier: MIT
#ifndef FLOODER_H
#define FLOODER_H

#include "core/net/socketlayer.h"

#include <QByteArray>
#include <QObject>
#include <QTimer>
#include <QVector>

#include <functional>

namespace Fleet {

class ReplySender;

// Sends datagrams back to back, as fast as the sender's socket takes them,
// until a number of them is out or a time limit has passed. Works in short
// slices, so the event loop still runs the fleet's own replies, its exit
// timer and its stop signal in between.
class Flooder : public QObject
{
    Q_OBJECT

public:
    // Datagram number index of the flood.
    using Source = std::function<QByteArray(quint64 index)>;

    explicit Flooder(ReplySender *sender, QObject *parent = nullptr);

    // Datagram i goes to destinations[i % size]. count 0: no limit but the
    // time; the time limit always holds.
    void start(Source source, const QVector<sockaddr_in> &destinations, quint64 count,
               qint64 durationNs);
    void stop();
    bool isRunning() const { return running; }

    quint64 sent() const { return sentCount; }
    quint64 failed() const { return failureCount; }
    // Times the socket was full and the flood waited for it.
    quint64 waits() const { return waitCount; }
    // From the start to the last datagram sent.
    double seconds() const;
    double rate() const;

signals:
    void finished();

private:
    void sendSlice();
    void end();

    ReplySender *sender;
    Source source;
    QVector<sockaddr_in> destinations;
    QTimer timer;
    quint64 limit = 0;
    qint64 startNs = 0;
    qint64 deadlineNs = 0;
    qint64 lastSentNs = 0;
    quint64 next = 0;
    quint64 sentCount = 0;
    quint64 failureCount = 0;
    quint64 waitCount = 0;
    bool running = false;
};

} // namespace Fleet

#endif // FLOODER_H
