// SPDX-License-Identifier: MIT
#include "core/output/deviceoutput.h"
#include "devicerecords.h"
#include "core/list/devicewarnings.h"

#include <QtTest>

using DeviceRecords::device;
using DeviceRecords::found;

// What the command line warns about a list: each device's own faults, and
// addresses or MACs that several devices report, told once however many.
class TestDeviceWarnings : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls a slot ending in _data first to fill a table, then runs the slot of the same
    // name once for each row. A row must stream its values in the order of the addColumn() calls,
    // with the same types.
    void senderDiffers_data();
    void senderDiffers();
    void outsideSubnet_data();
    void outsideSubnet();
    void conflicts_data();
    void conflicts();
    void annotateKeepsConflictsApart();
    void groupsByCause_data();
    void groupsByCause();
};

void TestDeviceWarnings::senderDiffers_data()
{
    QTest::addColumn<QString>("reported");
    QTest::addColumn<QString>("sender");
    QTest::addColumn<bool>("warned");
    QTest::newRow("same") << "10.0.0.5"
                          << "10.0.0.5" << false;
    QTest::newRow("other") << "10.0.0.5"
                           << "10.0.0.6" << true;
    // An empty or unreadable reported address still counts as differing from the sender, so the
    // device is warned about rather than passed over.
    QTest::newRow("empty") << ""
                           << "10.0.0.5" << true;
    QTest::newRow("not an address") << "device.local"
                                    << "10.0.0.5" << true;
    QTest::newRow("IPv6") << "::1"
                          << "10.0.0.5" << true;
}

void TestDeviceWarnings::senderDiffers()
{
    QFETCH(QString, reported);
    QFETCH(QString, sender);
    QFETCH(bool, warned);
    const QString warning = DeviceWarnings::senderDiffers(device("aa", reported), sender);
    QCOMPARE(!warning.isEmpty(), warned);
    // Only the sender's presence in the text is checked here. The full wording is pinned by the
    // lines in groupsByCause_data().
    if (warned)
        QVERIFY2(warning.contains(sender), qPrintable(warning));
}

void TestDeviceWarnings::outsideSubnet_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("localAddress");
    QTest::addColumn<QString>("netmask");
    QTest::addColumn<QString>("expected");
    QTest::newRow("inside") << "10.0.0.5"
                            << "10.0.0.1"
                            << "255.255.255.0"
                            << "";
    QTest::newRow("network's last address") << "10.0.0.255"
                                            << "10.0.0.1"
                                            << "255.255.255.0"
                                            << "";
    QTest::newRow("next network") << "10.0.1.5"
                                  << "10.0.0.1"
                                  << "255.255.255.0"
                                  << "address 10.0.1.5 is outside the subnet 10.0.0.0/24 of "
                                     "interface 10.0.0.1";
    QTest::newRow("wide mask") << "10.0.200.5"
                               << "10.0.0.1"
                               << "255.255.0.0"
                               << "";
    QTest::newRow("narrow mask") << "10.0.0.20"
                                 << "10.0.0.1"
                                 << "255.255.255.240"
                                 << "address 10.0.0.20 is outside the subnet 10.0.0.0/28 of "
                                    "interface 10.0.0.1";
    // With no address there is nothing to place in a subnet, so this rule stays silent;
    // senderDiffers() is the one that warns about an empty address.
    QTest::newRow("no address to compare") << ""
                                           << "10.0.0.1"
                                           << "255.255.255.0"
                                           << "";
    QTest::newRow("no netmask") << "10.9.9.9"
                                << "10.0.0.1"
                                << ""
                                << "";
}

void TestDeviceWarnings::outsideSubnet()
{
    QFETCH(QString, address);
    QFETCH(QString, localAddress);
    QFETCH(QString, netmask);
    QFETCH(QString, expected);
    // An empty netmask string makes a null QHostAddress here, which is how the "no netmask" row
    // reaches the rule.
    QCOMPARE(
        DeviceWarnings::outsideSubnet(device("aa", address), localAddress, QHostAddress(netmask)),
        expected);
}

