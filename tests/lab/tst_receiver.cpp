// SPDX-License-Identifier: MIT
#include "lab/datagrams.h"
#include "lab/labtest.h"
#include "lab/netnslab.h"
#include "core/net/datagramdelivery.h"
#include "core/net/replyreceiver.h"
#include "replyfactory.h"

#include <QElapsedTimer>
#include <QtTest>

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <utility>

// Opens receiver on address, port 8003; a failure's reason goes to the log.
static bool opened(ReplyReceiver &receiver, const char *address)
{
    QString error;
    if (receiver.open(QString::fromLatin1(address), 8003, &error))
        return true;
    qWarning("cannot open the receiver on %s: %s", address, qPrintable(error));
    return false;
}

// Collects what a receiver reports, payloads and senders, in the order
// sendRecvData() tells them on the thread the receiver lives on.
class Collector : public QObject
{
    Q_OBJECT
public:
    explicit Collector(ReplyReceiver *receiver)
    {
        connect(receiver, &ReplyReceiver::sendRecvData, this, &Collector::collect,
                Qt::QueuedConnection);
    }
    QByteArrayList payloads;
    QStringList senders;
    int count() const { return payloads.size(); }
    QByteArrayList sorted() const
    {
        QByteArrayList out = payloads;
        std::sort(out.begin(), out.end());
        return out;
    }
private slots:
    void collect(const QByteArray &payload, const QString &sender)
    {
        payloads << payload;
        senders << sender;
    }
};

class TestReceiver : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void receivesUnicastAndGroup();
    void staysOnItsInterface();
    void setupFailures_data();
    void setupFailures();
    void stopsPromptlyAndFreesThePort();
    void ownsItsPort_data();
    void ownsItsPort();
    void fullQueueStopsReadingAndCountsEveryLoss();
    void whatCannotBeOursNeverFillsTheQueue_data();
    void whatCannotBeOursNeverFillsTheQueue();
    void endOfSearchTakesInWhatIsQueued();

private:
    std::unique_ptr<NetnsLab> m_lab;
    int m_device = -1;
    int m_otherDevice = -1;
};

void TestReceiver::initTestCase()
{
    ENTER_LAB(m_lab);
    m_device = m_lab->deviceSocket(NetnsLab::deviceAddress, 0);
    m_otherDevice = m_lab->deviceSocket(NetnsLab::otherDeviceAddress, 0);
    QVERIFY(m_device >= 0 && m_otherDevice >= 0);
}

void TestReceiver::cleanupTestCase()
{
    if (m_device >= 0)
        ::close(m_device);
    if (m_otherDevice >= 0)
        ::close(m_otherDevice);
    m_lab.reset();
}

void TestReceiver::receivesUnicastAndGroup()
{
    ReplyReceiver receiver;
    QVERIFY(opened(receiver, NetnsLab::toolAddress));
    QVERIFY(receiver.receiveBufferSize() >= ReceiverLimits().receiveBuffer);
    Collector spy(&receiver);

    const QByteArray full(4096, 'f');
    QVERIFY(sendTo(m_device, "to-us", NetnsLab::toolAddress, 8003));
    QVERIFY(sendTo(m_device, "to-group", "239.255.255.250", 8003, NetnsLab::deviceAddress));
    QVERIFY(sendTo(m_device, QByteArray(), NetnsLab::toolAddress, 8003));
    QVERIFY(sendTo(m_device, QByteArray(5000, 'x'), NetnsLab::toolAddress, 8003));
    QVERIFY(
        sendTo(m_device, QByteArray(4097, 'y'), "239.255.255.250", 8003, NetnsLab::deviceAddress));
    QVERIFY(sendTo(m_device, full, NetnsLab::toolAddress, 8003));
    QVERIFY(sendTo(m_device, "last", NetnsLab::toolAddress, 8003));

    QTRY_VERIFY_WITH_TIMEOUT(spy.payloads.contains("last"), 5000);
    QTRY_COMPARE_WITH_TIMEOUT(spy.count(), 5, 2000);
    QByteArrayList got = spy.sorted();
    QByteArrayList expected { "to-us", "to-group", QByteArray(), full, "last" };
    std::sort(expected.begin(), expected.end());
    // Oversized datagrams are skipped whole, never cut to size.
    QCOMPARE(got, expected);
    for (const QString &sender : std::as_const(spy.senders))
        QCOMPARE(sender, QString::fromLatin1(NetnsLab::deviceAddress));
}

