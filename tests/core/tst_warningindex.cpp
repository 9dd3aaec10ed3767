// SPDX-License-Identifier: MIT
#include "core/list/devicewarnings.h"
#include "core/output/subnetfix.h"
#include "core/list/warningindex.h"
#include "devicerecords.h"

#include <QtTest>

using DeviceRecords::device;
using DeviceRecords::found;

namespace {

const QHostAddress slash24(QStringLiteral("255.255.255.0"));

// "AA:01/10.0.0.5" (sender the address), "AA:01/10.0.0.5<10.0.0.2" (the
// reply from 10.0.0.2), "AA:01/10.0.0.5<" (handed in, no sender), each
// found on 10.0.0.1 unless "@10.0.0.254" (a second card on the subnet) ends it.
FoundDevice parsed(QString text)
{
    QString card = QStringLiteral("10.0.0.1");
    const int on = text.lastIndexOf(QLatin1Char('@'));
    if (on >= 0) {
        card = text.mid(on + 1);
        text.truncate(on);
    }
    const int from = text.indexOf(QLatin1Char('<'));
    const QString who = from < 0 ? text : text.left(from);
    const int slash = who.indexOf(QLatin1Char('/'));
    FoundDevice f = found(device(who.left(slash), who.mid(slash + 1)), card);
    if (from >= 0)
        f.sender = text.mid(from + 1);
    return f;
}

// The command line's warnings for a list from several cards: each card's
// devices annotated as one search's, in list order.
QList<FoundDevice> annotatedByCard(const QList<FoundDevice> &list, const QHostAddress &netmask)
{
    QMap<QString, QList<int>> rowsOn;
    for (int row = 0; row < list.size(); ++row)
        rowsOn[list.at(row).interfaceAddress] << row;
    QList<FoundDevice> whole = list;
    for (const QList<int> &rows : std::as_const(rowsOn)) {
        QList<FoundDevice> card;
        for (int row : rows)
            card << list.at(row);
        DeviceWarnings::annotate(card, netmask);
        for (int i = 0; i < rows.size(); ++i)
            whole[rows.at(i)] = card.at(i);
    }
    return whole;
}

QStringList sorted(QStringList list)
{
    list.sort();
    return list;
}

} // namespace

// Which devices of a growing list draw a warning, kept as each arrives, and
// what reaches a device outside the subnet: the same verdicts and texts as
// the whole list's warnings, and commands that stay one safe line.
class TestWarningIndex : public QObject
{
    Q_OBJECT

private slots:
    void agreesWithTheWholeList_data();
    void agreesWithTheWholeList();
    void reorderedAgreesWithOneBuiltInThatOrder_data();
    void reorderedAgreesWithOneBuiltInThatOrder();
    void aDeviceWithoutSenderIsNotJudgedByIt();
    void clearForgetsAll();
    void suggestion_data();
    void suggestion();
    void command_data();
    void command();
    void adviceNamesTheFix();
    void hintsTellEachSubnetOnce();
};

void TestWarningIndex::agreesWithTheWholeList_data()
{
    QTest::addColumn<QStringList>("devices");
    QTest::newRow("clean") << QStringList { "AA:01/10.0.0.5", "AA:02/10.0.0.6" };
    QTest::newRow("one address, two MACs")
        << QStringList { "AA:01/10.0.0.5", "AA:02/10.0.0.6", "AA:03/10.0.0.5" };
    QTest::newRow("one device answering twice, changed, is no conflict of address")
        << QStringList { "AA:01/10.0.0.5", "aa:01/10.0.0.5" };
    QTest::newRow("a third MAC on a shared address")
        << QStringList { "AA:01/10.0.0.5", "AA:01/10.0.0.5", "AA:02/10.0.0.5", "AA:03/10.0.0.5" };
    QTest::newRow("one MAC, two addresses") << QStringList { "AA:01/10.0.0.5", "AA:01/10.0.0.9" };
    QTest::newRow("both at once") << QStringList { "AA:01/10.0.0.5", "AA:02/10.0.0.5",
                                                   "AA:01/10.0.0.7", "AA:04/10.0.0.8" };
    QTest::newRow("no address, no MAC share nothing")
        << QStringList { "AA:01/<10.0.0.7", "AA:02/<10.0.0.8", "/10.0.0.5", "/10.0.0.6" };
    QTest::newRow("reply through another address")
        << QStringList { "AA:01/10.0.0.9<10.0.0.2", "AA:02/10.0.0.3" };
    QTest::newRow("outside the subnet") << QStringList { "AA:01/10.78.0.2", "AA:02/10.0.0.3" };
    QTest::newRow("behind a relay, outside the subnet")
        << QStringList { "AA:01/10.78.0.2<10.0.0.2", "AA:02/10.78.0.3<10.0.0.2" };
    QStringList many;
    for (int i = 0; i < 40; ++i)
        many << QStringLiteral("AA:%1/10.0.0.%2").arg(i % 13).arg(i % 7 + 1);
    QTest::newRow("many overlapping") << many;
    QTest::newRow("one device heard on two cards shares nothing with itself")
        << QStringList { "AA:01/10.0.0.5", "AA:01/10.0.0.5@10.0.0.254" };
    QTest::newRow("shared on one card, alone on the other")
        << QStringList { "AA:01/10.0.0.5", "AA:02/10.0.0.5", "AA:01/10.0.0.5@10.0.0.254",
                         "AA:03/10.0.0.9@10.0.0.254", "AA:03/10.0.0.8@10.0.0.254" };
    QTest::newRow("hostile fields") << QStringList { QStringLiteral("<b>x</b>/10.0.0.5\x1b[2J"),
                                                     QStringLiteral("AA:02/10.0.0.5\x1b[2J"),
                                                     QStringLiteral("<b>x</b>/10.0.0.6") };
}

