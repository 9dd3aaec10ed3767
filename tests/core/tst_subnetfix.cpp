// SPDX-License-Identifier: MIT
#include "core/list/devicewarnings.h"
#include "core/output/subnetfix.h"
#include "devicerecords.h"

#include <QtTest>

using DeviceRecords::device;
using DeviceRecords::found;

namespace {

const QHostAddress slash24(QStringLiteral("255.255.255.0"));

} // namespace

// What reaches a device outside the subnet: an address of its subnet that
// no host should avoid and no listed device takes, and commands that stay
// one safe line.
class TestSubnetFix : public QObject
{
    Q_OBJECT

private slots:
    void suggestion_data();
    void suggestion();
    void command_data();
    void command();
    void adviceNamesTheFix();
    void hintsTellEachSubnetOnce();
    void refusalsSayWhy_data();
    void refusalsSayWhy();
    void hintsAvoidWhatDevicesReport();
    void otherSystemsGetNoCommand();
};

// Each row gives what a device reports and the one suggestion expected. An empty "suggested" means
// that suggest() must return an invalid result; "inUse" lists the addresses that the callback
// calls taken.
void TestSubnetFix::suggestion_data()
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
    // The device holds the first candidate, .253, so the search moves down by one.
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
    // A /30 here spans .0 to .3. Without the network and broadcast addresses only .1 and .2
    // remain, and both are taken.
    QTest::newRow("a /30, device and gateway take two") << "192.168.9.1"
                                                        << "255.255.255.252"
                                                        << "192.168.9.2"
                                                        << "" << QStringList();
    // The highest host address, .2, is offered here, so the step that passes over the top host in
    // a /24 must not apply to a subnet this small.
    QTest::newRow("a /30 with room") << "192.168.9.1"
                                     << "255.255.255.252"
                                     << ""
                                     << "192.168.9.2/30 255.255.255.252" << QStringList();
    // The subnet is .0 to .7: .7 is the broadcast address and .6 the gateway, which leaves .5 as
    // the highest free one.
    QTest::newRow("a /29") << "192.168.9.1"
                           << "255.255.255.248"
                           << "192.168.9.6"
                           << "192.168.9.5/29 255.255.255.248" << QStringList();
    // A /31 has two addresses and neither is set aside as network or broadcast address, so the
    // partner of .4 is .5.
    QTest::newRow("a /31: the other one") << "192.168.9.4"
                                          << "255.255.255.254"
                                          << ""
                                          << "192.168.9.5/31 255.255.255.254" << QStringList();
    QTest::newRow("a /32 leaves none") << "192.168.9.4"
                                       << "255.255.255.255"
                                       << ""
                                       << "" << QStringList();
    // A missing netmask falls back to /24, unlike one that can be read but is not contiguous,
    // which is refused in the next rows.
    QTest::newRow("no netmask: a /24 assumed") << "10.78.0.2"
                                               << ""
                                               << ""
                                               << "10.78.0.253/24 255.255.255.0" << QStringList();
    QTest::newRow("a netmask that is none: no suggestion") << "10.78.0.2"
                                                           << "255.0.255.0"
                                                           << ""
                                                           << "" << QStringList();
    // 253 is 11111101 in binary: a zero bit stands before the last one bit, so no prefix length
    // describes this mask.
    QTest::newRow("a netmask with a hole: no suggestion") << "10.78.0.2"
                                                          << "255.255.253.0"
                                                          << ""
                                                          << "" << QStringList();
    QTest::newRow("a /1 would reach a loopback address and half of IPv4") << "10.78.0.5"
                                                                          << "128.0.0.0"
                                                                          << ""
                                                                          << "" << QStringList();
    QTest::newRow("a /1 of the upper half would reach class E") << "192.168.5.5"
                                                                << "128.0.0.0"
                                                                << ""
                                                                << "" << QStringList();
    QTest::newRow("a /7") << "10.78.0.5"
                          << "254.0.0.0"
                          << ""
                          << "" << QStringList();
    QTest::newRow("a /0") << "10.78.0.5"
                          << "0.0.0.0"
                          << ""
                          << "" << QStringList();
    QTest::newRow("a /8, the widest told") << "10.78.0.5"
                                           << "255.0.0.0"
                                           << "10.255.255.253"
                                           << "10.255.255.252/8 255.0.0.0" << QStringList();
    QTest::newRow("a /8 holding the link-local block: beside it")
        << "169.254.7.9"
        << "255.0.0.0"
        << ""
        << "169.255.255.253/8 255.0.0.0" << QStringList();
    QTest::newRow("a /15 over the link-local block: from the half beside it")
        << "169.254.7.9"
        << "255.254.0.0"
        << ""
        << "169.255.255.253/15 255.254.0.0" << QStringList();
    // The gateway has to be trimmed before it is compared; otherwise .253 would be offered
    // although the gateway has it.
    QTest::newRow("a padded gateway is the gateway")
        << "10.78.0.9"
        << "255.255.255.0"
        << " 10.78.0.253 "
        << "10.78.0.252/24 255.255.255.0" << QStringList();
    // Text that does not parse as a netmask is treated like a missing one, and none of it reaches
    // the suggestion.
    QTest::newRow("hostile netmask: a /24 assumed")
        << "10.78.0.2"
        << "255.255.255.0\x1b[2J"
        << ""
        << "10.78.0.253/24 255.255.255.0" << QStringList();
    // A bad address has no fallback as a bad netmask does: without it there is no subnet to
    // search.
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
    // It parses as IPv4, so a check that the text is an address is not enough; the unspecified,
    // multicast and loopback addresses must be refused by range.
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
    // The callback refuses .253, .252 and .251 in turn, which leaves .250. The list is out of
    // order and holds an address of another subnet and one that is no address, and neither may
    // disturb the search.
    QTest::newRow("not what other devices report")
        << "10.78.0.2"
        << "255.255.255.0"
        << "10.78.0.1"
        << "10.78.0.250/24 255.255.255.0"
        << QStringList { "10.78.0.253", "10.78.0.252", "10.78.1.251", "10.78.0.251", "x" };
    // .1 is the device's own and the callback refuses .2, so the subnet runs out and the search
    // must end with no result.
    QTest::newRow("a /30 that others fill") << "192.168.9.1"
                                            << "255.255.255.252"
                                            << ""
                                            << "" << QStringList { "192.168.9.2" };
    // The whole /16 is the link-local block, so there is no half beside it to choose from as in
    // the /15 row.
    QTest::newRow("link-local, as a device without a server takes: never suggested")
        << "169.254.7.9"
        << "255.255.0.0"
        << ""
        << "" << QStringList();
    QTest::newRow("link-local under a /24") << "169.254.7.9"
                                            << "255.255.255.0"
                                            << ""
                                            << "" << QStringList();
}

