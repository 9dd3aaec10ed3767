// SPDX-License-Identifier: MIT
// The devices that need attention, told of without a window: which rows a
// device listed marks, judged under its interface's subnet, and what the
// tooltip, the reach command and the bar's summary say of them.
#include "application.h"
#include "core/search/searchgroup.h"
#include "deviceproblems.h"
#include "devicerecords.h"
#include "interfaceentries.h"

#include <QtTest>

class TestDeviceProblems : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { setUpApplication(); }
    void judgesEachDeviceUnderItsInterface_data();
    void judgesEachDeviceUnderItsInterface();
    void sharedAddressMarksBothRowsAndFollowsThem();
};

namespace {

const InterfaceSelection::Entry ours { QStringLiteral("10.77.0.1"), QStringLiteral("lab0"),
                                       QStringLiteral("h0"),
                                       QHostAddress(QStringLiteral("255.255.255.0")) };

// One search on ours, the box holding its entry.
struct Listing
{
    SearchGroup search { { ours } };
    InterfaceEntries entries;
    DeviceProblems problems { search, entries };

    Listing() { entries.insert(QStringLiteral("lab0"), ours); }

    QList<int> list(const QString &mac, const QString &address, const QString &sender)
    {
        search.list().append(DeviceRecords::device(mac, address), 0, sender);
        return problems.listed(search.list().size() - 1);
    }
};

} // namespace

void TestDeviceProblems::judgesEachDeviceUnderItsInterface_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("sender");
    QTest::addColumn<bool>("warned");
    QTest::addColumn<bool>("reachable");

    QTest::newRow("in the subnet, from itself") << "10.77.0.5"
                                                << "10.77.0.5" << false << false;
    QTest::newRow("outside the subnet") << "192.168.5.9"
                                        << "192.168.5.9" << true << true;
    QTest::newRow("from another address") << "10.77.0.5"
                                          << "10.77.0.9" << true << false;
    // Handed in by a tool, from no socket: where it came from is not judged.
    QTest::newRow("no sender") << "192.168.5.9"
                               << "" << false << false;
}

void TestDeviceProblems::judgesEachDeviceUnderItsInterface()
{
    QFETCH(QString, address);
    QFETCH(QString, sender);
    QFETCH(bool, warned);
    QFETCH(bool, reachable);

    Listing listing;
    const QList<int> marked = listing.list(QStringLiteral("AA:01"), address, sender);
    const DeviceProblems &problems = listing.problems;
    QCOMPARE(marked, warned ? QList<int> { 0 } : QList<int>());
    QCOMPARE(problems.isWarned(0), warned);
    QCOMPARE(problems.concerned(), warned ? 1 : 0);
    QCOMPARE(problems.warnings(0).isEmpty(), !warned);
    QCOMPARE(problems.toolTip(0).isEmpty(), !warned);
    QCOMPARE(problems.summary(false).isEmpty(), !warned);
    QCOMPARE(problems.reachCommand(0).isEmpty(), !reachable);
    // The tooltip offers the command only where there is one to copy.
    QCOMPARE(problems.toolTip(0).contains(QStringLiteral("Right-click")), reachable);
    QVERIFY(!problems.isWarned(1));
}

void TestDeviceProblems::sharedAddressMarksBothRowsAndFollowsThem()
{
    Listing listing;
    QCOMPARE(listing.list(QStringLiteral("AA:01"), QStringLiteral("10.77.0.7"),
                          QStringLiteral("10.77.0.7")),
             QList<int>());
    QCOMPARE(listing.list(QStringLiteral("AA:02"), QStringLiteral("10.77.0.8"),
                          QStringLiteral("10.77.0.8")),
             QList<int>());
    // A third device on the first one's address: both draw the warning now.
    QCOMPARE(listing.list(QStringLiteral("AA:03"), QStringLiteral("10.77.0.7"),
                          QStringLiteral("10.77.0.7")),
             (QList<int> { 0, 2 }));
    DeviceProblems &problems = listing.problems;
    QCOMPARE(problems.concerned(), 2);
    QVERIFY(problems.warnings(2).join(' ').contains(QStringLiteral("AA:01")));

    // Rows reordered (row r now holds what row oldRowOf[r] held): the marks follow.
    problems.reorder({ 1, 0, 2 });
    QVERIFY(!problems.isWarned(0));
    QVERIFY(problems.isWarned(1));
    QVERIFY(problems.isWarned(2));
    // Judged again from the list, which did not move: its rows 0 and 2.
    problems.reindex();
    QCOMPARE(problems.concerned(), 2);
    QVERIFY(problems.isWarned(0));
    QVERIFY(!problems.isWarned(1));
    problems.clear();
    QCOMPARE(problems.concerned(), 0);
    QVERIFY(!problems.isWarned(0));
}

QTEST_MAIN(TestDeviceProblems)
#include "tst_deviceproblems.moc"