// After every device appended, each row draws a warning exactly when the
// whole list's annotate() gives it one, with the same texts; append() names
// the rows that drew their first one.
void TestWarningIndex::agreesWithTheWholeList()
{
    QFETCH(QStringList, devices);
    WarningIndex index;
    QList<FoundDevice> list;
    QSet<int> before;
    for (const QString &text : devices) {
        list << parsed(text);
        const QList<int> warned = index.append(list.constLast(), slash24);
        const QList<FoundDevice> whole = annotatedByCard(list, slash24);
        QSet<int> now;
        for (int row = 0; row < whole.size(); ++row) {
            const QStringList expected = whole.at(row).warnings + whole.at(row).conflicts;
            QCOMPARE(index.concerns(row), !expected.isEmpty());
            if (!expected.isEmpty())
                now << row;
            const QStringList texts = index.warnings(
                row, [&](int i) { return list.at(i); }, slash24);
            QCOMPARE(sorted(texts), sorted(expected));
        }
        QCOMPARE(index.concerned(), now.size());
        QList<int> first = (now - before).values();
        std::sort(first.begin(), first.end());
        QCOMPARE(warned, first);
        before = now;
    }
    QCOMPARE(index.size(), devices.size());
}

void TestWarningIndex::reorderedAgreesWithOneBuiltInThatOrder_data()
{
    agreesWithTheWholeList_data();
}

// A sort reorders the rows: the index then answers for every row as one made
// by appending the devices in their new order, and goes on from there.
void TestWarningIndex::reorderedAgreesWithOneBuiltInThatOrder()
{
    QFETCH(QStringList, devices);
    QList<FoundDevice> list;
    for (const QString &text : devices)
        list << parsed(text);
    const int n = list.size();
    QVector<QVector<int>> orders { QVector<int>(n), QVector<int>(n), QVector<int>(n) };
    for (int row = 0; row < n; ++row) {
        orders[0][row] = n - 1 - row;
        orders[1][row] = (row + 1) % n;
        // Odd rows first, then even: apart what were neighbours.
        orders[2][row] = row < n / 2 ? 2 * row + 1 : 2 * (row - n / 2);
    }
    for (const QVector<int> &oldRowOf : std::as_const(orders)) {
        WarningIndex index;
        for (const FoundDevice &found : std::as_const(list))
            index.append(found, slash24);
        index.reorder(oldRowOf);
        WarningIndex fresh;
        QList<FoundDevice> reordered;
        for (int row = 0; row < n; ++row) {
            reordered << list.at(oldRowOf.at(row));
            fresh.append(reordered.constLast(), slash24);
        }
        QCOMPARE(index.concerned(), fresh.concerned());
        for (int row = 0; row < n; ++row) {
            QCOMPARE(index.causes(row), fresh.causes(row));
            QCOMPARE(index.sharingAddress(reordered.at(row)),
                     fresh.sharingAddress(reordered.at(row)));
            QCOMPARE(index.sharingMac(reordered.at(row)), fresh.sharingMac(reordered.at(row)));
        }
        // One more device after the sort: the same rows draw their first warning.
        const FoundDevice more = parsed(QStringLiteral("AA:01/10.0.0.5"));
        QCOMPARE(index.append(more, slash24), fresh.append(more, slash24));
        QCOMPARE(index.concerned(), fresh.concerned());
    }
}