// Runs suggest() with a callback that records each question, then checks the search itself, the
// text of the result and its place in the subnet.
void TestSubnetFix::suggestion()
{
    QFETCH(QString, address);
    QFETCH(QString, netmask);
    QFETCH(QString, gateway);
    QFETCH(QString, suggested);
    QFETCH(QStringList, inUse);
    DEVICEINFO d = device("AA:01", address);
    d.devnetmask = netmask;
    d.devgateway = gateway;
    // The recorded questions bound the search. With nothing in use at most 3 addresses may be
    // asked about, even in a /8, so an approach that walks the whole subnet would fail.
    QStringList asked;
    const SubnetFix::Suggestion s = SubnetFix::suggest(d, [&](const QString &other) {
        asked << other;
        return inUse.contains(other);
    });
    // Only the addresses tried are asked about, and each once.
    QVERIFY(asked.size() <= inUse.size() + 3);
    // A set drops duplicates, so equal sizes mean that no address was asked about twice.
    QCOMPARE(QSet<QString>(asked.begin(), asked.end()).size(), asked.size());
    // Rows that expect nothing end after this comparison, as the fields read below matter only in
    // a valid suggestion.
    QCOMPARE(s.isValid(), !suggested.isEmpty());
    if (!s.isValid())
        return;
    QCOMPARE(QStringLiteral("%1/%2 %3").arg(s.address).arg(s.prefixLength).arg(s.netmask),
             suggested);
    // The subnet is the device's, under the same prefix.
    const QPair<QHostAddress, int> subnet = QHostAddress::parseSubnet(s.subnet);
    // Parsing the subnet text back shows that it is well formed and agrees with the separate
    // prefix field; the two checks below then place both the device and the suggestion in it.
    QCOMPARE(subnet.second, s.prefixLength);
    QVERIFY(QHostAddress(address).isInSubnet(subnet));
    QVERIFY(QHostAddress(s.address).isInSubnet(subnet));
}

