// SPDX-License-Identifier: MIT
// The devices that need attention, told of without a window: which rows a
// device listed marks, judged under its interface's subnet, and what the
// tooltip, the reach command and the bar's summary say of them; with a
// site open, the firmware off its model's as the table's model reads it.
#include "application.h"
#include "core/search/searchgroup.h"
#include "devicefilterproxy.h"
#include "deviceproblems.h"
#include "devicerecords.h"
#include "devicetablemodel.h"
#include "interfaceentries.h"
#include "sitesession.h"

#include <QtTest>

class TestDeviceProblems : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { setUpApplication(); }
    void judgesEachDeviceUnderItsInterface_data();
    void judgesEachDeviceUnderItsInterface();
    void sharedAddressMarksBothRowsAndFollowsThem();
    void siteFirmwareReachesTheTable_data();
    void siteFirmwareReachesTheTable();
    void rowToolTipsTellTheWarnings_data();
    void rowToolTipsTellTheWarnings();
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

void TestDeviceProblems::siteFirmwareReachesTheTable_data()
{
    QTest::addColumn<bool>("siteOpen");
    QTest::newRow("no site: firmware is no cause") << false;
    QTest::newRow("a site open: the one behind its model") << true;
}

void TestDeviceProblems::siteFirmwareReachesTheTable()
{
    QFETCH(bool, siteOpen);
    Listing listing;
    DeviceProblems &problems = listing.problems;
    SiteSession site;
    if (siteOpen)
        site.openNew(SiteFile::Details());
    problems.setSite(&site);
    DeviceTableModel model(listing.search.list());
    model.setWarnings(&problems);
    DeviceFilterProxy proxy(&model);
    proxy.setAttentionOnly(true);
    const QStringList versions { "V1.5.22", "V1.5.22", "V1.2.1", "V1.5.22" };
    for (int i = 0; i < versions.size(); ++i) {
        DEVICEINFO device = DeviceRecords::device(QStringLiteral("AA:0%1").arg(i),
                                                  QStringLiteral("10.77.0.%1").arg(i + 5));
        device.version = versions.at(i);
        listing.search.list().append(device, 0, device.devaddr);
        model.appendListed();
        for (int at : problems.listed(i))
            model.noteWarned(at);
    }
    // Only the device behind the others of its model, and only with a site.
    const int marked = siteOpen ? 1 : 0;
    QCOMPARE(problems.concerned(), marked);
    QCOMPARE(model.isWarned(2), siteOpen);
    QVERIFY(!model.isWarned(0));
    QCOMPARE(proxy.rowCount(), marked);
    if (siteOpen)
        QCOMPARE(proxy.mapToSource(proxy.index(0, 0)).row(), 2);
    const QString cause = QStringLiteral("firmware V1.2.1, while 3 other TVX100T(TX) run V1.5.22");
    QCOMPARE(problems.warnings(2), siteOpen ? QStringList { cause } : QStringList());
    // The report takes the index's warnings, which know nothing of firmware.
    QCOMPARE(problems.indexWarnings(2), QStringList());
    QCOMPARE(problems.toolTip(2).contains(cause), siteOpen);
    QCOMPARE(problems.summary(false).contains(QStringLiteral("TVX100T(TX): ")), siteOpen);

    // Judged again from the list, as after a watch's move: the same mark.
    problems.reindex();
    QCOMPARE(problems.concerned(), marked);
    QCOMPARE(model.isWarned(2), siteOpen);
    // The site closed: its marks go with it.
    site.close();
    problems.refirm();
    QCOMPARE(problems.concerned(), 0);
    QVERIFY(!model.isWarned(2));
    QCOMPARE(problems.warnings(2), QStringList());
    // Clear leaves nothing to count, site or none.
    if (siteOpen)
        site.openNew(SiteFile::Details());
    problems.refirm();
    QCOMPARE(problems.concerned(), marked);
    problems.clear();
    QCOMPARE(problems.concerned(), 0);
    QVERIFY(!model.isWarned(2));
}

void TestDeviceProblems::rowToolTipsTellTheWarnings_data()
{
    QTest::addColumn<bool>("severalAddresses");
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("warned");

    QTest::newRow("one address, in the subnet") << false << "10.77.0.5" << false;
    QTest::newRow("one address, outside the subnet") << false << "192.168.5.9" << true;
    QTest::newRow("several addresses, in the subnet") << true << "10.77.0.5" << false;
    QTest::newRow("several addresses, outside the subnet") << true << "192.168.5.9" << true;
}

void TestDeviceProblems::rowToolTipsTellTheWarnings()
{
    QFETCH(bool, severalAddresses);
    QFETCH(QString, address);
    QFETCH(bool, warned);

    const InterfaceSelection::Entry other { QStringLiteral("10.77.1.1"), QStringLiteral("lab1"),
                                            QStringLiteral("h1"),
                                            QHostAddress(QStringLiteral("255.255.255.0")) };
    SearchGroup search(severalAddresses ? QList<InterfaceSelection::Entry> { ours, other }
                                        : QList<InterfaceSelection::Entry> { ours });
    InterfaceEntries entries;
    entries.insert(QStringLiteral("lab0"), ours);
    entries.insert(QStringLiteral("lab1"), other);
    DeviceProblems problems(search, entries);
    DeviceTableModel model(search.list());
    model.setToolTips(&problems.toolTips());
    search.list().append(DeviceRecords::device(QStringLiteral("AA:01"), address), 0, address);
    model.appendListed();
    problems.listed(0);

    // The card it answered on first, where several are searched; then what
    // is wrong with it, as DeviceProblems tells it.
    const QString card = severalAddresses ? RowToolTips::cardLine(ours, 1) : QString();
    QCOMPARE(problems.isWarned(0), warned);
    QCOMPARE(problems.lines(0).isEmpty(), !warned);
    QCOMPARE(problems.toolTips().lines(0), card + problems.lines(0));
    const QString tip = model.index(0, 1).data(Qt::ToolTipRole).toString();
    QCOMPARE(tip.contains(QStringLiteral("Needs attention:")), warned);
    QCOMPARE(tip.contains(QStringLiteral("Answered on 10.77.0.1 (lab0)")), severalAddresses);
    // A row that is not listed has nothing to tell.
    QCOMPARE(problems.toolTips().lines(1), QString());
}

QTEST_MAIN(TestDeviceProblems)
#include "tst_deviceproblems.moc"
