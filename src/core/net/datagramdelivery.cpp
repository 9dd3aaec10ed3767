// SPDX-License-Identifier: MIT
#include "core/net/datagramdelivery.h"
#include "core/net/socketlayer.h"

#include <QElapsedTimer>
#include <QTimer>

#include <utility>

// Moves datagrams from a shared queue to the signal datagram() on this object's own thread. An
// announcement travels as a queued signal to gather(), whose timer starts deliverPass(); that pass
// reports until the queue is empty or its time is up. deliverAll() drains the same part-delivered
// batch at once, so both work on m_delivering and m_delivered. Datagrams are released in the queue
// only after they have been reported.
DatagramDelivery::DatagramDelivery(ReceiveQueue *queue, QObject *parent)
    : QObject(parent)
    , m_queue(queue)
{
    connect(this, &DatagramDelivery::announced, this, &DatagramDelivery::gather,
            Qt::QueuedConnection);
}

void DatagramDelivery::announce() { emit announced(QPrivateSignal()); }

void DatagramDelivery::gather()
{
    QTimer::singleShot(gatherMs, this, &DatagramDelivery::deliverPass);
}

void DatagramDelivery::release(int datagrams, qint64 bytes)
{
    if (m_queue->release(datagrams, bytes))
        emit readingResumes();
}

void DatagramDelivery::deliverPass()
{
    QElapsedTimer slice;
    slice.start();
    int releasedDatagrams = 0;
    qint64 releasedBytes = 0;
    for (;;) {
        if (m_delivered == m_delivering.size()) {
            m_delivered = 0;
            m_delivering = m_queue->takeForPass();
            if (m_delivering.isEmpty()) {
                release(releasedDatagrams, releasedBytes);
                return;
            }
        }
        while (m_delivered < m_delivering.size()) {
            // Moved into a local, with the index advanced, before report(): a slot that calls
            // deliverAll() directly then neither destroys the datagram in use nor reports it
            // twice. Each loop counts only what it took itself, so nothing is released twice.
            const ReceivedDatagram datagram = std::move(m_delivering[m_delivered++]);
            ++releasedDatagrams;
            releasedBytes += ReceiveQueue::cost(datagram.bytes);
            report(datagram);
            // Checked after a report, so a pass that finds a datagram delivers at least one.
            if (slice.elapsed() >= deliverySliceMs) {
                release(releasedDatagrams, releasedBytes);
                // Let input and painting in; the rest follows in arrival order.
                QMetaObject::invokeMethod(this, &DatagramDelivery::deliverPass,
                                          Qt::QueuedConnection);
                return;
            }
        }
    }
}

int DatagramDelivery::deliverAll()
{
    // What an interrupted pass left over is older, so new arrivals go behind it.
    m_delivering += m_queue->takeAll();
    // A pass already posted finds nothing left and stands down.
    int datagrams = 0;
    qint64 bytes = 0;
    while (m_delivered < m_delivering.size()) {
        const ReceivedDatagram datagram = std::move(m_delivering[m_delivered++]);
        ++datagrams;
        bytes += ReceiveQueue::cost(datagram.bytes);
        report(datagram);
    }
    m_delivering.clear();
    m_delivered = 0;
    release(datagrams, bytes);
    return datagrams;
}

QString DatagramDelivery::senderText(quint32 sender)
{
    in_addr address;
    address.s_addr = sender;
    char text[INET_ADDRSTRLEN];
    SocketLayer::formatIpv4(address, text, int(sizeof text));
    return QString::fromLatin1(text);
}

void DatagramDelivery::report(const ReceivedDatagram &received)
{
    emit datagram(received.bytes, senderText(received.sender));
}
