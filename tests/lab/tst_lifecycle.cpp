// SPDX-License-Identifier: MIT
#include "application.h"
#include "core/list/deviceclassifier.h"
#include "core/net/interfaceselection.h"
#include "lab/fleetprocess.h"
#include "modalcatcher.h"
#include "lab/labtest.h"
#include "lab/netnslab.h"
#include "widget.h"
#include "tablecells.h"

#include <QComboBox>
#include <QDir>
#include <QHeaderView>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

int entriesOf(const QString &path)
{
    return QDir(path).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System).size();
}

qint64 statusKb(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(int(qstrlen(field))).trimmed().split(' ').first().toLongLong();
    }
    return -1;
}

// The Udp RcvbufErrors counter of the namespace this process is in.
qint64 receiveBufferErrors()
{
    QFile snmp(QStringLiteral("/proc/net/snmp"));
    if (!snmp.open(QIODevice::ReadOnly))
        return -1;
    QList<QByteArray> names;
    for (const QByteArray &line : snmp.readAll().split('\n')) {
        if (!line.startsWith("Udp: "))
            continue;
        const QList<QByteArray> fields = line.mid(5).split(' ');
        if (names.isEmpty()) {
            names = fields;
            continue;
        }
        const int at = names.indexOf("RcvbufErrors");
        return at >= 0 && at < fields.size() ? fields.at(at).toLongLong() : -1;
    }
    return -1;
}

// Records how late a 5 ms timer on the GUI thread gets: the longest time the
// event loop did not come round.
class StallMeter : public QObject
{
public:
    StallMeter()
    {
        m_clock.start();
        m_timer = startTimer(5, Qt::PreciseTimer);
    }
    qint64 longestMs = 0;

protected:
    void timerEvent(QTimerEvent *) override
    {
        const qint64 now = m_clock.elapsed();
        longestMs = qMax(longestMs, now - m_last - 5);
        m_last = now;
    }

private:
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    int m_timer = 0;
};

} // namespace

// Operator actions at awkward moments, floods of bad datagrams, and many
// searches in a row: nothing may crash, hang, leak or lose a valid device.
class TestLifecycle : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void floodKeepsEveryValidDevice();
    void clearAndSortDuringAFlood();
    void manySearchesLeakNothing();

private:
    void verifyConsistent(const Widget &widget);
    void click(Widget &widget, const char *name)
    {
        QTest::mouseClick(widget.findChild<QPushButton *>(name), Qt::LeftButton);
    }

    std::unique_ptr<NetnsLab> m_lab;
    QTemporaryDir m_dir;
};

void TestLifecycle::initTestCase()
{
    setUpApplication();
    ENTER_LAB(m_lab);
}

void TestLifecycle::cleanupTestCase() { m_lab.reset(); }

// Table, list, counters and the duplicate rule agree with each other.
void TestLifecycle::verifyConsistent(const Widget &widget)
{
    const auto *table = widget.findChild<QTableView *>("tableWidget");
    const QList<DEVICEINFO> &devices = widget.devices();
    QCOMPARE(table->model()->rowCount(), devices.size());
    int counts[4] = {};
    QSet<DeviceIdentity> seen;
    for (int row = 0; row < devices.size(); ++row) {
        const DEVICEINFO &d = devices.at(row);
        QCOMPARE(TableCells::text(table, row, 3), d.devmac);
        QCOMPARE(TableCells::text(table, row, 0), QString::number(d.id));
        ++counts[DeviceClassifier::classify(d.chip, d.devtype)];
        QVERIFY2(!seen.contains({ d }), qPrintable(d.alias));
        seen.insert({ d });
    }
    QCOMPARE(widget.transmitterCount(), counts[DeviceClassifier::Transmitter]);
    QCOMPARE(widget.receiverCount(), counts[DeviceClassifier::Receiver]);
    QCOMPARE(widget.wallPlateCount(), counts[DeviceClassifier::WallPlateTransmitter]);
}