void TestDeviceWarnings::conflicts_data()
{
    // Each device as "mac/address/name".
    QTest::addColumn<QStringList>("devices");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("two MACs, one address")
        << QStringList { "AA:01/10.0.0.5/a", "AA:02/10.0.0.6/b", "AA:03/10.0.0.5/c" }
        << QStringList { "address 10.0.0.5 is reported by 2 devices: AA:01 and AA:03" };
    QTest::newRow("one device answering twice is no conflict of address")
        << QStringList { "AA:01/10.0.0.5/a", "aa-01/10.0.0.5/a" }
        << QStringList { "MAC address AA:01 is reported by 2 devices: 10.0.0.5 \"a\" and "
                         "10.0.0.5 \"a\"" };
    // Both records have a blank address and a blank MAC. Two blanks must not count as a shared
    // value, or every device that leaves a field out would conflict with the others.
    QTest::newRow("no address, no MAC: nothing to share")
        << QStringList { "/ /a", "//b" } << QStringList();
    QTest::newRow("each conflict once, in order of appearance")
        << QStringList { "AA:09/10.0.0.9/x", "AA:01/10.0.0.5/a", "AA:01/10.0.0.6/b",
                         "AA:02/10.0.0.9/y" }
        << QStringList { "address 10.0.0.9 is reported by 2 devices: AA:09 and AA:02",
                         "MAC address AA:01 is reported by 2 devices: 10.0.0.5 \"a\" and "
                         "10.0.0.6 \"b\"" };

    // Fresh units all on their factory address: one line, not one per pair.
    QStringList factory;
    for (int i = 0; i < 2000; ++i)
        factory << QStringLiteral("AA:%1/192.168.1.239/u%1").arg(i, 4, 10, QLatin1Char('0'));
    QTest::newRow("2,000 devices on one address")
        << factory
        << QStringList { "address 192.168.1.239 is reported by 2,000 devices: AA:0000, AA:0001, "
                         "AA:0002 and 1,997 more" };
    // One forged MAC and address under 20,000 names: a MAC conflict only.
    QStringList forged;
    // An address conflict needs different MACs, and here there is one, so only the MAC line is
    // expected. At this size comparing each record with each other one would take about 200
    // million comparisons.
    for (int i = 0; i < 20000; ++i)
        forged << QStringLiteral("AA:BB/10.0.0.7/n%1").arg(i);
    QTest::newRow("20,000 records, one MAC, one address")
        << forged
        << QStringList { "MAC address AA:BB is reported by 20,000 devices: 10.0.0.7 \"n0\", "
                         "10.0.0.7 \"n1\", 10.0.0.7 \"n2\" and 19,997 more" };
}

void TestDeviceWarnings::conflicts()
{
    QFETCH(QStringList, devices);
    QFETCH(QStringList, expected);
    QList<FoundDevice> list;
    for (const QString &entry : std::as_const(devices)) {
        // split() keeps empty parts, so "//b" still gives three and at(2) stays in range. Each
        // entry in the table must therefore hold both slashes.
        const QStringList parts = entry.split('/');
        list << found(device(parts.at(0), parts.at(1).trimmed(), parts.at(2)));
    }
    QCOMPARE(DeviceWarnings::conflicts(list), expected);
}

void TestDeviceWarnings::annotateKeepsConflictsApart()
{
    QList<FoundDevice> list { found(device("AA:01", "10.0.0.5")),
                              found(device("AA:02", "10.0.0.6")),
                              found(device("AA:03", "10.0.0.5")) };
    // This gives the middle device a fault of its own and no share in the conflict, while the
    // outer two share an address and have no other fault, so a mix-up between the two lists would
    // show.
    list[1].sender = QStringLiteral("10.0.0.9");
    // annotate() does two things at once: it writes warnings and conflicts into the devices of the
    // list and returns the conflict lines, each once.
    const QStringList told = DeviceWarnings::annotate(
        list, QHostAddress(QStringLiteral("255.255.255.0")));
    QCOMPARE(told, QStringList { "address 10.0.0.5 is reported by 2 devices: AA:01 and AA:03" });
    // The conflict is each member's, but not among its own warnings.
    QCOMPARE(list.at(0).conflicts, told);
    QCOMPARE(list.at(2).conflicts, told);
    QVERIFY(list.at(1).conflicts.isEmpty());
    QVERIFY(list.at(0).warnings.isEmpty());
    QCOMPARE(list.at(1).warnings,
             QStringList { DeviceWarnings::senderDiffers(list.at(1).device, "10.0.0.9") });
}

