// SPDX-License-Identifier: MIT
#include "application.h"
#include "deviceclassifier.h"
#include "discoveryprotocol.h"
#include "interfaceselection.h"
#include "lab/fleetprocess.h"
#include "lab/modalcatcher.h"
#include "lab/labtest.h"
#include "lab/netnslab.h"
#include "widget.h"
#include "winsocket.h"

#include <QComboBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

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
    void failedReceiverStillRunsTheCycle();

private:
    QPushButton *searchButton(Widget &widget) { return widget.findChild<QPushButton *>("searchBtn"); }

    std::unique_ptr<NetnsLab> m_lab;
    QTemporaryDir m_dir;
};

void TestSearchCycle::initTestCase()
{
    setUpApplication();
    ENTER_LAB(m_lab);
}

void TestSearchCycle::cleanupTestCase()
{
    m_lab.reset();
}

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

    // Four requests, at 0, 2, 4 and 6 s, each the exact request text.
    QTRY_COMPARE_WITH_TIMEOUT(fleet.requests.size(), 4, 10000);
    for (int i = 0; i < 4; ++i) {
        const FleetProcess::Request &request = fleet.requests.at(i);
        QCOMPARE(request.from, QStringLiteral("10.77.0.1:8002"));
        QCOMPARE(request.text, DiscoveryProtocol::requestText(widget.hostIdentifier(), i + 1));
        QVERIFY2(qAbs(request.atMs - 2000 * i) < 750, qPrintable(QString::number(request.atMs)));
    }
    QVERIFY(!searchButton(widget)->isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(searchButton(widget)->isEnabled(), 4000);
    QVERIFY2(qAbs(fleet.clock.elapsed() - 8000) < 1000, qPrintable(QString::number(fleet.clock.elapsed())));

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
        ++counts[DeviceModel::classify(device["chip"].toString(), device["devtype"].toString())];
    QCOMPARE(widget.transmitterCount(), counts[DeviceModel::Transmitter]);
    QCOMPARE(widget.receiverCount(), counts[DeviceModel::Receiver]);
    QCOMPARE(widget.wallPlateCount(), counts[DeviceModel::WallPlateTransmitter]);
    QCOMPARE(widget.transmitterCount(), fleet.summaryValue("tx"));
}

void TestSearchCycle::secondSearchStartsAfresh()
{
    ModalCatcher catcher;
    Widget widget;
    QVERIFY(selectLabAddress(widget));
    FleetProcess fleet(*m_lab);
    QString error;
    QVERIFY2(fleet.start({ "--count", "5", "--exit-after", "30000" }, &error), qPrintable(error));

    QTest::mouseClick(searchButton(widget), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(widget.devices().size(), 5, 5000);
    QTRY_VERIFY_WITH_TIMEOUT(searchButton(widget)->isEnabled(), 10000);
    const QList<DEVICEINFO> first = widget.devices();

    // Right after the 8 s mark; the new receiver must get port 8003 at once.
    QTest::mouseClick(searchButton(widget), Qt::LeftButton);
    QVERIFY(widget.devices().isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(widget.devices().size(), 5, 5000);
    QTRY_COMPARE_WITH_TIMEOUT(fleet.requests.size(), 8, 10000);
    QCOMPARE(fleet.requests.at(4).text, DiscoveryProtocol::requestText(widget.hostIdentifier(), 5));
    QCOMPARE(fleet.requests.at(7).text, DiscoveryProtocol::requestText(widget.hostIdentifier(), 8));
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

void TestSearchCycle::failedReceiverStillRunsTheCycle()
{
    // A namespace with nothing but a loopback: no usable interface, an empty
    // address, a receiver that cannot bind. Its requests go nowhere.
    QString error;
    const QString empty = m_lab->addEmptyNamespace(QStringLiteral("empty"), &error);
    QVERIFY2(!empty.isEmpty(), qPrintable(error));
    const NetnsLab::Visit inEmpty(empty);
    QVERIFY2(inEmpty.entered(), qPrintable(inEmpty.error()));

    Widget widget;
    QVERIFY(widget.localAddress().isEmpty());
    QVERIFY(widget.hostIdentifier().isEmpty());
    const int seqBefore = QJsonDocument::fromJson(widget.buildRequest())["request"]["seq"].toInt();
    ModalCatcher catcher;
    QElapsedTimer timer;
    timer.start();
    QTest::mouseClick(searchButton(widget), Qt::LeftButton);
    QCOMPARE(catcher.seen, QStringList { "Error: Error in binding IP and port" });
    QVERIFY(!widget.receiver()->isReceiving());
    QVERIFY(!searchButton(widget)->isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(searchButton(widget)->isEnabled(), 10000);
    QVERIFY(timer.elapsed() > 7000);
    // All four requests were still built and handed to the sender.
    QCOMPARE(QJsonDocument::fromJson(widget.buildRequest())["request"]["seq"].toInt(), seqBefore + 5);
}

QTEST_MAIN(TestSearchCycle)
#include "tst_searchcycle.moc"