// Rows pair an interface name and index with the exact command expected. An empty "expected" means
// that no command may be given at all.
void TestSubnetFix::command_data()
{
    QTest::addColumn<bool>("windows");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("expected");
    const QString ip = QStringLiteral("ip addr add 10.78.0.253/24 dev ");
    const QString netsh = QStringLiteral("netsh interface ipv4 add address ");
    const QString tail = QStringLiteral(" 10.78.0.253 255.255.255.0");
    QTest::newRow("Linux") << false << "eth0" << 2 << ip + "eth0";
    // Dots, hyphens and @ inside a name need no quotes, so usual interface names stay readable.
    QTest::newRow("Linux, a VLAN and a bridge's names")
        << false << "br-lan.10@eth0" << 2 << ip + "br-lan.10@eth0";
    QTest::newRow("Linux, blanks quoted") << false << "my card" << 2 << ip + "'my card'";
    // Inside single quotes a POSIX shell gives no character but the closing quote a meaning, so
    // the semicolon cannot start a second command.
    QTest::newRow("Linux, a command in the name stays a name")
        << false << "x;reboot" << 2 << ip + "'x;reboot'";
    QTest::newRow("Linux, substitutions stay text")
        << false << "$(reboot)`id`" << 2 << ip + "'$(reboot)`id`'";
    // A single quote cannot be escaped inside single quotes. The text is closed, an escaped quote
    // added and the text opened again: 'it'\''s'.
    QTest::newRow("Linux, a quote in the name") << false << "it's" << 2 << ip + "'it'\\''s'";
    // A hyphen in first place is enough to bring quotes, while the one within br-lan.10 above is
    // not.
    QTest::newRow("Linux, an option-like name") << false << "-f" << 2 << ip + "'-f'";
    QTest::newRow("Linux, not ASCII")
        << false << QStringLiteral("k\u00e4rt") << 2 << ip + QStringLiteral("'k\u00e4rt'");
    // Quotes would still leave the escape character in the line for the terminal to act on, so the
    // name is refused. The index 2 does not help: on Linux there is no fallback to it.
    QTest::newRow("Linux, an escape sequence: no command") << false << "eth\x1b[2J" << 2 << "";
    QTest::newRow("Linux, a line break: no command") << false << "eth0\nreboot" << 2 << "";
    // U+202E reverses the direction in which the following text is shown, so the command a user
    // reads could differ from the one that is pasted.
    QTest::newRow("Linux, an override: no command")
        << false << QStringLiteral("eth\u202e0") << 2 << "";
    QTest::newRow("Linux, no name") << false << "" << 2 << "";
    // The Windows form puts the name in double quotes, and the index goes unused as long as the
    // name can be quoted.
    QTest::newRow("Windows") << true << "Ethernet 2" << 12 << netsh + "\"Ethernet 2\"" + tail;
    QTest::newRow("Windows, not ASCII")
        << true << QStringLiteral("Ethernet (R\u00e9seau)") << 12
        << netsh + QStringLiteral("\"Ethernet (R\u00e9seau)\"") + tail;
    // A double quote in the name would end the quoted text early, so the interface is named by its
    // number, 12, instead.
    QTest::newRow("Windows, a quote: by index")
        << true << "a\" & del x" << 12 << netsh + "12" + tail;
    // PowerShell accepts typographic double quotes as string delimiters, so U+201D would end the
    // name just as a plain quote does.
    QTest::newRow("Windows, a typographic quote: by index")
        << true << QStringLiteral("a\u201d; x") << 12 << netsh + "12" + tail;
    // The Windows command prompt expands %PATH% even between double quotes.
    QTest::newRow("Windows, a variable: by index") << true << "%PATH%" << 12 << netsh + "12" + tail;
    // PowerShell evaluates $( ) within double quotes and treats the backtick as its escape
    // character. The command has to hold in either shell, so both lead to the index.
    QTest::newRow("Windows, PowerShell's $ and backtick: by index")
        << true << "$(x)`" << 12 << netsh + "12" + tail;
    QTest::newRow("Windows, a line break: by index")
        << true << "Wi-Fi\r\nx" << 7 << netsh + "7" + tail;
    // The name cannot be quoted and -1 is no usable index, so nothing is left to name the
    // interface by.
    QTest::newRow("Windows, no index to fall back on") << true << "a\"b" << -1 << "";
    QTest::newRow("Windows, only blanks: by index") << true << "  " << 3 << netsh + "3" + tail;
}