void TestReceiver::staysOnItsInterface()
{
    // A second receiver on the other link, as another copy of the tool would
    // have: each must get only what arrives on its own interface.
    ReplyReceiver here;
    ReplyReceiver there;
    QVERIFY(opened(here, NetnsLab::toolAddress));
    QVERIFY(opened(there, NetnsLab::otherToolAddress));
    Collector hereSpy(&here);
    Collector thereSpy(&there);

    QVERIFY(sendTo(m_otherDevice, "group-there", "239.255.255.250", 8003,
                   NetnsLab::otherDeviceAddress));
    QVERIFY(sendTo(m_otherDevice, "unicast-there", NetnsLab::otherToolAddress, 8003));
    QVERIFY(sendTo(m_device, "group-here", "239.255.255.250", 8003, NetnsLab::deviceAddress));
    QVERIFY(sendTo(m_device, "unicast-here", NetnsLab::toolAddress, 8003));

    QTRY_COMPARE_WITH_TIMEOUT(hereSpy.count(), 2, 5000);
    QTRY_COMPARE_WITH_TIMEOUT(thereSpy.count(), 2, 5000);
    QTest::qWait(200);
    QCOMPARE(hereSpy.sorted(), QByteArrayList({ "group-here", "unicast-here" }));
    QCOMPARE(thereSpy.sorted(), QByteArrayList({ "group-there", "unicast-there" }));
}

void TestReceiver::setupFailures_data()
{
    QTest::addColumn<QString>("address");
    QTest::newRow("empty address") << QString();
    QTest::newRow("not an address") << "10.77.0";
    QTest::newRow("address of no interface here") << "10.77.9.9";
    QTest::newRow("address of the other side") << QString::fromLatin1(NetnsLab::deviceAddress);
}

void TestReceiver::setupFailures()
{
    QFETCH(QString, address);
    auto receiver = std::make_unique<ReplyReceiver>();
    QString error;
    QVERIFY(!receiver->open(address, 8003, &error));
    QCOMPARE(error, QStringLiteral("Error in binding IP and port"));
    QVERIFY(!receiver->isReceiving());
    QVERIFY(!receiver->isRunning());
    QElapsedTimer timer;
    timer.start();
    receiver.reset();
    QVERIFY(timer.elapsed() < 1000);
}

void TestReceiver::stopsPromptlyAndFreesThePort()
{
    for (int round = 0; round < 5; ++round) {
        auto receiver = std::make_unique<ReplyReceiver>();
        QVERIFY(opened(*receiver, NetnsLab::toolAddress));
        QTRY_VERIFY(receiver->isRunning());
        QElapsedTimer timer;
        timer.start();
        // Blocked waiting for datagrams; deleting must wake and join it.
        receiver.reset();
        QVERIFY2(timer.elapsed() < 2000, qPrintable(QString::number(timer.elapsed())));
    }
}

void TestReceiver::ownsItsPort_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("reuseAddress");
    QTest::newRow("same address, sharing asked")
        << QString::fromLatin1(NetnsLab::toolAddress) << true;
    QTest::newRow("same address") << QString::fromLatin1(NetnsLab::toolAddress) << false;
    QTest::newRow("any address, sharing asked") << QStringLiteral("0.0.0.0") << true;
}