void TestWarningIndex::aDeviceWithoutSenderIsNotJudgedByIt()
{
    WarningIndex index;
    // Handed in by a test or a tool: it came from no socket, on no interface.
    QVERIFY(index.append(parsed("AA:01/10.78.0.2<"), slash24).isEmpty());
    QVERIFY(!index.concerns(0));
    // What it shares still counts.
    QCOMPARE(index.append(parsed("AA:01/10.78.0.3<"), slash24), QList<int>({ 0, 1 }));
    QCOMPARE(int(index.causes(0)), int(WarningIndex::SharedMac));
}

void TestWarningIndex::clearForgetsAll()
{
    WarningIndex index;
    index.append(parsed("AA:01/10.0.0.5"), slash24);
    index.append(parsed("AA:02/10.0.0.5"), slash24);
    QCOMPARE(index.concerned(), 2);
    index.clear();
    QCOMPARE(index.size(), 0);
    QCOMPARE(index.concerned(), 0);
    // Nothing of the old list is shared with the new one.
    QVERIFY(index.append(parsed("AA:03/10.0.0.5"), slash24).isEmpty());
    QVERIFY(index.sharingAddress(parsed("AA:03/10.0.0.5")).isEmpty());
}

void TestWarningIndex::suggestion_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("netmask");
    QTest::addColumn<QString>("gateway");
    QTest::addColumn<QString>("suggested"); // "ADDRESS/PREFIX MASK", or empty
    QTest::addColumn<QStringList>("inUse");
    QTest::newRow("a /24: below the top two") << "10.78.0.2"
                                              << "255.255.255.0"
                                              << "10.78.0.1"
                                              << "10.78.0.253/24 255.255.255.0" << QStringList();
    QTest::newRow("not the device itself") << "10.78.0.253"
                                           << "255.255.255.0"
                                           << "10.78.0.1"
                                           << "10.78.0.252/24 255.255.255.0" << QStringList();
    QTest::newRow("not its gateway") << "10.78.0.9"
                                     << "255.255.255.0"
                                     << "10.78.0.253"
                                     << "10.78.0.252/24 255.255.255.0" << QStringList();
    QTest::newRow("a /16") << "172.16.4.20"
                           << "255.255.0.0"
                           << ""
                           << "172.16.255.253/16 255.255.0.0" << QStringList();
    QTest::newRow("a /30, device and gateway take two") << "192.168.9.1"
                                                        << "255.255.255.252"
                                                        << "192.168.9.2"
                                                        << "" << QStringList();
    QTest::newRow("a /30 with room") << "192.168.9.1"
                                     << "255.255.255.252"
                                     << ""
                                     << "192.168.9.2/30 255.255.255.252" << QStringList();
    QTest::newRow("a /29") << "192.168.9.1"
                           << "255.255.255.248"
                           << "192.168.9.6"
                           << "192.168.9.5/29 255.255.255.248" << QStringList();
    QTest::newRow("a /31: the other one") << "192.168.9.4"
                                          << "255.255.255.254"
                                          << ""
                                          << "192.168.9.5/31 255.255.255.254" << QStringList();
    QTest::newRow("a /32 leaves none") << "192.168.9.4"
                                       << "255.255.255.255"
                                       << ""
                                       << "" << QStringList();
    QTest::newRow("no netmask: a /24 assumed") << "10.78.0.2"
                                               << ""
                                               << ""
                                               << "10.78.0.253/24 255.255.255.0" << QStringList();
    QTest::newRow("a netmask that is none: a /24 assumed")
        << "10.78.0.2"
        << "255.0.255.0"
        << ""
        << "10.78.0.253/24 255.255.255.0" << QStringList();
    QTest::newRow("hostile netmask: a /24 assumed")
        << "10.78.0.2"
        << "255.255.255.0\x1b[2J"
        << ""
        << "10.78.0.253/24 255.255.255.0" << QStringList();
    QTest::newRow("hostile address") << "10.78.0.2; reboot"
                                     << "255.255.255.0"
                                     << ""
                                     << "" << QStringList();
    QTest::newRow("no address") << ""
                                << "255.255.255.0"
                                << ""
                                << "" << QStringList();
    QTest::newRow("IPv6") << "fe80::1"
                          << "255.255.255.0"
                          << ""
                          << "" << QStringList();
    QTest::newRow("the unspecified address") << "0.0.0.0"
                                             << "255.255.255.0"
                                             << ""
                                             << "" << QStringList();
    QTest::newRow("multicast") << "239.255.255.250"
                               << "255.255.255.0"
                               << ""
                               << "" << QStringList();
    QTest::newRow("loopback") << "127.0.0.5"
                              << "255.0.0.0"
                              << ""
                              << "" << QStringList();
    QTest::newRow("not what other devices report")
        << "10.78.0.2"
        << "255.255.255.0"
        << "10.78.0.1"
        << "10.78.0.250/24 255.255.255.0"
        << QStringList { "10.78.0.253", "10.78.0.252", "10.78.1.251", "10.78.0.251", "x" };
    QTest::newRow("a /30 that others fill") << "192.168.9.1"
                                            << "255.255.255.252"
                                            << ""
                                            << "" << QStringList { "192.168.9.2" };
    QTest::newRow("link-local, as a device without a server takes")
        << "169.254.7.9"
        << "255.255.0.0"
        << ""
        << "169.254.255.253/16 255.255.0.0" << QStringList();
}