// Builds the suggestion from a fixed device, so that only the system, the name and the index vary
// between rows.
void TestSubnetFix::command()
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
    // The exact comparison comes first; the loop after it checks each character on its own and
    // passes trivially when the command is empty.
    QCOMPARE(command, expected);
    // Whatever the name, the command is one line with nothing a terminal obeys.
    for (const QChar c : command)
        QVERIFY2(c.unicode() >= 0x20 && c.unicode() != 0x7f && c.category() != QChar::Other_Format,
                 qPrintable(command));
    // An invalid suggestion yields no command, however good the name and index are.
    QCOMPARE(SubnetFix::command(system, SubnetFix::Suggestion(), name, index), QString());
}

// Follows one suggestion into the advice text, with and without a command, and then checks the
// text given when there is no suggestion.
void TestSubnetFix::adviceNamesTheFix()
{
    FoundDevice f = found(device("AA:01", QStringLiteral("10.78.0.2")), QStringLiteral("10.0.0.1"));
    const SubnetFix::Suggestion s = SubnetFix::suggest(f.device);
    const QString command = SubnetFix::command(SubnetFix::System::Linux, s, "eth0");
    const QString onLinux = SubnetFix::advice(f, s, command, SubnetFix::System::Linux);
    QVERIFY2(onLinux.contains("10.0.0.1") && onLinux.contains("10.78.0.253/24")
                 && onLinux.endsWith("As root: " + command),
             qPrintable(onLinux));
    // Exactly one line break: the explanation stands on the first line and the command on the
    // second.
    QCOMPARE(onLinux.count('\n'), 1);
    // The made-up "netsh x" comes back unchanged, which shows that advice() places the text it is
    // given and that the system chooses only the words before it.
    const QString windows = SubnetFix::advice(f, s, "netsh x", SubnetFix::System::Windows);
    QVERIFY2(windows.endsWith("In a prompt run as administrator: netsh x"), qPrintable(windows));
    // Without a command, the suggestion alone; without a suggestion, the other fix.
    QVERIFY(!SubnetFix::advice(f, s, QString()).contains('\n'));
    QVERIFY(SubnetFix::advice(f, SubnetFix::Suggestion(), QString())
                .contains("Giving the device an address of that subnet"));
}

