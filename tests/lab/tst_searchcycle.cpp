// SPDX-License-Identifier: MIT
#include "application.h"
#include "core/list/deviceclassifier.h"
#include "core/protocol/discoveryprotocol.h"
#include "core/net/interfaceselection.h"
#include "core/search/searchnotices.h"
#include "lab/datagrams.h"
#include "lab/fleetprocess.h"
#include "modalcatcher.h"
#include "lab/labtest.h"
#include "lab/netnslab.h"
#include "replyfactory.h"
#include "widget.h"
#include "core/search/searchgroup.h"
#include "core/net/replyreceiver.h"

#include <QComboBox>
#include <QFile>
#include <QHostAddress>
#include <QMessageBox>
#include <QPushButton>
#include <QScopeGuard>
#include <QTableView>
#include <QTemporaryDir>
#include <QUdpSocket>
#include <QtTest>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <utility>

namespace {

QJsonObject compact(const QByteArray &indented)
{
    return QJsonDocument::fromJson(indented).object();
}

} // namespace

// The real window against the simulated fleet, through real sockets, each on
// its side of a private network.
class TestSearchCycle : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void searchListsTheFleet_data();
    void searchListsTheFleet();
    void secondSearchStartsAfresh();
    void closingDuringAFloodEndsPromptly();
    void noInterfaceSendsNothing();
    void unusableSocketIsReported_data();
    void unusableSocketIsReported();
    void replyDuringABoxLeavesNoStaleRow();
    void lostRepliesAreReported();

private:
    QPushButton *searchButton(Widget &widget)
    {
        return widget.findChild<QPushButton *>("searchBtn");
    }

    std::unique_ptr<NetnsLab> m_lab;
    QTemporaryDir m_dir;
};

void TestSearchCycle::initTestCase()
{
    setUpApplication();
    ENTER_LAB(m_lab);
}

void TestSearchCycle::cleanupTestCase() { m_lab.reset(); }

void TestSearchCycle::searchListsTheFleet_data()
{
    QTest::addColumn<QString>("route");
    QTest::newRow("unicast replies") << "unicast";
    QTest::newRow("group replies") << "multicast";
    QTest::newRow("mixed replies") << "mixed";
}