void TestWarningIndex::suggestion()
{
    QFETCH(QString, address);
    QFETCH(QString, netmask);
    QFETCH(QString, gateway);
    QFETCH(QString, suggested);
    QFETCH(QStringList, inUse);
    DEVICEINFO d = device("AA:01", address);
    d.devnetmask = netmask;
    d.devgateway = gateway;
    QStringList asked;
    const SubnetFix::Suggestion s = SubnetFix::suggest(d, [&](const QString &other) {
        asked << other;
        return inUse.contains(other);
    });
    // Only the addresses tried are asked about, and each once.
    QVERIFY(asked.size() <= inUse.size() + 3);
    QCOMPARE(QSet<QString>(asked.begin(), asked.end()).size(), asked.size());
    QCOMPARE(s.isValid(), !suggested.isEmpty());
    if (!s.isValid())
        return;
    QCOMPARE(QStringLiteral("%1/%2 %3").arg(s.address).arg(s.prefixLength).arg(s.netmask),
             suggested);
    // The subnet is the device's, under the same prefix.
    const QPair<QHostAddress, int> subnet = QHostAddress::parseSubnet(s.subnet);
    QCOMPARE(subnet.second, s.prefixLength);
    QVERIFY(QHostAddress(address).isInSubnet(subnet));
    QVERIFY(QHostAddress(s.address).isInSubnet(subnet));
}

void TestWarningIndex::command_data()
{
    QTest::addColumn<bool>("windows");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("expected");
    const QString ip = QStringLiteral("ip addr add 10.78.0.253/24 dev ");
    const QString netsh = QStringLiteral("netsh interface ipv4 add address ");
    const QString tail = QStringLiteral(" 10.78.0.253 255.255.255.0");
    QTest::newRow("Linux") << false << "eth0" << 2 << ip + "eth0";
    QTest::newRow("Linux, a VLAN and a bridge's names")
        << false << "br-lan.10@eth0" << 2 << ip + "br-lan.10@eth0";
    QTest::newRow("Linux, blanks quoted") << false << "my card" << 2 << ip + "'my card'";
    QTest::newRow("Linux, a command in the name stays a name")
        << false << "x;reboot" << 2 << ip + "'x;reboot'";
    QTest::newRow("Linux, substitutions stay text")
        << false << "$(reboot)`id`" << 2 << ip + "'$(reboot)`id`'";
    QTest::newRow("Linux, a quote in the name") << false << "it's" << 2 << ip + "'it'\\''s'";
    QTest::newRow("Linux, an option-like name") << false << "-f" << 2 << ip + "'-f'";
    QTest::newRow("Linux, not ASCII")
        << false << QStringLiteral("k\u00e4rt") << 2 << ip + QStringLiteral("'k\u00e4rt'");
    QTest::newRow("Linux, an escape sequence: no command") << false << "eth\x1b[2J" << 2 << "";
    QTest::newRow("Linux, a line break: no command") << false << "eth0\nreboot" << 2 << "";
    QTest::newRow("Linux, an override: no command")
        << false << QStringLiteral("eth\u202e0") << 2 << "";
    QTest::newRow("Linux, no name") << false << "" << 2 << "";
    QTest::newRow("Windows") << true << "Ethernet 2" << 12 << netsh + "\"Ethernet 2\"" + tail;
    QTest::newRow("Windows, not ASCII")
        << true << QStringLiteral("Ethernet (R\u00e9seau)") << 12
        << netsh + QStringLiteral("\"Ethernet (R\u00e9seau)\"") + tail;
    QTest::newRow("Windows, a quote: by index")
        << true << "a\" & del x" << 12 << netsh + "12" + tail;
    QTest::newRow("Windows, a typographic quote: by index")
        << true << QStringLiteral("a\u201d; x") << 12 << netsh + "12" + tail;
    QTest::newRow("Windows, a variable: by index") << true << "%PATH%" << 12 << netsh + "12" + tail;
    QTest::newRow("Windows, PowerShell's $ and backtick: by index")
        << true << "$(x)`" << 12 << netsh + "12" + tail;
    QTest::newRow("Windows, a line break: by index")
        << true << "Wi-Fi\r\nx" << 7 << netsh + "7" + tail;
    QTest::newRow("Windows, no index to fall back on") << true << "a\"b" << -1 << "";
    QTest::newRow("Windows, only blanks: by index") << true << "  " << 3 << netsh + "3" + tail;
}