// The command line's hints after the warnings of one interface's devices.
void TestSubnetFix::hintsTellEachSubnetOnce()
{
    QList<FoundDevice> list;
    for (const char *address : { "10.0.0.7", "10.78.0.2", "10.78.0.253", "10.79.5.9", "10.78.0.9" })
        list << found(device("AA:01", QLatin1String(address)));
    for (int i = 0; i < 6; ++i)
        list << found(device("AA:02", QStringLiteral("10.9%1.0.1").arg(i)));
    const QStringList lines = SubnetFix::hints(list, slash24, QStringLiteral("eth0"), -1,
                                               SubnetFix::System::Linux);
    // Eight outside subnets would give eight hints; the output stops at the limit that the
    // warnings use as well.
    QCOMPARE(lines.size(), DeviceWarnings::groupsOfACause);
    QCOMPARE(lines.at(0),
             QStringLiteral("hint: on 10.0.0.1: to reach 10.78.0.0/24 from this computer, add an "
                            "address of it, such as 10.78.0.252/24 if no other device has it (as "
                            "root): ip addr add 10.78.0.252/24 dev eth0"));
    // Hints follow the order in which the subnets first appear, so the last ones of the list are
    // those cut off.
    QVERIFY2(lines.at(1).contains("to reach 10.79.5.0/24") && lines.at(2).contains("10.90.0.0/24")
                 && lines.at(3).contains("10.91.0.0/24"),
             qPrintable(lines.join('\n')));
    // A name no command can hold: the address alone.
    const QStringList unsafe = SubnetFix::hints(
        list.mid(0, 2), slash24, QStringLiteral("eth\x1b[2J"), -1, SubnetFix::System::Linux);
    QCOMPARE(unsafe,
             QStringList { "hint: on 10.0.0.1: to reach 10.78.0.0/24 from this computer, add an "
                           "address of it, such as 10.78.0.253/24 if no other device has it" });
    // A device inside the near subnet needs no fix, so the list of hints is empty.
    QVERIFY(SubnetFix::hints(list.mid(0, 1), slash24, QStringLiteral("eth0")).isEmpty());
}

// Each "why" is the start of the refusal text and may stop before its end, which is why the test
// compares beginnings.
void TestSubnetFix::refusalsSayWhy_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("netmask");
    QTest::addColumn<QString>("why"); // in the hint, the advice and nothing else
    QTest::newRow("/1") << "10.78.0.5"
                        << "128.0.0.0"
                        << "the netmask 128.0.0.0 it reports makes 0.0.0.0/1 its subnet, wider "
                           "than a /8";
    // 254 clears the last bit of the first byte and 192 has none there, so the subnet starts at
    // 192.0.0.0.
    QTest::newRow("/7") << "192.168.5.5"
                        << "254.0.0.0"
                        << "the netmask 254.0.0.0 it reports makes 192.0.0.0/7 its subnet";
    // No prefix belongs to this mask, so the reason quotes the mask alone and names no subnet.
    QTest::newRow("not contiguous") << "10.78.0.2"
                                    << "255.0.255.0"
                                    << "the netmask 255.0.255.0 it reports is no netmask";
    QTest::newRow("link-local") << "169.254.7.9"
                                << "255.255.0.0"
                                << "its subnet 169.254.0.0/16 holds only link-local addresses";
}

// Where no address is suggested for a reason, the hint line and the
// tooltip's advice tell it, and no command stands beside it.
void TestSubnetFix::refusalsSayWhy()
{
    QFETCH(QString, address);
    QFETCH(QString, netmask);
    QFETCH(QString, why);
    DEVICEINFO d = device("AA:01", address);
    d.devnetmask = netmask;
    const FoundDevice f = found(d, QStringLiteral("10.0.0.1"));
    // An invalid suggestion is not blank: it carries the reason that refusalText(), hints() and
    // advice() turn into words.
    const SubnetFix::Suggestion s = SubnetFix::suggest(d);
    QVERIFY(!s.isValid());
    QVERIFY2(SubnetFix::refusalText(s).startsWith(why), qPrintable(SubnetFix::refusalText(s)));
    QCOMPARE(SubnetFix::command(SubnetFix::System::Linux, s, "eth0"), QString());
    // A refusal still takes up one hint, so the user learns why there is no address instead of
    // seeing nothing.
    const QStringList lines = SubnetFix::hints({ f }, slash24, QStringLiteral("eth0"), -1,
                                               SubnetFix::System::Linux);
    QCOMPARE(lines.size(), 1);
    // Names the device's address where other hints name the subnet, since a refused netmask may
    // not give one.
    QVERIFY2(lines.at(0).startsWith("hint: on 10.0.0.1: no address is suggested to reach "
                                    + QHostAddress(address).toString()
                                    + " from this computer: " + why),
             qPrintable(lines.at(0)));
    QVERIFY(!lines.at(0).contains("ip addr"));
    // One line only, because a second line would be the place of a command.
    const QString advice = SubnetFix::advice(f, s, QString(), SubnetFix::System::Linux);
    QVERIFY2(advice.contains(why) && !advice.contains('\n'), qPrintable(advice));
}

