// SPDX-License-Identifier: MIT
#include "application.h"
#include "lab/clirun.h"
#include "lab/fleetprocess.h"
#include "lab/labtest.h"
#include "lab/netnslab.h"
#include "tablecells.h"
#include "widget.h"

#include <QPushButton>
#include <QTableView>
#include <QtTest>

#include <memory>
#include <vector>

namespace {

// The devices of the site: each a fleet of its own on the device side,
// answering from the address it reports unless it is behind the relay.
struct Member
{
    const char *address; // on the device side, the fleet's --address
    QStringList arguments;
};

const QList<Member> site {
    // Two clean devices.
    { "10.77.0.11", { "--count", "1", "--seed", "11", "--own-address" } },
    { "10.77.0.12", { "--count", "1", "--seed", "12", "--own-address" } },
    // Two devices on one address.
    { "10.77.0.30", { "--count", "2", "--seed", "30", "--own-address" } },
    // One device cloned: one MAC on two addresses.
    { "10.77.0.31", { "--count", "1", "--seed", "31", "--own-address" } },
    { "10.77.0.32", { "--count", "1", "--seed", "31", "--own-address" } },
    // A device of another subnet on the same link.
    { "10.78.0.40", { "--count", "1", "--seed", "40", "--own-address" } },
    // Two devices of another network behind a relay on the lab's device address.
    { "10.77.0.2", { "--count", "2", "--seed", "2" } },
};

} // namespace

// A site with every kind of problem, through real datagrams in the lab: the
// window marks the devices a warning concerns and shows only them at a
// press, and tells how to reach the one outside the subnet; the command
// line warns about the same and hints the same command.
class TestProblemsLab : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void windowMarksTheDevicesThatNeedAttention();
    void commandLineHintsTheSameCommand();

private:
    std::unique_ptr<NetnsLab> m_lab;
    std::vector<std::unique_ptr<FleetProcess>> m_fleets;
};

void TestProblemsLab::initTestCase()
{
    setUpApplication();
    ENTER_LAB(m_lab);
    for (const Member &member : site) {
        if (QLatin1String(member.address) != QLatin1String(NetnsLab::deviceAddress)) {
            const QString address = QLatin1String(member.address) + QStringLiteral("/24");
            QString output;
            QVERIFY2(m_lab->ip(m_lab->deviceNamespace(), { "addr", "add", address, "dev", "dev0" },
                               &output),
                     qPrintable(output));
        }
        m_fleets.push_back(std::make_unique<FleetProcess>(*m_lab));
        QString error;
        QVERIFY2(m_fleets.back()->start(
                     QStringList { "--address", member.address } + member.arguments, &error),
                 qPrintable(error));
    }
}

void TestProblemsLab::cleanupTestCase()
{
    m_fleets.clear();
    m_lab.reset();
}