void TestWarningIndex::command()
{
    QFETCH(bool, windows);
    QFETCH(QString, name);
    QFETCH(int, index);
    QFETCH(QString, expected);
    DEVICEINFO d = device("AA:01", QStringLiteral("10.78.0.2"));
    d.devgateway = QStringLiteral("10.78.0.1");
    const SubnetFix::System system = windows ? SubnetFix::System::Windows
                                             : SubnetFix::System::Linux;
    const QString command = SubnetFix::command(system, SubnetFix::suggest(d), name, index);
    QCOMPARE(command, expected);
    // Whatever the name, the command is one line with nothing a terminal obeys.
    for (const QChar c : command)
        QVERIFY2(c.unicode() >= 0x20 && c.unicode() != 0x7f && c.category() != QChar::Other_Format,
                 qPrintable(command));
    QCOMPARE(SubnetFix::command(system, SubnetFix::Suggestion(), name, index), QString());
}

void TestWarningIndex::adviceNamesTheFix()
{
    FoundDevice f = found(device("AA:01", QStringLiteral("10.78.0.2")), QStringLiteral("10.0.0.1"));
    const SubnetFix::Suggestion s = SubnetFix::suggest(f.device);
    const QString command = SubnetFix::command(SubnetFix::System::Linux, s, "eth0");
    const QString onLinux = SubnetFix::advice(f, s, command, SubnetFix::System::Linux);
    QVERIFY2(onLinux.contains("10.0.0.1") && onLinux.contains("10.78.0.253/24")
                 && onLinux.endsWith("As root: " + command),
             qPrintable(onLinux));
    QCOMPARE(onLinux.count('\n'), 1);
    const QString windows = SubnetFix::advice(f, s, "netsh x", SubnetFix::System::Windows);
    QVERIFY2(windows.endsWith("In a prompt run as administrator: netsh x"), qPrintable(windows));
    // Without a command, the suggestion alone; without a suggestion, the other fix.
    QVERIFY(!SubnetFix::advice(f, s, QString()).contains('\n'));
    QVERIFY(SubnetFix::advice(f, SubnetFix::Suggestion(), QString())
                .contains("Giving the device an address of that subnet"));
}

// The command line's hints after the warnings of one interface's devices.
void TestWarningIndex::hintsTellEachSubnetOnce()
{
    QList<FoundDevice> list;
    for (const char *address : { "10.0.0.7", "10.78.0.2", "10.78.0.253", "10.79.5.9", "10.78.0.9" })
        list << found(device("AA:01", QLatin1String(address)));
    for (int i = 0; i < 6; ++i)
        list << found(device("AA:02", QStringLiteral("10.9%1.0.1").arg(i)));
    const QStringList lines = SubnetFix::hints(list, slash24, QStringLiteral("eth0"), -1,
                                               SubnetFix::System::Linux);
    QCOMPARE(lines.size(), DeviceWarnings::groupsOfACause);
    QCOMPARE(lines.at(0),
             QStringLiteral("hint: on 10.0.0.1: to reach 10.78.0.0/24 from this computer, add an "
                            "address of it, such as 10.78.0.252/24 if no other device has it (as "
                            "root): ip addr add 10.78.0.252/24 dev eth0"));
    QVERIFY2(lines.at(1).contains("to reach 10.79.5.0/24") && lines.at(2).contains("10.90.0.0/24")
                 && lines.at(3).contains("10.91.0.0/24"),
             qPrintable(lines.join('\n')));
    // A name no command can hold: the address alone.
    const QStringList unsafe = SubnetFix::hints(
        list.mid(0, 2), slash24, QStringLiteral("eth\x1b[2J"), -1, SubnetFix::System::Linux);
    QCOMPARE(unsafe,
             QStringList { "hint: on 10.0.0.1: to reach 10.78.0.0/24 from this computer, add an "
                           "address of it, such as 10.78.0.253/24 if no other device has it" });
    QVERIFY(SubnetFix::hints(list.mid(0, 1), slash24, QStringLiteral("eth0")).isEmpty());
}

QTEST_GUILESS_MAIN(TestWarningIndex)
#include "tst_warningindex.moc"