void TestDeviceWarnings::groupsByCause_data()
{
    // Devices found on 10.0.0.1/24 as "mac/address/sender", then as many
    // as relayed behind one relay (DeviceRecords::behindOneRelay()); the
    // lines standard error gets for them.
    QTest::addColumn<QStringList>("devices");
    QTest::addColumn<int>("relayed");
    QTest::addColumn<QStringList>("lines");
    QTest::newRow("no warning") << QStringList { "AA:01/10.0.0.5/10.0.0.5" } << 0 << QStringList();
    QTest::newRow("one device behind a router: told as ever")
        << QStringList { "AA:01/10.78.0.1/10.0.0.2" } << 0
        << QStringList { "warning: device AA:01 (10.78.0.1) on 10.0.0.1: reports address "
                         "\"10.78.0.1\" but its reply came from 10.0.0.2",
                         "warning: device AA:01 (10.78.0.1) on 10.0.0.1: address 10.78.0.1 is "
                         "outside the subnet 10.0.0.0/24 of interface 10.0.0.1" };
    // Each of the 2,000 devices breaks the same two rules, so two lines replace 4,000.
    QTest::newRow("2,000 devices behind one relay: a line per cause")
        << QStringList() << 2000
        << QStringList { "warning: on 10.0.0.1: the replies of 2,000 devices came from 10.0.0.2, "
                         "not from the addresses they report: AA:BB:00:00:00:00 (10.78.0.1), "
                         "AA:BB:00:00:00:01 (10.78.0.2), AA:BB:00:00:00:02 (10.78.0.3) and "
                         "1,997 more",
                         "warning: on 10.0.0.1: 2,000 devices have addresses outside the subnet "
                         "10.0.0.0/24 of interface 10.0.0.1: AA:BB:00:00:00:00 (10.78.0.1), "
                         "AA:BB:00:00:00:01 (10.78.0.2), AA:BB:00:00:00:02 (10.78.0.3) and "
                         "1,997 more" };
    // The causes come in a fixed order: sender, subnet, shared address, shared MAC. Size counts
    // only within a cause: the three relayed devices are added to the list last but come before
    // AA:10, which is alone behind its sender. AA:14 has no fault and appears in no line.
    QTest::newRow("mixed causes, the largest group first")
        << QStringList { "AA:10/10.0.0.9/10.0.0.3",   "AA:11/10.0.0.20/10.0.0.20",
                         "AA:12/10.0.0.20/10.0.0.20", "AA:13/10.0.0.30/10.0.0.30",
                         "AA:13/10.0.0.31/10.0.0.31", "AA:14/10.0.0.40/10.0.0.40" }
        << 3
        << QStringList { "warning: on 10.0.0.1: the replies of 3 devices came from 10.0.0.2, not "
                         "from the addresses they report: AA:BB:00:00:00:00 (10.78.0.1), "
                         "AA:BB:00:00:00:01 (10.78.0.2) and AA:BB:00:00:00:02 (10.78.0.3)",
                         "warning: device AA:10 (10.0.0.9) on 10.0.0.1: reports address "
                         "\"10.0.0.9\" but its reply came from 10.0.0.3",
                         "warning: on 10.0.0.1: 3 devices have addresses outside the subnet "
                         "10.0.0.0/24 of interface 10.0.0.1: AA:BB:00:00:00:00 (10.78.0.1), "
                         "AA:BB:00:00:00:01 (10.78.0.2) and AA:BB:00:00:00:02 (10.78.0.3)",
                         "warning: on 10.0.0.1: address 10.0.0.20 is reported by 2 devices: AA:11 "
                         "and AA:12",
                         "warning: on 10.0.0.1: MAC address AA:13 is reported by 2 devices: "
                         "10.0.0.30 \"dev\" and 10.0.0.31 \"dev\"" };
    // An empty sender is a key like any other: both devices differ from it and share it, so they
    // form one group of two, and the sender's place in the line stays blank.
    QTest::newRow("no sender known: a group of its own")
        << QStringList { "AA:01/10.0.0.11/", "AA:02/10.0.0.12/" } << 0
        << QStringList { "warning: on 10.0.0.1: the replies of 2 devices came from , not from the "
                         "addresses they report: AA:01 (10.0.0.11) and AA:02 (10.0.0.12)" };
    // Six senders make six groups of one. The first three get their own lines and the other three
    // are folded into one, which names the senders instead of the devices.
    QTest::newRow("each device behind a sender of its own: the rest in one line")
        << QStringList { "AA:01/10.0.0.11/10.0.0.51", "AA:02/10.0.0.12/10.0.0.52",
                         "AA:03/10.0.0.13/10.0.0.53", "AA:04/10.0.0.14/10.0.0.54",
                         "AA:05/10.0.0.15/10.0.0.55", "AA:06/10.0.0.16/10.0.0.56" }
        << 0
        << QStringList { "warning: device AA:01 (10.0.0.11) on 10.0.0.1: reports address "
                         "\"10.0.0.11\" but its reply came from 10.0.0.51",
                         "warning: device AA:02 (10.0.0.12) on 10.0.0.1: reports address "
                         "\"10.0.0.12\" but its reply came from 10.0.0.52",
                         "warning: device AA:03 (10.0.0.13) on 10.0.0.1: reports address "
                         "\"10.0.0.13\" but its reply came from 10.0.0.53",
                         "warning: on 10.0.0.1: the replies of 3 more devices came from 3 other "
                         "senders, not from the addresses they report: 10.0.0.54, 10.0.0.55 and "
                         "10.0.0.56" };
    QStringList pairs;
    for (int k = 0; k < 240; ++k) {
        for (int twin = 1; twin <= 2; ++twin)
            pairs << QStringLiteral("AA:%1:%2/10.0.0.%3/10.0.0.%3")
                         .arg(k, 3, 10, QLatin1Char('0'))
                         .arg(twin)
                         .arg(k + 10);
    }
    QTest::newRow("240 addresses each reported twice: the rest in one line")
        << pairs << 0
        << QStringList {
               "warning: on 10.0.0.1: address 10.0.0.10 is reported by 2 devices: AA:000:1 "
               "and AA:000:2",
               "warning: on 10.0.0.1: address 10.0.0.11 is reported by 2 devices: AA:001:1 "
               "and AA:001:2",
               "warning: on 10.0.0.1: address 10.0.0.12 is reported by 2 devices: AA:002:1 "
               "and AA:002:2",
               "warning: on 10.0.0.1: 237 more addresses are each reported by several "
               "devices: 10.0.0.13, 10.0.0.14, 10.0.0.15 and 234 more"
           };
}

