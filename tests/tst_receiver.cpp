// SPDX-License-Identifier: MIT
#include "lab/modalcatcher.h"
#include "lab/labtest.h"
#include "lab/netnslab.h"
#include "winsocket.h"

#include <QElapsedTimer>
#include <QtTest>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <memory>

namespace {

bool sendTo(int fd, const QByteArray &payload, const char *address, quint16 port,
            const char *viaInterface = nullptr)
{
    if (viaInterface) {
        in_addr iface;
        ::inet_pton(AF_INET, viaInterface, &iface);
        ::setsockopt(fd, IPPROTO_IP, IP_MULTICAST_IF, &iface, sizeof iface);
    }
    sockaddr_in to;
    std::memset(&to, 0, sizeof to);
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    ::inet_pton(AF_INET, address, &to.sin_addr);
    return ::sendto(fd, payload.constData(), size_t(payload.size()), 0,
                    reinterpret_cast<sockaddr *>(&to), sizeof to)
        == payload.size();
}

} // namespace

// Collects a receiver's datagrams on the test's thread. A QSignalSpy would be
// called on the receiver's thread and race with the test reading it.
class Collector : public QObject
{
    Q_OBJECT
public:
    explicit Collector(WinSocket *receiver)
    {
        connect(receiver, &WinSocket::sendRecvData, this, &Collector::collect, Qt::QueuedConnection);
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
    WinSocket receiver;
    receiver.initSocket(NetnsLab::toolAddress, 8003);
    QVERIFY(receiver.isReceiving());
    QVERIFY(receiver.receiveBufferSize() >= WinSocket::requestedBufferSize);
    Collector spy(&receiver);

    const QByteArray full(4096, 'f');
    QVERIFY(sendTo(m_device, "to-us", NetnsLab::toolAddress, 8003));
    QVERIFY(sendTo(m_device, "to-group", "239.255.255.250", 8003, NetnsLab::deviceAddress));
    QVERIFY(sendTo(m_device, QByteArray(), NetnsLab::toolAddress, 8003));
    QVERIFY(sendTo(m_device, QByteArray(5000, 'x'), NetnsLab::toolAddress, 8003));
    QVERIFY(sendTo(m_device, QByteArray(4097, 'y'), "239.255.255.250", 8003, NetnsLab::deviceAddress));
    QVERIFY(sendTo(m_device, full, NetnsLab::toolAddress, 8003));
    QVERIFY(sendTo(m_device, "last", NetnsLab::toolAddress, 8003));

    QTRY_VERIFY_WITH_TIMEOUT(spy.payloads.contains("last"), 5000);
    QTRY_COMPARE_WITH_TIMEOUT(spy.count(), 5, 2000);
    QByteArrayList got = spy.sorted();
    QByteArrayList expected { "to-us", "to-group", QByteArray(), full, "last" };
    std::sort(expected.begin(), expected.end());
    // Oversized datagrams are skipped whole, never cut to size.
    QCOMPARE(got, expected);
    for (const QString &sender : qAsConst(spy.senders))
        QCOMPARE(sender, QString::fromLatin1(NetnsLab::deviceAddress));
}

void TestReceiver::staysOnItsInterface()
{
    // A second receiver on the other link, as another copy of the tool would
    // have: each must get only what arrives on its own interface.
    WinSocket here;
    WinSocket there;
    here.initSocket(NetnsLab::toolAddress, 8003);
    there.initSocket(NetnsLab::otherToolAddress, 8003);
    QVERIFY(here.isReceiving() && there.isReceiving());
    Collector hereSpy(&here);
    Collector thereSpy(&there);

    QVERIFY(sendTo(m_otherDevice, "group-there", "239.255.255.250", 8003, NetnsLab::otherDeviceAddress));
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
    ModalCatcher catcher;
    auto receiver = std::make_unique<WinSocket>();
    receiver->initSocket(address, 8003);
    QCOMPARE(catcher.seen, QStringList { "Error: Error in binding IP and port" });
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
        ModalCatcher catcher;
        auto receiver = std::make_unique<WinSocket>();
        receiver->initSocket(NetnsLab::toolAddress, 8003);
        QVERIFY(receiver->isReceiving());
        QVERIFY(catcher.seen.isEmpty());
        QTRY_VERIFY(receiver->isRunning());
        QElapsedTimer timer;
        timer.start();
        // Blocked waiting for datagrams; deleting must wake and join it.
        receiver.reset();
        QVERIFY2(timer.elapsed() < 2000, qPrintable(QString::number(timer.elapsed())));
    }
}

QTEST_MAIN(TestReceiver)
#include "tst_receiver.moc"