void TestProblemsLab::windowMarksTheDevicesThatNeedAttention()
{
    Widget widget;
    widget.show();
    QVERIFY(QTest::qWaitForWindowExposed(&widget));
    QVERIFY(selectLabAddress(widget));
    auto *button = widget.findChild<QPushButton *>("searchBtn");
    QTest::mouseClick(button, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(button->isEnabled(), 15000);
    QCOMPARE(widget.devices().size(), 9);

    QTableView *table = TableCells::table(&widget);
    QStringList marked;
    for (int row = 0; row < TableCells::rows(table); ++row) {
        const DEVICEINFO &d = widget.devices().at(row);
        if (!TableCells::data(table, row, 0, Qt::DecorationRole).isNull())
            marked << d.devaddr;
    }
    marked.sort();
    QCOMPARE(widget.attentionCount(), 7);
    // The relay's two report addresses of the fleet's own, in 10.78.x.y.
    QCOMPARE(marked.size(), 7);
    QCOMPARE(marked.mid(0, 5),
             QStringList({ "10.77.0.30", "10.77.0.30", "10.77.0.31", "10.77.0.32", "10.78.0.40" }));
    QVERIFY(!marked.contains("10.77.0.11") && !marked.contains("10.77.0.12"));

    for (int row = 0; row < TableCells::rows(table); ++row) {
        const DEVICEINFO &d = widget.devices().at(row);
        const QString tip = widget.problemToolTip(row);
        if (d.devaddr == "10.77.0.30")
            QVERIFY2(tip.contains("address 10.77.0.30 is reported by 2 devices"), qPrintable(tip));
        else if (d.devaddr == "10.77.0.31" || d.devaddr == "10.77.0.32")
            // In the order they answered, which two fleets do not keep.
            QVERIFY2(
                tip.contains("MAC address " + d.devmac + " is reported by 2 devices: 10.77.0.3")
                    && tip.contains("10.77.0.31 &quot;") && tip.contains("10.77.0.32 &quot;"),
                qPrintable(tip));
        else if (d.devaddr == "10.78.0.40") {
            QVERIFY2(tip.contains("address 10.78.0.40 is outside the subnet 10.77.0.0/24 of "
                                  "interface 10.77.0.1"),
                     qPrintable(tip));
            // It answered from the address it reports: nothing else is wrong.
            QVERIFY(!tip.contains("came from"));
            QCOMPARE(widget.reachCommand(row),
                     QStringLiteral("ip addr add 10.78.0.253/24 dev tool0"));
            QVERIFY(tip.contains("ip addr add 10.78.0.253/24 dev tool0"));
        } else if (d.devaddr.startsWith("10.78.")) {
            QVERIFY2(tip.contains("reports address &quot;" + d.devaddr
                                  + "&quot; but its reply came from 10.77.0.2"),
                     qPrintable(tip));
            QVERIFY(tip.contains("is outside the subnet 10.77.0.0/24"));
        } else {
            QCOMPARE(tip, QString());
            QCOMPARE(widget.reachCommand(row), QString());
        }
    }

    auto *attention = widget.findChild<QPushButton *>("attentionBtn");
    QVERIFY(attention->isVisible());
    QCOMPARE(attention->text(), QStringLiteral("7 devices need attention"));
    QTest::mouseClick(attention, Qt::LeftButton);
    // The rows shown are the table's: each one's tooltip tells what is wrong.
    QCOMPARE(TableCells::rows(table), 7);
    for (int row = 0; row < TableCells::rows(table); ++row)
        QVERIFY(!TableCells::data(table, row, 0, Qt::ToolTipRole).toString().isEmpty());
    QTest::mouseClick(attention, Qt::LeftButton);
    QCOMPARE(TableCells::rows(table), int(widget.devices().size()));

    // A second search finds the same and shows the same; Clear takes it away.
    QTest::mouseClick(button, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(button->isEnabled(), 15000);
    QCOMPARE(widget.attentionCount(), 7);
    widget.findChild<QPushButton *>("clearBtn")->click();
    QVERIFY(!attention->isVisible());
}

void TestProblemsLab::commandLineHintsTheSameCommand()
{
    const CliRun run = runToEnd(m_lab->execIn(m_lab->toolNamespace())
                                << QStringLiteral(CLI_BIN) << "-i" << NetnsLab::toolAddress
                                << "--duration"
                                << "1");
    QCOMPARE(run.exitCode, 0);
    const QByteArray err = run.err;
    for (const QByteArray &told :
         { QByteArray("warning: on 10.77.0.1: address 10.77.0.30 is reported by 2 devices"),
           QByteArray(" is reported by 2 devices: 10.77.0.3"),
           QByteArray("warning: on 10.77.0.1: the replies of 2 devices came from 10.77.0.2"),
           QByteArray("hint: on 10.77.0.1: to reach 10.78.0.0/24 from this computer, add an "
                      "address of it, such as 10.78.0.253/24 if no other device has it (as "
                      "root): ip addr add 10.78.0.253/24 dev tool0\n") })
        QVERIFY2(err.contains(told), qPrintable(QString::fromUtf8(err + "lacks: " + told)));
    QCOMPARE(run.out.count('\n'), 10);
}

QTEST_MAIN(TestProblemsLab)
#include "tst_problemslab.moc"
