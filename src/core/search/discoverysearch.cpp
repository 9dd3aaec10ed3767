// SPDX-License-Identifier: MIT
#include "core/search/discoverysearch.h"

#include "core/output/deviceoutput.h"
#include "core/list/devicewarnings.h"
#include "core/discoverylog.h"
#include "core/net/refusaltrace.h"
#include "core/protocol/discoveryprotocol.h"
#include "core/net/requestsocket.h"
#include "core/search/searchnotices.h"
#include "core/output/outsidetext.h"

#include <QTimer>
#include <QUdpSocket>

// Searches from one local address: requests leave by one socket, and replies come through a
// ReplyReceiver into a DeviceList. open() readies both sides, then startCycle() resets the
// figures, sends the first request and sets timers for the others and for the end. Replies reach
// take() by signal unless routeDatagramsTo() named another handler; take() lists and counts them
// and emits what changed. endCycle() collects what is still waiting before it emits cycleEnded(),
// so the figures read then are complete.
DiscoverySearch::DiscoverySearch(const InterfaceSelection::Entry &entry,
                                 const ReceiverLimits &limits, QObject *parent)
    : QObject(parent)
    , m_entry(entry)
    , m_limits(limits)
    , m_requestSocket(new QUdpSocket(this))
{ }

DiscoverySearch::~DiscoverySearch()
{
    // Stops and joins the receiving thread.
    delete m_receiver;
}

bool DiscoverySearch::openReceiver(QString *error)
{
    // The old receiver lets go of port 8003 before the new one binds it.
    delete m_receiver;
    m_receiver = new ReplyReceiver(m_limits);
    // Set before the receiver opens, so that it has the host id from the first datagram on.
    m_receiver->setHostId(m_entry.hostId);
    if (m_route)
        connect(m_receiver, &ReplyReceiver::sendRecvData, m_routeContext, m_route);
    else
        connect(m_receiver, &ReplyReceiver::sendRecvData, this, &DiscoverySearch::take);
    const bool opened = m_receiver->open(m_entry.address, DiscoveryProtocol::replyPort, error);
    qCDebug(lcSearch, "receiver on %s:%d %s", qUtf8Printable(m_entry.address),
            DiscoveryProtocol::replyPort, opened ? "opened" : "could not be opened");
    return opened;
}

// The new host id holds at once, for the receiver and for the next request. A new address takes
// effect only when the sockets are opened again.
void DiscoverySearch::setEntry(const InterfaceSelection::Entry &entry)
{
    m_entry = entry;
    if (m_receiver)
        m_receiver->setHostId(m_entry.hostId);
}

// Only stores the handler; the connection is made in openReceiver(), so this has to be called
// before it, and a receiver already open keeps its old route.
void DiscoverySearch::routeDatagramsTo(QObject *context, DatagramHandler handler)
{
    Q_ASSERT(context && handler);
    m_routeContext = context;
    m_route = std::move(handler);
}

bool DiscoverySearch::openRequestSocket(QString *error)
{
    const bool bound = RequestSocket::rebind(m_requestSocket, m_entry.address, error);
    m_requestBound = bound;
    qCDebug(lcSearch, "request socket on %s:%d %s", qUtf8Printable(m_entry.address),
            DiscoveryProtocol::requestPort, bound ? "bound" : "could not be bound");
    return bound;
}

// Opens the receiver first, so nothing is bound for sending when replies could not be heard. error
// must point to a string, as the reason is read back from it. If only the request socket fails,
// the receiver stays open: canHear() may hold while isOpen() does not.
bool DiscoverySearch::open(QString *error)
{
    if (!openReceiver(error)) {
        *error = receiverFailure(*error);
        return false;
    }
    return openRequestSocket(error);
}

bool DiscoverySearch::canHear() const { return m_receiver && m_receiver->isReceiving(); }

bool DiscoverySearch::isOpen() const { return m_requestBound && canHear(); }