void TestReceiver::ownsItsPort()
{
    QFETCH(QString, address);
    QFETCH(bool, reuseAddress);
    ReplyReceiver receiver;
    QVERIFY(opened(receiver, NetnsLab::toolAddress));

    // Another program on the same port would take replies meant for us.
    const int other = ::socket(AF_INET, SOCK_DGRAM, 0);
    QVERIFY(other >= 0);
    const int one = 1;
    if (reuseAddress)
        QVERIFY(::setsockopt(other, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one) == 0);
    const sockaddr_in local = NetnsLab::socketAddress(address.toLatin1().constData(), 8003);
    const int bound = ::bind(other, reinterpret_cast<const sockaddr *>(&local), sizeof local);
    const int bindError = errno;
    ::close(other);
    QCOMPARE(bound, -1);
    QCOMPARE(bindError, EADDRINUSE);

    // So would a second copy of the tool: it is told instead.
    ReplyReceiver second;
    QString error;
    QVERIFY(!second.open(NetnsLab::toolAddress, 8003, &error));
    QCOMPARE(error, QStringLiteral("Error in binding IP and port"));
    QVERIFY(!second.isReceiving());

    Collector spy(&receiver);
    QVERIFY(sendTo(m_device, "still-ours", NetnsLab::toolAddress, 8003));
    QTRY_COMPARE_WITH_TIMEOUT(spy.payloads, QByteArrayList { "still-ours" }, 5000);
}

void TestReceiver::fullQueueStopsReadingAndCountsEveryLoss()
{
    // A queue of eight and the smallest socket buffer the system grants, so a
    // burst that the GUI thread does not take overflows at once.
    ReceiverLimits limits;
    limits.maxDatagrams = 8;
    limits.receiveBuffer = 1;
    ReplyReceiver receiver(limits);
    QVERIFY(opened(receiver, NetnsLab::toolAddress));
    Collector spy(&receiver);

    // No event is processed here, so nothing is delivered: the thread must
    // stop at its bound and leave the rest to the system, which keeps what
    // its buffer holds and drops the rest.
    const int sent = overflowReceiver(receiver, m_device, NetnsLab::toolAddress, 200);
    QVERIFY(sent > limits.maxDatagrams);
    ReceiverCounters counters = receiver.counters();
    QCOMPARE(counters.pauses, quint64(1));
    QCOMPARE(counters.received, quint64(limits.maxDatagrams));
    QVERIFY(counters.dropsCounted);
    QVERIFY(counters.kernelDrops > 0);

    // Delivering makes room; reading resumes, and what was not dropped
    // arrives. Every datagram sent is either delivered or counted as lost.
    QTRY_VERIFY_WITH_TIMEOUT(quint64(spy.count()) == receiver.counters().received
                                 && spy.count() > limits.maxDatagrams,
                             5000);
    QTest::qWait(200);
    counters = receiver.counters();
    QCOMPARE(quint64(spy.count()), counters.received);
    QCOMPARE(counters.received + counters.kernelDrops, quint64(sent));
    QCOMPARE(counters.oversized, quint64(0));
    // In arrival order, none twice.
    for (int i = 0; i < spy.count(); ++i)
        QVERIFY(i == 0
                || spy.payloads.at(i - 1).split('.').first().toInt()
                    < spy.payloads.at(i).split('.').first().toInt());
}

void TestReceiver::whatCannotBeOursNeverFillsTheQueue_data()
{
    QTest::addColumn<QByteArray>("refused");
    QTest::addColumn<int>("reason");
    QTest::addColumn<QString>("hostId");
    const QJsonObject device = ReplyFactory::device(7, "00:11:22:33:44:55", "10.77.0.2");
    // As long as the flood's replies.
    const QJsonObject padded = ReplyFactory::with(device, QStringLiteral("alias"),
                                                  QString(1400, QLatin1Char('a')));
    QTest::newRow("another computer's replies")
        << ReplyFactory::datagram(QStringLiteral("665544332211"), padded)
        << int(ReplyRefusal::OtherHost) << QStringLiteral("665544332211");
    QTest::newRow("no reply") << QByteArray(2000, 'A') << int(ReplyRefusal::NotReply) << QString();
}

