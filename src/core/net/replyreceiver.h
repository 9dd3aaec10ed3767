// SPDX-License-Identifier: MIT
#ifndef REPLYRECEIVER_H
#define REPLYRECEIVER_H

#include "core/net/receiverlimits.h"
#include "core/protocol/replyrefusal.h"

#include <QByteArray>
#include <QString>
#include <QThread>

#include <memory>

// The receiver of one search: takes every datagram that reaches port 8003
// on the chosen address, sent to the discovery group or straight to us, and
// hands it to the thread the object lives on (the GUI thread, or the command
// line's main thread), where sendRecvData() reports each one in arrival
// order. Deleting it stops and joins the thread.
//
// The receiving thread drains the sockets into a bounded queue
// (ReceiveQueue), so a burst of replies waits in memory rather than
// overflowing the socket; it queues only what may answer our host id. A DatagramDelivery living on this object's thread
// hands the queue over in batches and slices of limited time. This class has
// no slots: a thread object lives on the thread that made it, so its slots
// would run there, not on the thread it stands for.
class ReplyReceiver : public QThread
{
    Q_OBJECT

public:
    ReplyReceiver();
    explicit ReplyReceiver(const ReceiverLimits &limits);
    ~ReplyReceiver() override;

    // Opens and binds the sockets on localIp:port, joins the group and starts
    // the thread. On failure no thread is started, false is returned and
    // *error says why, in words for the operator.
    bool open(const QString &localIp, int port, QString *error);

    bool isReceiving() const;
    // The receive buffer the system granted, in bytes (0 before set-up).
    int receiveBufferSize() const;
    const ReceiverLimits &limits() const;
    // Safe to call from any thread.
    ReceiverCounters counters() const;

    // The host id replies must echo: what cannot answer it is refused from
    // its bytes as it is read (ReplyRefusal::screen()), counted and never
    // queued, so a flood of other computers' replies cannot fill the queue
    // and stop the reading. Any thread; holds for datagrams read from now on.
    void setHostId(const QString &hostId);
    // What was refused so, since the last call; on the object's thread.
    ReplyRefusal::Tally takeScreened();

    // Reports at once, on the thread the object lives on, every datagram
    // received so far and not yet reported (DatagramDelivery::deliverAll()).
    // Returns how many it reported.
    int deliverReceived();

signals:
    void sendRecvData(const QByteArray &ByteArray, const QString &recvIp);

protected:
    void run() override;

private:
    // The sockets, the queue and what the system needs of them, kept out of
    // this header so that no system socket header reaches its users.
    struct Private;
    const std::unique_ptr<Private> d;
};

#endif // REPLYRECEIVER_H