// The suggestion is none of the addresses and gateways that the listed
// devices report, however the text is padded or written.
void TestSubnetFix::hintsAvoidWhatDevicesReport()
{
    // Four devices spoil the first three candidates in different ways: .253 is an address with a
    // trailing blank, .252 a gateway, and .251 a gateway in short form.
    QList<FoundDevice> list;
    list << found(device("AA:01", QStringLiteral("10.80.0.9")));
    list << found(device("AA:02", QStringLiteral("10.80.0.253 ")));
    DEVICEINFO gatewayOfAnother = device("AA:03", QStringLiteral("10.0.0.5"));
    gatewayOfAnother.devgateway = QStringLiteral("10.80.0.252");
    list << found(gatewayOfAnother);
    DEVICEINFO writtenShort = device("AA:04", QStringLiteral("10.0.0.6"));
    // In the short form the last number fills the remaining two bytes, so 251 becomes 0.251.
    // Comparing the texts would miss it; the parsed addresses have to be compared.
    writtenShort.devgateway = QStringLiteral("10.80.251"); // 10.80.0.251 to the parser
    list << found(writtenShort);
    const QStringList lines = SubnetFix::hints(list, slash24, QStringLiteral("eth0"), -1,
                                               SubnetFix::System::Linux);
    // Both 10.80.0.x devices share one hint, and the two in the near subnet add none.
    QCOMPARE(lines.size(), 1);
    QVERIFY2(lines.at(0).endsWith("such as 10.80.0.250/24 if no other device has it (as root): "
                                  "ip addr add 10.80.0.250/24 dev eth0"),
             qPrintable(lines.at(0)));
}

// On a system with no known command the suggestion must stay valid and be told, with the command
// alone left out.
void TestSubnetFix::otherSystemsGetNoCommand()
{
    const FoundDevice f = found(device("AA:01", QStringLiteral("10.78.0.2")),
                                QStringLiteral("10.0.0.1"));
    const SubnetFix::Suggestion s = SubnetFix::suggest(f.device);
    QVERIFY(s.isValid());
    // The name and the index are both usable, so it is the system that rules the command out.
    QCOMPARE(SubnetFix::command(SubnetFix::System::Other, s, "em0", 3), QString());
    const QStringList lines = SubnetFix::hints({ f }, slash24, QStringLiteral("em0"), 3,
                                               SubnetFix::System::Other);
    // The same wording as for a name that no command can hold: the address without "as root" and
    // without a command.
    QCOMPARE(lines,
             QStringList { "hint: on 10.0.0.1: to reach 10.78.0.0/24 from this computer, add an "
                           "address of it, such as 10.78.0.253/24 if no other device has it" });
    const QString advice = SubnetFix::advice(f, s, QString(), SubnetFix::System::Other);
    QVERIFY2(advice.contains("10.78.0.253/24") && !advice.contains('\n'), qPrintable(advice));
#if defined(Q_OS_LINUX)
    // Each build checks the branch of its own platform, so a run on one system says nothing about
    // the other two.
    QCOMPARE(int(SubnetFix::thisSystem()), int(SubnetFix::System::Linux));
#elif defined(Q_OS_WIN)
    QCOMPARE(int(SubnetFix::thisSystem()), int(SubnetFix::System::Windows));
#else
    QCOMPARE(int(SubnetFix::thisSystem()), int(SubnetFix::System::Other));
#endif
}

// The guiless main creates a QCoreApplication, so these tests need no display. The moc file is
// included below because the class with Q_OBJECT is declared in a source file and not in a header.
QTEST_GUILESS_MAIN(TestSubnetFix)
#include "tst_subnetfix.moc"