// A flood of datagrams that cannot answer our host id, read while the GUI
// thread takes nothing (as while it is busy): refused as they are read, so
// the queue keeps room and the reader never stops, and a reply to us that
// follows them is queued, not dropped with them.
void TestReceiver::whatCannotBeOursNeverFillsTheQueue()
{
    QFETCH(QByteArray, refused);
    QFETCH(int, reason);
    QFETCH(QString, hostId);
    ReceiverLimits limits;
    limits.maxDatagrams = 8;
    ReplyReceiver receiver(limits);
    receiver.setHostId(QStringLiteral("0A1B2C3D4E5F"));
    QVERIFY(opened(receiver, NetnsLab::toolAddress));
    Collector spy(&receiver);

    const int flood = 40 * limits.maxDatagrams;
    const QByteArray ours = ReplyFactory::datagram(
        QStringLiteral("0A1B2C3D4E5F"), ReplyFactory::device(1, "00:11:22:33:44:66", "10.77.0.2"));
    // Paced, so the socket's buffer never overflows: what is lost here is the queue's doing.
    for (int i = 0; i < flood; ++i) {
        QVERIFY(sendTo(m_device, refused, NetnsLab::toolAddress, 8003));
        if (i % 16 == 15)
            QThread::msleep(2);
    }
    QVERIFY(sendTo(m_device, ours, NetnsLab::toolAddress, 8003));
    QElapsedTimer waited;
    waited.start();
    while (receiver.counters().received < quint64(flood + 1) && waited.elapsed() < 5000)
        QThread::msleep(5);

    const ReceiverCounters counters = receiver.counters();
    QCOMPARE(counters.received, quint64(flood + 1));
    QCOMPARE(counters.screened, quint64(flood));
    QCOMPARE(counters.pauses, quint64(0));
    QCOMPARE(counters.kernelDrops, quint64(0));
    QCOMPARE(receiver.deliverReceived(), 1);
    QTRY_COMPARE(spy.payloads, QByteArrayList { ours });

    // Every refusal is counted with its reason, sender and host id.
    const ReplyRefusal::Tally screened = receiver.takeScreened();
    QCOMPARE(screened.total(), quint64(flood));
    QCOMPARE(screened.refused(ReplyRefusal::Reason(reason)), quint64(flood));
    QCOMPARE(screened.senders().size(), 1);
    QCOMPARE(DatagramDelivery::senderText(*screened.senders().cbegin()),
             QString::fromLatin1(NetnsLab::deviceAddress));
    if (hostId.isEmpty())
        QVERIFY(screened.hostIds().isEmpty());
    else
        QCOMPARE(screened.hostIds().value(hostId), quint64(flood));
    QVERIFY(receiver.takeScreened().isEmpty());
}

void TestReceiver::endOfSearchTakesInWhatIsQueued()
{
    ReplyReceiver receiver;
    QVERIFY(opened(receiver, NetnsLab::toolAddress));
    // Reported on this thread, the one the receiver lives on.
    QByteArrayList reported;
    connect(&receiver, &ReplyReceiver::sendRecvData, this,
            [&](const QByteArray &payload, const QString &) { reported << payload; });

    // Received but not yet reported: no event is processed meanwhile.
    const int sent = 50;
    for (int i = 0; i < sent; ++i)
        QVERIFY(sendTo(m_device, numberedPayload(i), NetnsLab::toolAddress, 8003));
    QElapsedTimer waited;
    waited.start();
    while (receiver.counters().received < quint64(sent) && waited.elapsed() < 5000)
        QThread::msleep(5);
    QCOMPARE(receiver.counters().received, quint64(sent));
    QVERIFY(reported.isEmpty());

    // The end of a search reports them all at once, in arrival order, and
    // nothing twice once the delivery already on its way comes.
    QCOMPARE(receiver.deliverReceived(), sent);
    QCOMPARE(reported.size(), sent);
    for (int i = 0; i < sent; ++i)
        QCOMPARE(reported.at(i), numberedPayload(i));
    QTest::qWait(2 * DatagramDelivery::gatherMs + 50);
    QCOMPARE(reported.size(), sent);
    QCOMPARE(receiver.deliverReceived(), 0);

    // Reading goes on: what comes next is reported as usual.
    QVERIFY(sendTo(m_device, "after", NetnsLab::toolAddress, 8003));
    QTRY_COMPARE_WITH_TIMEOUT(reported.size(), sent + 1, 5000);
    QCOMPARE(reported.constLast(), QByteArray("after"));
}

QTEST_MAIN(TestReceiver)
#include "tst_receiver.moc"