QString DiscoverySearch::receiverFailure(const QString &reason) const
{
    const QString where =
        QStringLiteral("%1:%2").arg(m_entry.address).arg(DiscoveryProtocol::replyPort);
    return tr("Cannot receive replies on %1: %2").arg(where, reason);
}

// The given list takes over the limit of the one used so far, but not its devices.
void DiscoverySearch::listInto(DeviceList *list)
{
    list->setLimit(m_list->limit());
    m_list = list;
}

// Spreads the requests evenly from 0, with none at the very end, where no time would be left for
// answers. Three requests over 3000 ms would go at 0, 1000 and 2000. A cycle longer than cycleMs
// sends them all within its first cycleMs.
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
    // A kept list goes on from cycle to cycle, so only the record of who answered starts anew;
    // clearList() resets both.
    if (m_keepsList) {
        m_answered = QList<FoundDevice>();
        m_answeredIds = QSet<DeviceIdentity>();
    } else {
        clearList();
    }
    // What was refused before this cycle is no part of it.
    if (m_receiver)
        m_receiver->takeScreened();
    m_tally.clear();
    m_requestsSent = 0;
    // The receiver's counters run on across cycles; cycleCounters() subtracts this snapshot.
    m_atCycleStart = m_receiver ? m_receiver->counters() : ReceiverCounters();
    m_running = true;
    // Each timer remembers its cycle's number. If a new cycle starts before the old one ends, the
    // old timers find another number and do nothing, and the old cycle emits no cycleEnded().
    const int cycle = ++m_cycle;
    const QVector<int> times = requestTimes(durationMs);
    qCDebug(lcSearch, "cycle %d on %s starts, %d ms", cycle, qUtf8Printable(m_entry.address),
            durationMs);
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

// May also be called before the time is up; the timer set for the end then finds m_running false
// and does nothing.
void DiscoverySearch::endCycle()
{
    if (!m_running)
        return;
    m_running = false;
    // What arrived during the cycle is counted in it, not left in the queue.
    if (m_receiver)
        m_receiver->deliverReceived();
    countScreened();
    qCDebug(lcSearch, "cycle %d on %s ends: %d listed, %d requests sent", m_cycle,
            qUtf8Printable(m_entry.address), m_list->size(), m_requestsSent);
    emit cycleEnded();
}

// The number goes up with each request built, including one that then fails to be sent;
// m_requestsSent counts only those that went out.
QByteArray DiscoverySearch::buildRequest()
{
    return DiscoveryProtocol::requestText(m_entry.hostId, ++m_seq);
}

void DiscoverySearch::sendRequest()
{
    const bool sent = RequestSocket::send(m_requestSocket, buildRequest().toBase64());
    if (sent)
        ++m_requestsSent;
    qCDebug(lcSearch, "request %d from %s %s", m_seq, qUtf8Printable(m_entry.address),
            sent ? "sent" : "not sent");
}

DeviceList::Outcome DiscoverySearch::take(const QByteArray &datagram, const QString &sender)
{
    ReplyRefusal::Verdict refusal;
    DEVICEINFO answer;
    const DeviceList::Outcome outcome = m_list->take(datagram, m_entry.hostId, sender, &refusal,
                                                     &answer);
    // With a kept list, a device known from an earlier cycle comes back as a duplicate, so both
    // outcomes mean it answered. The set of identities keeps a device that replies to several
    // requests from being added twice.
    if (m_keepsList && (outcome == DeviceList::Listed || outcome == DeviceList::Duplicate)) {
        // The text is the list's to keep; who answered needs the fields alone.
        answer.deviceJson = QByteArray();
        if (!m_answeredIds.contains(DeviceIdentity { answer })) {
            m_answeredIds.insert(DeviceIdentity { answer });
            m_answered << FoundDevice { answer, m_entry.address, sender, {}, {}, {}, {} };
        }
    }
    m_tally.count(outcome, refusal, sender);
    // Asked first, so that the sender is not escaped for each datagram when nobody reads the
    // trace.
    if (lcIntake().isDebugEnabled())
        traceIntake(outcome, refusal, datagram.size(), sender);
    if (outcome == DeviceList::Listed) {
        // A newly listed device is the last in the list, hence the index.
        emit deviceListed(m_list->size() - 1);
    } else if (outcome == DeviceList::Unlisted && m_list->counters().unlisted == 1) {
        // Told at the first device left out only, when the counter has just become 1.
        emit listFull();
    }
    return outcome;
}