// Standard error tells a cause once for the devices that share it, from
// the same rules that give each device its own warnings; no device with a
// warning is left out of the lines, and none is in a line it has no part in.
void TestDeviceWarnings::groupsByCause()
{
    QFETCH(QStringList, devices);
    QFETCH(int, relayed);
    QFETCH(QStringList, lines);
    QList<FoundDevice> list;
    for (const QString &entry : std::as_const(devices)) {
        const QStringList parts = entry.split('/');
        FoundDevice f = found(device(parts.at(0), parts.at(1)));
        f.sender = parts.at(2);
        list << f;
    }
    // The relayed devices go behind the listed ones, so a row's own entries keep the first
    // positions in the list.
    list += DeviceRecords::behindOneRelay(relayed);
    const QHostAddress netmask(QStringLiteral("255.255.255.0"));

    // The groups are made from the list before annotate() has touched any device, so they cannot
    // lean on warnings already stored there. Their members are positions in this list, which must
    // keep its order as long as the groups are used.
    const QList<DeviceWarnings::Group> groups = DeviceWarnings::byCause(list, netmask);
    QCOMPARE(DeviceOutput::warningLines(list, groups), lines);
    // The devices' own causes come before the shared ones, and byCause() must add nothing beyond
    // the two parts.
    QCOMPARE(groups,
             DeviceWarnings::ownByCause(list, netmask) + DeviceWarnings::sharedByCause(list));

    // A copy, because annotate() writes into the list it is given. The positions stay the same, so
    // group members index both lists.
    QList<FoundDevice> annotated = list;
    DeviceWarnings::annotate(annotated, netmask);
    QVector<int> told(list.size(), 0);
    for (const DeviceWarnings::Group &group : groups) {
        QVERIFY(!group.members.isEmpty());
        for (int i : group.members)
            ++told[i];
        // A group of one must carry the very text that annotate() stores for that device, so the
        // two ways of telling a fault cannot drift apart.
        if (group.members.size() == 1)
            QVERIFY(annotated.at(group.members.constFirst()).warnings.contains(group.text));
    }
    for (int i = 0; i < list.size(); ++i) {
        const FoundDevice &f = annotated.at(i);
        // Each device must be in as many groups as it has warnings and conflicts. In the mixed row
        // a relayed device has 2 warnings and is in 2 groups, AA:11 has 1 conflict and is in 1
        // group, and AA:14 has 0 of both. A device left out or put in a wrong group upsets its
        // count.
        QCOMPARE(told.at(i), int(f.warnings.size() + f.conflicts.size()));
    }
}

// No application object is created, so a test added here must not need an event loop.
QTEST_APPLESS_MAIN(TestDeviceWarnings)
#include "tst_devicewarnings.moc"
