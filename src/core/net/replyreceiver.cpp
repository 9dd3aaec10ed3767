// SPDX-License-Identifier: MIT
#include "core/net/replyreceiver.h"
#include "core/discoverylog.h"
#include "core/net/refusaltrace.h"
#include "core/protocol/discoveryprotocol.h"
#include "core/net/socketlayer.h"
#include "core/net/replyreceiver_p.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

namespace {

// Logs "what: <the system's error text>", in the form perror() gives, and
// returns the system's text.
std::string warnSocketError(const char *what)
{
    std::string reason = SocketLayer::lastErrorText();
    qCWarning(lcReceiver, "%s: %s", what, reason.c_str());
    return reason;
}

} // namespace

QString ReplyReceiver::Private::setupError(const char *what, const QString &operatorText)
{
    return operatorText + QStringLiteral(": ")
        + QString::fromLocal8Bit(warnSocketError(what).c_str());
}

ReplyReceiver::Private::Private(ReplyReceiver *receiver, const ReceiverLimits &limits)
    : q(receiver)
    , queue(limits, DiscoveryProtocol::maxDatagramSize)
    , delivery(&queue)
{
    std::memset(&localAddr, 0, sizeof localAddr);
    std::memset(&senderAddr, 0, sizeof senderAddr);
}

ReplyReceiver::ReplyReceiver()
    : ReplyReceiver(ReceiverLimits())
{ }

ReplyReceiver::ReplyReceiver(const ReceiverLimits &limits)
    : QThread(nullptr)
    , d(std::make_unique<Private>(this, limits))
{
    connect(&d->delivery, &DatagramDelivery::datagram, this, &ReplyReceiver::sendRecvData);
    Private *insides = d.get();
    connect(&d->delivery, &DatagramDelivery::readingResumes, &d->delivery,
            [insides] { insides->wake(); });
}

ReplyReceiver::~ReplyReceiver()
{
    if (!d->initDone)
        return;
    requestInterruption();
    d->wake();
    wait();
    d->runReturned.load(std::memory_order_acquire);
    d->closeAll();
    SocketLayer::cleanup();
}

bool ReplyReceiver::isReceiving() const { return d->initDone; }

int ReplyReceiver::receiveBufferSize() const { return d->grantedBufferSize; }

const ReceiverLimits &ReplyReceiver::limits() const { return d->queue.limits(); }

void ReplyReceiver::Private::closeAll()
{
    readiness.close();
    SocketLayer::closeSocket(recvSock);
    SocketLayer::closeSocket(groupSock);
    recvSock = SocketLayer::InvalidHandle;
    groupSock = SocketLayer::InvalidHandle;
}

ReceiverCounters ReplyReceiver::counters() const
{
    ReceiverCounters result = d->queue.counters();
    result.kernelDrops = SocketLayer::droppedDatagrams(d->recvSock)
        + SocketLayer::droppedDatagrams(d->groupSock);
    result.dropsCounted = SocketLayer::countsDrops();
    return result;
}

// Creates a datagram socket bound to address:port. The unicast socket is
// ours alone, so that no other program, nor a second copy of this one, can
// take the replies meant for us; the group socket shares its port, as every
// member of a group must.
bool ReplyReceiver::Private::openSocket(SocketLayer::Handle *handle, const in_addr &address,
                                        quint16 port, bool exclusive, QString *error)
{
    *handle = SocketLayer::openUdp();
    if (*handle == SocketLayer::InvalidHandle) {
        *error = tr("Error in creating socket!");
        return false;
    }
    if (exclusive) {
        if (!SocketLayer::claimExclusiveUse(*handle)) {
            *error = setupError("Setting SO_EXCLUSIVEADDRUSE error",
                                tr("Cannot claim the reply port for this program alone"));
            return false;
        }
    } else if (!SocketLayer::setIntOption(*handle, SOL_SOCKET, SO_REUSEADDR, 1)) {
        *error = setupError("Setting SO_REUSEADDR error",
                            tr("Cannot share the reply port with the group's socket"));
        return false;
    }
    if (!SocketLayer::bindTo(*handle, address, port)) {
        *error = tr("Error in binding IP and port");
        return false;
    }
    return true;
}

bool ReplyReceiver::Private::configure(SocketLayer::Handle handle, QString *error)
{
    grantedBufferSize = SocketLayer::raiseReceiveBuffer(handle, queue.limits().receiveBuffer);
    if (grantedBufferSize <= 0) {
        *error = setupError("Setting SO_RCVBUF error",
                            tr("Cannot set the reply socket's receive buffer"));
        return false;
    }
    // Our own group datagrams are never replies. Under Windows this keeps
    // them from the receiving socket; elsewhere it only governs sending.
    if (!SocketLayer::setIntOption(handle, IPPROTO_IP, IP_MULTICAST_LOOP, 0)) {
        *error = setupError("Setting IP_MULTICAST_LOOP error:",
                            tr("Cannot keep this computer's own group datagrams out"));
        return false;
    }
    return true;
}