void TestSearchCycle::searchListsTheFleet()
{
    QFETCH(QString, route);
    Widget widget;
    QVERIFY(selectLabAddress(widget));
    widget.show();

    const QString expectFile = m_dir.filePath(route + ".expect");
    FleetProcess fleet(*m_lab);
    QString error;
    QVERIFY2(fleet.start({ "--count", "30", "--mix", "2,2,1", "--seed", "7", "--reply-to", route,
                           "--spread", "200", "--bad", "all", "--late-after", "9000",
                           "--exit-after", "30000", "--expect-file", expectFile },
                         &error),
             qPrintable(error));

    fleet.clock.restart();
    QTest::mouseClick(searchButton(widget), Qt::LeftButton);
    QVERIFY(!searchButton(widget)->isEnabled());
    // The operator cannot move a running search to another network: the
    // box holds its interface until the cycle ends.
    auto *box = widget.findChild<QComboBox *>("networkInterfaceComboBox");
    const QString hostId = widget.hostIdentifier();
    QVERIFY(box->count() > 1);
    QVERIFY(!box->isEnabled());
    QTest::keyClick(box, box->currentIndex() == 0 ? Qt::Key_Down : Qt::Key_Up);
    QCOMPARE(widget.localAddress(), QStringLiteral("10.77.0.1"));
    QCOMPARE(widget.hostIdentifier(), hostId);

    // Four requests, at 0, 2, 4 and 6 s, each the exact request text.
    QTRY_COMPARE_WITH_TIMEOUT(fleet.requests.size(), 4, 10000);
    for (int i = 0; i < 4; ++i) {
        const FleetProcess::Request &request = fleet.requests.at(i);
        QCOMPARE(request.from, QStringLiteral("10.77.0.1:8002"));
        QCOMPARE(request.text, DiscoveryProtocol::requestText(widget.hostIdentifier(), i + 1));
        QVERIFY2(qAbs(request.atMs - 2000 * i) < 750, qPrintable(QString::number(request.atMs)));
    }
    // The requests leave by the chosen interface because the socket says
    // so, not because of the address it is bound to (Windows ignores that).
    QUdpSocket *requestSocket = nullptr;
    for (QUdpSocket *socket : widget.findChildren<QUdpSocket *>())
        if (socket->localPort() == DiscoveryProtocol::requestPort)
            requestSocket = socket;
    QVERIFY(requestSocket);
    in_addr multicastInterface = {};
    socklen_t length = sizeof multicastInterface;
    QCOMPARE(getsockopt(int(requestSocket->socketDescriptor()), IPPROTO_IP, IP_MULTICAST_IF,
                        &multicastInterface, &length),
             0);
    QCOMPARE(QHostAddress(ntohl(multicastInterface.s_addr)).toString(),
             QStringLiteral("10.77.0.1"));
    QVERIFY(!searchButton(widget)->isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(searchButton(widget)->isEnabled(), 4000);
    QVERIFY2(qAbs(fleet.clock.elapsed() - 8000) < 1000,
             qPrintable(QString::number(fleet.clock.elapsed())));
    QVERIFY(box->isEnabled());

    // The late devices answer after the cycle and must still be listed.
    QTest::qWait(2500);
    QVERIFY(fleet.stop());
    QCOMPARE(fleet.summaryValue("failed"), 0);
    QCOMPARE(fleet.summaryValue("unsent"), 0);
    QCoreApplication::processEvents();

    const QList<QJsonObject> expected = FleetProcess::expectedDevices(expectFile);
    QCOMPARE(expected.size(), fleet.summaryValue("valid_devices"));
    QList<QJsonObject> listed;
    for (const DEVICEINFO &d : widget.devices())
        listed << compact(d.deviceJson);
    for (const QJsonObject &device : expected)
        QVERIFY2(listed.count(device) == 1, QJsonDocument(device).toJson(QJsonDocument::Compact));
    QCOMPARE(listed.size(), expected.size());

    int counts[4] = {};
    for (const QJsonObject &device : expected)
        ++counts[DeviceClassifier::classify(device["chip"].toString(),
                                            device["devtype"].toString())];
    QCOMPARE(widget.transmitterCount(), counts[DeviceClassifier::Transmitter]);
    QCOMPARE(widget.receiverCount(), counts[DeviceClassifier::Receiver]);
    QCOMPARE(widget.wallPlateCount(), counts[DeviceClassifier::WallPlateTransmitter]);
    QCOMPARE(widget.transmitterCount(), fleet.summaryValue("tx"));
    // Nothing was lost; the fleet's oversized replies, skipped whole, are
    // all the notice tells.
    ReceiverCounters skipped;
    skipped.dropsCounted = true;
    skipped.oversized = quint64(fleet.summaryValue("oversized"));
    QVERIFY(skipped.oversized > 0);
    QCOMPARE(widget.noticeText(), SearchNotices::lostReplies(skipped, 0, 0));
}

void TestSearchCycle::secondSearchStartsAfresh()
{
    ModalCatcher catcher;
    Widget widget;
    QVERIFY(selectLabAddress(widget));
    FleetProcess fleet(*m_lab);
    QString error;
    QVERIFY2(fleet.start({ "--count", "5", "--exit-after", "30000" }, &error), qPrintable(error));

    widget.show();
    QApplication::setActiveWindow(&widget);
    QVERIFY(QTest::qWaitForWindowActive(&widget));
    QTest::mouseClick(searchButton(widget), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(widget.devices().size(), 5, 5000);
    // F5 starts no second search while one runs.
    QTest::keyClick(&widget, Qt::Key_F5);
    QTRY_VERIFY_WITH_TIMEOUT(searchButton(widget)->isEnabled(), 10000);
    QCOMPARE(fleet.requests.size(), 4);
    const QList<DEVICEINFO> first = widget.devices();

    // Right after the 8 s mark, by F5; the new receiver must get port 8003
    // at once.
    QSignalSpy emptied(widget.findChild<QTableView *>("tableWidget")->model(),
                       &QAbstractItemModel::rowsRemoved);
    QTest::keyClick(&widget, Qt::Key_F5);
    // The shortcut clicks the button as a press of it would show.
    QTRY_VERIFY(!searchButton(widget)->isEnabled());
    QCOMPARE(emptied.count(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(widget.devices().size(), 5, 5000);
    QTRY_COMPARE_WITH_TIMEOUT(fleet.requests.size(), 8, 10000);
    QCOMPARE(fleet.requests.at(4).text, DiscoveryProtocol::requestText(widget.hostIdentifier(), 5));
    QCOMPARE(fleet.requests.at(7).text, DiscoveryProtocol::requestText(widget.hostIdentifier(), 8));
    QTRY_VERIFY_WITH_TIMEOUT(searchButton(widget)->isEnabled(), 10000);
    QCOMPARE(fleet.requests.size(), 8);
    QVERIFY2(catcher.seen.isEmpty(), qPrintable(catcher.seen.join('\n')));
    QCOMPARE(widget.devices().size(), first.size());
    for (const DEVICEINFO &d : first)
        QVERIFY(widget.devices().contains(d));
}

void TestSearchCycle::closingDuringAFloodEndsPromptly()
{
    auto widget = std::make_unique<Widget>();
    QVERIFY(selectLabAddress(*widget));
    FleetProcess fleet(*m_lab);
    QString error;
    QVERIFY2(fleet.start({ "--count", "3000", "--spread", "3000", "--bad", "garbage=200,repeat=200",
                           "--exit-after", "30000" },
                         &error),
             qPrintable(error));
    QTest::mouseClick(searchButton(*widget), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(widget->devices().size() > 100, 5000);

    QElapsedTimer timer;
    timer.start();
    widget.reset();
    QVERIFY2(timer.elapsed() < 3000, qPrintable(QString::number(timer.elapsed())));
    // The cycle's timers die with the window: nothing may fire into it.
    QTest::qWait(300);
}

void TestSearchCycle::noInterfaceSendsNothing()
{
    // A namespace with nothing but a loopback: no usable interface, so an
    // empty box. A request would leave by whatever route there is, with an
    // empty host id; the operator is told instead.
    QString error;
    const QString empty = m_lab->addEmptyNamespace(QStringLiteral("empty"), &error);
    QVERIFY2(!empty.isEmpty(), qPrintable(error));
    const NetnsLab::Visit inEmpty(empty);
    QVERIFY2(inEmpty.entered(), qPrintable(inEmpty.error()));

    Widget widget;
    QVERIFY(widget.localAddress().isEmpty());
    const int seqBefore = QJsonDocument::fromJson(widget.buildRequest())["request"]["seq"].toInt();
    ModalCatcher catcher;
    QTest::mouseClick(searchButton(widget), Qt::LeftButton);
    QCOMPARE(catcher.seen.size(), 1);
    QVERIFY2(catcher.seen.first().startsWith("Error: There is no usable network interface"),
             qPrintable(catcher.seen.first()));
    QVERIFY(searchButton(widget)->isEnabled());
    QVERIFY(!widget.receiver());
    // No request was even built.
    QCOMPARE(QJsonDocument::fromJson(widget.buildRequest())["request"]["seq"].toInt(),
             seqBefore + 1);
}

void TestSearchCycle::unusableSocketIsReported_data()
{
    // The port another program holds, or 0 when none is.
    QTest::addColumn<int>("port");
    // Whether this namespace lets no socket join a group, as a host at its
    // limit of memberships would refuse.
    QTest::addColumn<bool>("groupRefused");
    QTest::addColumn<QString>("box");
    QTest::addColumn<int>("requests");
    // How the notice at the cycle's end begins; empty when there is none.
    QTest::addColumn<QString>("notice");
    // Replies cannot come in, but the requests still go out as usual; the
    // box has said why nothing was heard, so no other cause is guessed at.
    QTest::newRow("reply port taken")
        << 8003 << false << "Error: Error in binding IP and port" << 4 << "";
    // No request may leave from another port, or by another interface.
    QTest::newRow("request port taken")
        << 8002 << false << "Error: Cannot send the discovery request from 10.77.0.1:8002: " << 0
        << "No device was found: no request could be sent from 10.77.0.1";
    // Told at once, with the system's reason, instead of an empty list with no word.
    QTest::newRow("group refused") << 0 << true
                                   << "Error: Cannot join the discovery group 239.255.255.250 on "
                                      "10.77.0.1, so no group reply can arrive: "
                                   << 4 << "";
}

void TestSearchCycle::unusableSocketIsReported()
{
    QFETCH(int, port);
    QFETCH(bool, groupRefused);
    QFETCH(QString, box);
    QFETCH(int, requests);
    QFETCH(QString, notice);

    // Another program holds the port, without sharing it.
    const int holder = port ? ::socket(AF_INET, SOCK_DGRAM, 0) : -1;
    if (port) {
        QVERIFY(holder >= 0);
        const sockaddr_in local = NetnsLab::socketAddress(NetnsLab::toolAddress, quint16(port));
        QVERIFY(::bind(holder, reinterpret_cast<const sockaddr *>(&local), sizeof local) == 0);
    }
    const auto release = qScopeGuard([holder] {
        if (holder >= 0)
            ::close(holder);
    });
    QFile limit(QStringLiteral("/proc/sys/net/ipv4/igmp_max_memberships"));
    QByteArray savedLimit;
    if (groupRefused) {
        QVERIFY(limit.open(QIODevice::ReadWrite));
        savedLimit = limit.readAll();
        QVERIFY(limit.seek(0) && limit.write("0\n") > 0);
        limit.close();
    }
    const auto restore = qScopeGuard([&] {
        if (groupRefused && limit.open(QIODevice::WriteOnly))
            limit.write(savedLimit);
    });

    Widget widget;
    QVERIFY(selectLabAddress(widget));
    FleetProcess fleet(*m_lab);
    QString error;
    QVERIFY2(fleet.start({ "--count", "2", "--exit-after", "30000" }, &error), qPrintable(error));
    ModalCatcher catcher;
    QTest::mouseClick(searchButton(widget), Qt::LeftButton);
    QCOMPARE(catcher.seen.size(), 1);
    QVERIFY2(catcher.seen.first().startsWith(box), qPrintable(catcher.seen.first()));
    QVERIFY(!searchButton(widget)->isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(searchButton(widget)->isEnabled(), 10000);
    QTest::qWait(300);

    QCOMPARE(fleet.requests.size(), requests);
    for (const FleetProcess::Request &request : std::as_const(fleet.requests))
        QCOMPARE(request.from, QStringLiteral("10.77.0.1:8002"));
    QCOMPARE(catcher.seen.size(), 1);
    QVERIFY2(notice.isEmpty() ? widget.noticeText().isEmpty()
                              : widget.noticeText().startsWith(notice),
             qPrintable(widget.noticeText()));
}

void TestSearchCycle::replyDuringABoxLeavesNoStaleRow()
{
    // The request port is held, so Search shows a box while its receiver runs.
    const int holder = ::socket(AF_INET, SOCK_DGRAM, 0);
    QVERIFY(holder >= 0);
    const sockaddr_in local = NetnsLab::socketAddress(NetnsLab::toolAddress, 8002);
    QVERIFY(::bind(holder, reinterpret_cast<const sockaddr *>(&local), sizeof local) == 0);
    const int device = m_lab->deviceSocket(NetnsLab::deviceAddress, 0);
    QVERIFY(device >= 0);

    Widget widget;
    QVERIFY(selectLabAddress(widget));
    auto *table = widget.findChild<QTableView *>(QStringLiteral("tableWidget"));
    const QByteArray reply = ReplyFactory::datagram(
        widget.hostIdentifier(),
        ReplyFactory::device(1, QStringLiteral("AA:BB:00:00:00:01"),
                             QLatin1String(NetnsLab::deviceAddress)));

    // A device answers while the operator reads the box.
    QStringList boxes;
    bool shownDuringBox = false;
    QTimer answer;
    connect(&answer, &QTimer::timeout, this, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box)
            return;
        answer.stop();
        boxes << box->text();
        shownDuringBox = sendTo(device, reply, NetnsLab::toolAddress, 8003)
            && QTest::qWaitFor([&] { return table->model()->rowCount() == 1; }, 5000);
        box->done(QMessageBox::Ok);
    });
    answer.start(20);
    QTest::mouseClick(searchButton(widget), Qt::LeftButton);
    ::close(device);
    ::close(holder);
    QCOMPARE(boxes.size(), 1);
    QVERIFY(shownDuringBox);

    // The cycle starts with its list empty, and the table with it.
    QVERIFY(widget.devices().isEmpty());
    QCOMPARE(table->model()->rowCount(), 0);
    QTRY_VERIFY_WITH_TIMEOUT(searchButton(widget)->isEnabled(), 10000);
    QCOMPARE(table->model()->rowCount(), int(widget.devices().size()));
}

void TestSearchCycle::lostRepliesAreReported()
{
    ReceiverLimits limits;
    limits.maxDatagrams = 8;
    limits.receiveBuffer = 1;
    Widget widget;
    widget.findChild<SearchGroup *>()->setReceiverLimits(limits);
    QVERIFY(selectLabAddress(widget));
    const int device = m_lab->deviceSocket(NetnsLab::deviceAddress, 0);
    QVERIFY(device >= 0);

    QTest::mouseClick(searchButton(widget), Qt::LeftButton);
    // The GUI thread is held here, as a long stall would hold it.
    // With our host id, so that the receiver queues them and the queue fills.
    const int sent = overflowReceiver(*widget.receiver(), device, NetnsLab::toolAddress, 200,
                                      widget.hostIdentifier().toUtf8());
    ::close(device);
    QVERIFY(sent > limits.maxDatagrams);
    QVERIFY(widget.noticeText().isEmpty());

    QTRY_VERIFY_WITH_TIMEOUT(searchButton(widget)->isEnabled(), 10000);
    const ReceiverCounters counters = widget.receiver()->counters();
    QCOMPARE(counters.received + counters.kernelDrops, quint64(sent));
    QVERIFY(counters.kernelDrops > 0);
    const QString notice = widget.noticeText();
    QCOMPARE(notice,
             SearchNotices::lostReplies(counters, widget.receiver()->receiveBufferSize(),
                                        limits.receiveBuffer));
    QVERIFY2(
        notice.startsWith(
            QStringLiteral("%1 datagrams sent to port 8003 were lost").arg(counters.kernelDrops)),
        qPrintable(notice));
    auto *box = widget.findChild<QMessageBox *>(QStringLiteral("noticeBox"));
    QVERIFY(box && box->isVisible() && !box->isModal());

    // The next search starts with a clean slate.
    QTest::mouseClick(searchButton(widget), Qt::LeftButton);
    QVERIFY(widget.noticeText().isEmpty());
    QVERIFY(!box->isVisible());
}

QTEST_MAIN(TestSearchCycle)
#include "tst_searchcycle.moc"
