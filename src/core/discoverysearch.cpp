// SPDX-License-Identifier: MIT
#include "discoverysearch.h"

#include "devicewarnings.h"
#include "discoveryprotocol.h"
#include "requestsocket.h"
#include "searchnotices.h"

#include <QTimer>
#include <QUdpSocket>

// Searches for devices through one interface, in timed cycles. open() readies the receiver and
// then the request socket, and comes before startCycle(), which clears the last results, sends
// requests spread over time and sets the timer for endCycle(). Each reply reaches take(), which
// feeds the device list, the senders kept beside it and the tally. found() and the notices read
// that state, which stands until the next cycle starts.
DiscoverySearch::DiscoverySearch(const InterfaceSelection::Entry &entry,
                                 const ReceiverLimits &limits, QObject *parent)
    : QObject(parent)
    , m_entry(entry)
    , m_receiver(new ReplyReceiver(limits))
    , m_socket(new QUdpSocket(this))
{
}

// The receiver was created without a parent, so it is deleted here; the socket is a child and goes
// with this object.
DiscoverySearch::~DiscoverySearch()
{
    // Stops and joins the receiving thread.
    delete m_receiver;
}

bool DiscoverySearch::open(QString *error)
{
    if (!m_receiver->open(m_entry.address, DiscoveryProtocol::replyPort, error)) {
        if (error->isEmpty())
            *error = QStringLiteral("Cannot receive replies on %1:%2 (see above)")
                         .arg(m_entry.address)
                         .arg(DiscoveryProtocol::replyPort);
        else
            *error = QStringLiteral("Cannot receive replies on %1:%2: %3")
                         .arg(m_entry.address)
                         .arg(DiscoveryProtocol::replyPort)
                         .arg(*error);
        return false;
    }
    connect(m_receiver, &ReplyReceiver::sendRecvData, this, &DiscoverySearch::take);
    return RequestSocket::rebind(m_socket, m_entry.address, error);
}

// Spreads the requests evenly from 0, with none at the very end, so the last still has time to be
// answered. Three requests over 3000 ms would go at 0, 1000 and 2000. A duration beyond cycleMs
// only adds listening time.
QVector<int> DiscoverySearch::requestTimes(int durationMs)
{
    const int span = qMin(durationMs, cycleMs);
    QVector<int> times;
    for (int i = 0; i < requestsPerCycle; ++i)
        times << i * span / requestsPerCycle;
    return times;
}

void DiscoverySearch::startCycle(int durationMs)
{
    m_list.clear();
    m_senders.clear();
    m_tally.clear();
    m_requestsSent = 0;
    // The receiver's counters run on from cycle to cycle; this snapshot is subtracted later to get
    // one cycle's figures.
    m_atCycleStart = m_receiver->counters();
    m_running = true;
    // Timers of a cycle that ended early still fire. The number they captured tells them when a
    // newer cycle has begun, and m_running when none has.
    const int cycle = ++m_cycle;
    const QVector<int> times = requestTimes(durationMs);
    sendRequest();
    for (int i = 1; i < times.size(); ++i) {
        QTimer::singleShot(times.at(i), this, [this, cycle] {
            if (cycle == m_cycle && m_running)
                sendRequest();
        });
    }
    QTimer::singleShot(durationMs, this, [this, cycle] {
        if (cycle == m_cycle && m_running)
            endCycle();
    });
}

// Does nothing unless a cycle is running, so cycleEnded() comes once for each cycle, after the
// waiting replies were delivered.
void DiscoverySearch::endCycle()
{
    if (!m_running)
        return;
    m_running = false;
    // What arrived during the cycle is counted in it, not left in the queue.
    m_receiver->deliverReceived();
    emit cycleEnded();
}

void DiscoverySearch::sendRequest()
{
    // The sequence number advances even when sending fails and isn't reset between cycles;
    // m_requestsSent counts successes only.
    ++m_seq;
    if (RequestSocket::send(m_socket, DiscoveryProtocol::requestDatagram(m_entry.hostId, m_seq)))
        ++m_requestsSent;
}

void DiscoverySearch::take(const QByteArray &datagram, const QString &sender)
{
    ReplyRefusal::Verdict refusal;
    const DeviceList::Outcome outcome = m_list.take(datagram, m_entry.hostId, &refusal);
    m_tally.count(outcome, refusal, sender);
    // Only a listed reply adds a sender: found() pairs records and senders by index, and one entry
    // too many would shift all that follow.
    if (outcome == DeviceList::Listed)
        m_senders << sender;
}

QList<FoundDevice> DiscoverySearch::found(QStringList *conflicts) const
{
    QList<FoundDevice> devices;
    devices.reserve(m_list.size());
    for (int i = 0; i < m_list.size(); ++i)
        devices << FoundDevice { m_list.records().at(i), m_entry.address, m_senders.at(i), {}, {} };
    // Runs even when the caller wants no conflicts, because it also writes the warnings into the
    // devices.
    const QStringList shared = DeviceWarnings::annotate(devices, m_entry.netmask);
    if (conflicts)
        *conflicts = shared;
    return devices;
}

QString DiscoverySearch::lostNotice() const
{
    const ReceiverCounters now = m_receiver->counters();
    ReceiverCounters cycle = now;
    cycle.received -= m_atCycleStart.received;
    cycle.oversized -= m_atCycleStart.oversized;
    cycle.kernelDrops -= m_atCycleStart.kernelDrops;
    cycle.pauses -= m_atCycleStart.pauses;
    return SearchNotices::lostReplies(cycle, m_receiver->receiveBufferSize(),
                                      m_receiver->limits().receiveBuffer);
}

QString DiscoverySearch::listFullNotice() const
{
    return m_list.counters().unlisted > 0 ? SearchNotices::listFull(m_list.limit()) : QString();
}

EmptySearch::Facts DiscoverySearch::emptySearchFacts() const
{
    return EmptySearch::measured(m_entry, m_requestsSent,
                                 m_receiver->counters().received - m_atCycleStart.received,
                                 m_tally);
}