// takeScreened() hands over what the receiver refused by itself since the last call, so adding it
// here at each reading counts nothing twice.
void DiscoverySearch::countScreened() const
{
    if (m_receiver)
        m_tally.count(m_receiver->takeScreened());
}

const IntakeTally &DiscoverySearch::tally() const
{
    countScreened();
    return m_tally;
}

void DiscoverySearch::traceIntake(DeviceList::Outcome outcome, const ReplyRefusal::Verdict &refusal,
                                  int bytes, const QString &sender) const
{
    // The sender is the socket's, the host id the network's: shown, never obeyed.
    const QByteArray from = OutsideText::escaped(sender).toUtf8();
    switch (outcome) {
    case DeviceList::Listed:
        qCDebug(lcIntake, "listed %d bytes from %s", bytes, from.constData());
        break;
    case DeviceList::Duplicate:
        qCDebug(lcIntake, "duplicate of a listed device, %d bytes from %s", bytes,
                from.constData());
        break;
    case DeviceList::Unlisted:
        qCDebug(lcIntake, "left out, the list is full: %d bytes from %s", bytes, from.constData());
        break;
    case DeviceList::Refused:
        RefusalTrace::trace(refusal, bytes, sender);
        break;
    }
}

void DiscoverySearch::clearList()
{
    m_list->clear();
    m_answered = QList<FoundDevice>();
    m_answeredIds = QSet<DeviceIdentity>();
}

void DiscoverySearch::moveOnto(int index, int into)
{
    if (index == into)
        return;
    m_list->moveOnto(index, into);
}

// Pairs each record with its sender by index, then has the warnings worked out over the whole
// list. conflicts may be null when the caller does not want them.
QList<FoundDevice> DiscoverySearch::found(QStringList *conflicts) const
{
    QList<FoundDevice> devices;
    devices.reserve(m_list->size());
    for (int i = 0; i < m_list->size(); ++i)
        devices << FoundDevice {
            m_list->records().at(i), m_entry.address, m_list->sender(i), {}, {}, {}, {}
        };
    const QStringList shared = DeviceWarnings::annotate(devices, m_entry.netmask);
    if (conflicts)
        *conflicts = shared;
    return devices;
}

ReceiverCounters DiscoverySearch::cycleCounters() const
{
    if (!m_receiver)
        return ReceiverCounters();
    // What was counted since the cycle began: 5 kernel drops at its start and 7 now make 2.
    // dropsCounted is a flag and is passed on as it is.
    ReceiverCounters cycle = m_receiver->counters();
    cycle.received -= m_atCycleStart.received;
    cycle.screened -= m_atCycleStart.screened;
    cycle.oversized -= m_atCycleStart.oversized;
    cycle.kernelDrops -= m_atCycleStart.kernelDrops;
    cycle.pauses -= m_atCycleStart.pauses;
    return cycle;
}

QString DiscoverySearch::lostNotice() const
{
    if (!m_receiver)
        return QString();
    return SearchNotices::lostReplies(cycleCounters(), m_receiver->receiveBufferSize(),
                                      m_receiver->limits().receiveBuffer);
}

QString DiscoverySearch::listFullNotice() const
{
    return m_list->counters().unlisted > 0 ? SearchNotices::listFull(m_list->limit()) : QString();
}

EmptySearch::Facts DiscoverySearch::emptySearchFacts() const
{
    return EmptySearch::measured(m_entry, m_requestsSent, cycleCounters().received, tally());
}
