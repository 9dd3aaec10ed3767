// SPDX-License-Identifier: MIT
#ifndef DATAGRAMDELIVERY_H
#define DATAGRAMDELIVERY_H

#include "core/net/receivequeue.h"

#include <QByteArray>
#include <QObject>
#include <QString>

// Hands a receive queue's datagrams to the thread this object lives on (the
// GUI thread, or the command line's main thread), where datagram() reports
// each one in arrival order. A receiving thread tells it of new datagrams
// (announce()); it waits gatherMs for more, so a table that grows is not
// repainted for every single reply, then delivers in passes of at most
// deliverySliceMs, so a long burst never keeps the thread from input and
// painting for long.
class DatagramDelivery : public QObject
{
    Q_OBJECT

public:
    explicit DatagramDelivery(ReceiveQueue *queue, QObject *parent = nullptr);

    // Any thread: call when ReceiveQueue::push() returns true.
    void announce();
    // Reports at once every datagram queued and not yet reported, so that
    // the end of a search takes in what it was sent instead of leaving it
    // queued. What arrives meanwhile waits for the next pass. Returns how
    // many it reported.
    int deliverAll();
    // A sender as a datagram() reports it: sender in network byte order.
    static QString senderText(quint32 sender);

    // How long one pass may keep the thread busy.
    static constexpr int deliverySliceMs = 8;
    // How long the first datagram of a batch waits for others.
    static constexpr int gatherMs = 15;

signals:
    void datagram(QByteArray bytes, QString sender);
    // Delivery made room in a paused queue: the receiving thread must be
    // woken to read again.
    void readingResumes();
    // From announce(): a signal rather than a posted functor, so the event
    // is made inside Qt, whose own locking orders it, for race checkers too.
    void announced(QPrivateSignal);

private:
    void gather();
    void deliverPass();
    void report(const ReceivedDatagram &datagram);
    void release(int datagrams, qint64 bytes);

    ReceiveQueue *const m_queue;
    // The batch being delivered, and how far.
    QVector<ReceivedDatagram> m_delivering;
    int m_delivered = 0;
};

#endif // DATAGRAMDELIVERY_H