void TestLifecycle::floodKeepsEveryValidDevice()
{
    Widget widget;
    QVERIFY(selectLabAddress(widget));
    widget.show();
    const QString expectFile = m_dir.filePath("flood.expect");
    FleetProcess fleet(*m_lab);
    QString error;
    // Per request: 1,000 valid devices among 12,000 bad or repeated datagrams,
    // all as fast as the fleet can send them; four requests per search.
    QVERIFY2(
        fleet.start({ "--count", "1000", "--seed", "11", "--reply-to", "mixed", "--bad",
                      "garbage=4000,nonbase64=2000,wronghost=2000,failstatus=1000,"
                      "wrongcmd=500,oversized=500,repeat=2000",
                      "--max-requests", "4", "--exit-after", "60000", "--expect-file", expectFile },
                    &error),
        qPrintable(error));

    const qint64 rssStart = statusKb("VmRSS:");
    const qint64 dropsBefore = receiveBufferErrors();
    StallMeter stalls;
    click(widget, "searchBtn");
    QTRY_COMPARE_WITH_TIMEOUT(fleet.requests.size(), 4, 15000);
    QTRY_VERIFY_WITH_TIMEOUT(widget.findChild<QPushButton *>("searchBtn")->isEnabled(), 10000);
    // Slow builds (sanitizers) may still be sending or taking in the flood.
    QVERIFY2(fleet.waitForExit(60000), qPrintable(fleet.output.right(2000)));
    QCOMPARE(fleet.summaryValue("unsent"), 0);

    const QList<QJsonObject> expected = FleetProcess::expectedDevices(expectFile);
    QVERIFY2(expected.size() == 1000, qPrintable(fleet.output.right(2000)));
    QTRY_COMPARE_WITH_TIMEOUT(widget.devices().size(), expected.size(), 60000);
    QTest::qWait(500);
    QCOMPARE(widget.devices().size(), expected.size());
    for (const DEVICEINFO &d : widget.devices())
        QVERIFY(expected.contains(QJsonDocument::fromJson(d.deviceJson).object()));
    verifyConsistent(widget);

    const qint64 rssPeak = statusKb("VmHWM:");
    click(widget, "clearBtn");
    QCOMPARE(widget.devices().size(), 0);
    QTest::qWait(200);
    qInfo("flood: sent=%d listed=%d receive-buffer drops=%lld longest GUI stall=%lld ms "
          "RSS start=%lld kB peak=%lld kB after Clear=%lld kB",
          fleet.summaryValue("sent"), int(expected.size()), receiveBufferErrors() - dropsBefore,
          stalls.longestMs, rssStart, rssPeak, statusKb("VmRSS:"));
}

void TestLifecycle::clearAndSortDuringAFlood()
{
    Widget widget;
    QVERIFY(selectLabAddress(widget));
    widget.show();
    const QString expectFile = m_dir.filePath("busy.expect");
    FleetProcess fleet(*m_lab);
    QString error;
    QVERIFY2(fleet.start({ "--count", "1500", "--seed", "12", "--spread", "1500", "--bad",
                           "garbage=500,repeat=500,changed=20", "--max-requests", "8",
                           "--exit-after", "60000", "--expect-file", expectFile },
                         &error),
             qPrintable(error));
    auto *header = widget.findChild<QTableView *>("tableWidget")->horizontalHeader();

    click(widget, "searchBtn");
    // Clear and sort while replies pour in, up to just before the last request.
    for (int i = 0; i < 20; ++i) {
        QTest::qWait(250);
        if (i % 5 == 4)
            click(widget, "clearBtn");
        const int section = QList<int> { 0, 1, 3, 4, 2 }.at(i % 5);
        const int x = header->sectionViewportPosition(section) + header->sectionSize(section) / 2;
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(x, header->height() / 2));
        verifyConsistent(widget);
    }
    QTRY_VERIFY_WITH_TIMEOUT(widget.findChild<QPushButton *>("searchBtn")->isEnabled(), 10000);

    // Right after the 8 s mark, while the last replies may still arrive.
    click(widget, "searchBtn");
    QVERIFY(widget.devices().isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(fleet.requests.size(), 8, 15000);
    QTRY_VERIFY_WITH_TIMEOUT(widget.findChild<QPushButton *>("searchBtn")->isEnabled(), 10000);
    QVERIFY2(fleet.waitForExit(60000), qPrintable(fleet.output.right(2000)));

    const QList<QJsonObject> expected = FleetProcess::expectedDevices(expectFile);
    QVERIFY(!expected.isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(widget.devices().size(), expected.size(), 60000);
    QTest::qWait(500);
    QCOMPARE(widget.devices().size(), expected.size());
    verifyConsistent(widget);
}

void TestLifecycle::manySearchesLeakNothing()
{
    ModalCatcher catcher;
    auto widget = std::make_unique<Widget>();
    QVERIFY(selectLabAddress(*widget));
    FleetProcess fleet(*m_lab);
    QString error;
    QVERIFY2(fleet.start({ "--count", "20", "--spread", "50", "--exit-after", "60000" }, &error),
             qPrintable(error));

    // Emitted rather than clicked: the button is disabled mid-search, and the
    // searches here must overlap.
    QPushButton *search = widget->findChild<QPushButton *>(QStringLiteral("searchBtn"));
    QVERIFY(search);
    // The first search opens the sender, a receiver and its thread.
    emit search->clicked();
    QTRY_COMPARE_WITH_TIMEOUT(widget->devices().size(), 20, 5000);
    const int fds = entriesOf("/proc/self/fd");
    const int threads = entriesOf("/proc/self/task");

    // 50 more, back to back, each replacing the receiver while replies arrive.
    for (int i = 0; i < 50; ++i) {
        emit search->clicked();
        QTest::qWait(i % 10 == 0 ? 40 : 5);
    }
    QTRY_COMPARE_WITH_TIMEOUT(widget->devices().size(), 20, 5000);
    verifyConsistent(*widget);
    // Only the current receiver's thread: nothing is left running behind.
    QCOMPARE(entriesOf("/proc/self/task"), threads);
    QCOMPARE(entriesOf("/proc/self/fd"), fds);
    QVERIFY2(catcher.seen.isEmpty(), qPrintable(catcher.seen.join('\n')));

    widget.reset();
    QTRY_VERIFY_WITH_TIMEOUT(entriesOf("/proc/self/task") < threads, 10000);
    QVERIFY(entriesOf("/proc/self/fd") < fds);
}

QTEST_MAIN(TestLifecycle)
#include "tst_lifecycle.moc"
