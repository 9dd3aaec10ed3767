// SPDX-License-Identifier: MIT
#include "devicerecords.h"
#include "devicewarnings.h"

#include <QtTest>

using DeviceRecords::device;
using DeviceRecords::found;

// What the command line warns about a list: each device's own faults, and
// addresses or MACs that several devices report, told once however many.
class TestDeviceWarnings : public QObject
{
    Q_OBJECT

private slots:
    void senderDiffers_data();
    void senderDiffers();
    void outsideSubnet_data();
    void outsideSubnet();
    void conflicts_data();
    void conflicts();
    void annotateKeepsConflictsApart();
};

void TestDeviceWarnings::senderDiffers_data()
{
    QTest::addColumn<QString>("reported");
    QTest::addColumn<QString>("sender");
    QTest::addColumn<bool>("warned");
    QTest::newRow("same") << "10.0.0.5" << "10.0.0.5" << false;
    QTest::newRow("other") << "10.0.0.5" << "10.0.0.6" << true;
    // A missing address is a difference too, as are the name and the IPv6 address below: only the
    // sender's own address passes.
    QTest::newRow("empty") << "" << "10.0.0.5" << true;
    QTest::newRow("not an address") << "device.local" << "10.0.0.5" << true;
    QTest::newRow("IPv6") << "::1" << "10.0.0.5" << true;
}

void TestDeviceWarnings::senderDiffers()
{
    QFETCH(QString, reported);
    QFETCH(QString, sender);
    QFETCH(bool, warned);
    const QString warning = DeviceWarnings::senderDiffers(device("aa", reported), sender);
    QCOMPARE(!warning.isEmpty(), warned);
    // The wording is left open, but the sender must be in it so that the user sees where the reply
    // came from.
    if (warned)
        QVERIFY2(warning.contains(sender), qPrintable(warning));
}

void TestDeviceWarnings::outsideSubnet_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("localAddress");
    QTest::addColumn<QString>("netmask");
    QTest::addColumn<QString>("expected");
    QTest::newRow("inside") << "10.0.0.5" << "10.0.0.1" << "255.255.255.0" << "";
    QTest::newRow("network's last address") << "10.0.0.255" << "10.0.0.1" << "255.255.255.0" << "";
    QTest::newRow("next network") << "10.0.1.5" << "10.0.0.1" << "255.255.255.0"
                                  << "address 10.0.1.5 is outside the subnet 10.0.0.0/24 of "
                                     "interface 10.0.0.1";
    // The third number is now part of the host, so both addresses fall into 10.0.0.0.
    QTest::newRow("wide mask") << "10.0.200.5" << "10.0.0.1" << "255.255.0.0" << "";
    // A last byte of 240 leaves 16 addresses to a network: 0 to 15 is the interface's, and 20
    // falls into the one that starts at 16. The mask has 28 set bits.
    QTest::newRow("narrow mask") << "10.0.0.20" << "10.0.0.1" << "255.255.255.240"
                                 << "address 10.0.0.20 is outside the subnet 10.0.0.0/28 of "
                                    "interface 10.0.0.1";
    // Silent here, whereas senderDiffers() does warn about an empty address.
    QTest::newRow("no address to compare") << "" << "10.0.0.1" << "255.255.255.0" << "";
    // An empty text gives a null QHostAddress, and without a mask there is no subnet to be outside
    // of, however far apart the addresses are.
    QTest::newRow("no netmask") << "10.9.9.9" << "10.0.0.1" << "" << "";
}

void TestDeviceWarnings::outsideSubnet()
{
    QFETCH(QString, address);
    QFETCH(QString, localAddress);
    QFETCH(QString, netmask);
    QFETCH(QString, expected);
    QCOMPARE(DeviceWarnings::outsideSubnet(device("aa", address), localAddress, QHostAddress(netmask)),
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
    // Case and separators do not matter, so aa-01 is the same MAC as AA:01, and the first spelling
    // is printed. One MAC at one address is no address conflict, only a MAC reported twice.
    QTest::newRow("one device answering twice is no conflict of address")
        << QStringList { "AA:01/10.0.0.5/a", "aa-01/10.0.0.5/a" }
        << QStringList { "MAC address AA:01 is reported by 2 devices: 10.0.0.5 \"a\" and "
                         "10.0.0.5 \"a\"" };
    // Both devices end up with an empty MAC and an empty address, and empty values must not count
    // as shared ones.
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
    // Both %1 take the number, padded to four digits, so entry 2 is AA:0002 with the name u0002.
    for (int i = 0; i < 2000; ++i)
        factory << QStringLiteral("AA:%1/192.168.1.239/u%1").arg(i, 4, 10, QLatin1Char('0'));
    // The first three devices are named and the rest counted: 2,000 - 3 is 1,997.
    QTest::newRow("2,000 devices on one address")
        << factory
        << QStringList { "address 192.168.1.239 is reported by 2,000 devices: AA:0000, AA:0001, "
                         "AA:0002 and 1,997 more" };
    // One forged MAC and address under 20,000 names: a MAC conflict only.
    QStringList forged;
    for (int i = 0; i < 20000; ++i)
        forged << QStringLiteral("AA:BB/10.0.0.7/n%1").arg(i);
    // All records share one MAC, so the shared address is no conflict between devices. Three are
    // named, and 20,000 - 3 leaves 19,997.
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
        const QStringList parts = entry.split('/');
        // The address is trimmed, so the single blank in "/ /a" becomes an empty address.
        list << found(device(parts.at(0), parts.at(1).trimmed(), parts.at(2)));
    }
    QCOMPARE(DeviceWarnings::conflicts(list), expected);
}

void TestDeviceWarnings::annotateKeepsConflictsApart()
{
    QList<FoundDevice> list { found(device("AA:01", "10.0.0.5")), found(device("AA:02", "10.0.0.6")),
                              found(device("AA:03", "10.0.0.5")) };
    // Only the second device gets a sender other than its address, so it is the one with a warning
    // of its own.
    list[1].sender = QStringLiteral("10.0.0.9");
    // The list is filled in place, while the conflicts are also returned, once each, for the
    // caller to print.
    const QStringList told =
        DeviceWarnings::annotate(list, QHostAddress(QStringLiteral("255.255.255.0")));
    QCOMPARE(told, QStringList { "address 10.0.0.5 is reported by 2 devices: AA:01 and AA:03" });
    // The conflict is each member's, but not among its own warnings.
    QCOMPARE(list.at(0).conflicts, told);
    QCOMPARE(list.at(2).conflicts, told);
    // The second device has an address and a MAC of its own, so it takes no part in the conflict.
    QVERIFY(list.at(1).conflicts.isEmpty());
    QVERIFY(list.at(0).warnings.isEmpty());
    QCOMPARE(list.at(1).warnings,
             QStringList { DeviceWarnings::senderDiffers(list.at(1).device, "10.0.0.9") });
}

QTEST_APPLESS_MAIN(TestDeviceWarnings)
#include "tst_devicewarnings.moc"