bool ReplyReceiver::Private::setUpSockets(const QString &localIp, const in_addr &group,
                                          quint16 port, QString *error)
{
    return openSocket(&recvSock, localAddr.sin_addr, port, true, error)
        && configure(recvSock, error) && setUpSystemSockets(localIp, group, port, error);
}

bool ReplyReceiver::Private::joinGroup(SocketLayer::Handle member, const QString &localIp,
                                       const in_addr &group, QString *error)
{
    if (SocketLayer::joinGroup(member, group, localAddr.sin_addr))
        return true;
    // Read before the line below can replace the system's error.
    *error = setupError(
        "add IP_ADD_MEMBERSHIP error:",
        tr("Cannot join the discovery group %1 on %2, so no group reply can arrive")
            .arg(QString::fromLatin1(DiscoveryProtocol::multicastGroup()), localIp));
    // This one line has always gone to standard output.
    std::fputs("setsockopt IP_ADD_MEMBERSHIP error!!!\n", stdout);
    std::fflush(stdout);
    return false;
}

bool ReplyReceiver::Private::watch(const SocketLayer::Handle *sockets, int count, QString *error)
{
    if (readiness.open(sockets, count))
        return true;
    *error = setupError("Creating the receiver's wake-up event error",
                        tr("Cannot create the receiving thread's wake-up event"));
    return false;
}

bool ReplyReceiver::open(const QString &localIp, int port, QString *error)
{
    error->clear();
    if (!SocketLayer::startup()) {
        *error = tr("Socket environment initialization failed!");
        return false;
    }

    in_addr group;
    SocketLayer::parseIpv4(DiscoveryProtocol::multicastGroup(), &group);
    d->localAddr.sin_family = AF_INET;
    d->localAddr.sin_port = htons(quint16(port));
    bool ok = false;
    // An address that does not parse cannot be bound: reported as a bind failure.
    if (!SocketLayer::parseIpv4(localIp.toLatin1().constData(), &d->localAddr.sin_addr))
        *error = tr("Error in binding IP and port");
    else
        ok = d->setUpSockets(localIp, group, quint16(port), error);

    if (!ok) {
        d->closeAll();
        SocketLayer::cleanup();
        return false;
    }
    start(QThread::InheritPriority);
    d->initDone = true;
    return true;
}

// Wakes the receiving thread: to stop, or to read again after a pause.
void ReplyReceiver::Private::wake()
{
    if (!readiness.wake())
        warnSocketError("Waking the receiver error");
}

void ReplyReceiver::Private::drain(SocketLayer::Handle handle)
{
    ReceiveQueue::Batch batch = queue.startBatch();
    // Bounded so that one busy socket cannot starve the other or the wake-up.
    for (int i = 0; i < 256 && batch.hasRoom(); ++i) {
        int length = 0;
        const SocketLayer::ReceiveResult result = SocketLayer::receive(
            handle, recvBuf, int(sizeof recvBuf), &length, &senderAddr);
        if (result == SocketLayer::WouldBlock)
            break;
        if (result == SocketLayer::Oversized)
            batch.skipOversized();
        if (result != SocketLayer::Received)
            continue;
        const quint32 sender = senderAddr.sin_addr.s_addr;
        const QByteArray bytes = QByteArray::fromRawData(recvBuf, length);
        ReplyRefusal::Verdict verdict;
        if (ReplyRefusal::screen(DiscoveryProtocol::datagramText(bytes), batch.hostId(),
                                 &verdict)) {
            batch.add(QByteArray(recvBuf, length), sender);
            continue;
        }
        batch.refuse(verdict, sender);
        if (lcIntake().isDebugEnabled())
            RefusalTrace::trace(verdict, length, DatagramDelivery::senderText(sender));
    }
    if (queue.push(std::move(batch)))
        delivery.announce();
}

int ReplyReceiver::deliverReceived() { return d->delivery.deliverAll(); }

void ReplyReceiver::setHostId(const QString &hostId) { d->queue.setHostId(hostId.toUtf8()); }

ReplyRefusal::Tally ReplyReceiver::takeScreened() { return d->queue.takeScreened(); }

void ReplyReceiver::run()
{
    bool readable[SocketLayer::ReadinessWait::maxSockets];
    bool failedBefore = false;
    while (!isInterruptionRequested()) {
        const bool reading = !d->queue.isPaused();
        // While the queue is full the sockets are left alone, and the system
        // drops what overflows them.
        const auto result = d->readiness.wait(reading, readable);
        if (result == SocketLayer::ReadinessWait::Failed) {
            if (!std::exchange(failedBefore, true))
                warnSocketError("Waiting for replies error");
            // A lasting fault would fail every wait at once: wait a little
            // for a wake-up before the next try instead of spinning.
            d->readiness.wait(false, readable, 100);
            continue;
        }
        // After a wake-up the flags above are read again first.
        if (result != SocketLayer::ReadinessWait::Readable)
            continue;
        for (int i = 0; i < d->readiness.count(); ++i) {
            if (readable[i])
                d->drain(d->readiness.socket(i));
        }
    }
    d->runReturned.store(true, std::memory_order_release);
}
