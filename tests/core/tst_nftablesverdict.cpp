// SPDX-License-Identifier: MIT
#include "core/platform/nftablesverdict.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

using NftablesVerdict::Truth;

// QTest carries column values in a QVariant, which needs the type declared. This has to stand at
// global scope and before the first addColumn or QFETCH that uses Truth.
Q_DECLARE_METATYPE(NftablesVerdict::Truth)

namespace {

// A reply to port 8003 sent to this computer's address, or to the group.
NftablesRules::Datagram reply(bool toGroup, const QString &interfaceName = QString())
{
    NftablesRules::Datagram datagram;
    datagram.port = 8003;
    // An empty name stands for an interface that is not known, which is what callers get when they
    // leave the argument out.
    datagram.interfaceName = interfaceName;
    datagram.destination = toGroup ? QStringLiteral("239.255.255.250")
                                   : QStringLiteral("10.77.0.1");
    datagram.toGroup = toGroup;
    return datagram;
}

QJsonValue json(const char *text)
{
    // The text is wrapped in an array because a document's top level is an array or object, while
    // the rows also need bare values such as 8002 or "lo". The first element is then the value
    // itself.
    return QJsonDocument::fromJson(QByteArray("[") + text + "]").array().at(0);
}

} // namespace

// What one test of a rule is for a reply: each field as the reply has it,
// compared as the kernel compares, and the iptables extensions read from
// nft's text; what the reply's facts cannot decide stays Unknown.
class TestNftablesVerdict : public QObject
{
    Q_OBJECT

private slots:
    void comparesFields_data();
    void comparesFields();
    void readsExtensions_data();
    void readsExtensions();
};

// The left column is the field a rule looks at and the right one the value it is compared with,
// both as nft's JSON has them. The comparison is for equality or membership; no row here carries
// an operator.
void TestNftablesVerdict::comparesFields_data()
{
    QTest::addColumn<QByteArray>("left");
    QTest::addColumn<QByteArray>("right");
    QTest::addColumn<bool>("toGroup");
    QTest::addColumn<QString>("interfaceName");
    QTest::addColumn<Truth>("truth");

    const QByteArray dport = R"({"payload": {"protocol": "udp", "field": "dport"}})";
    const QByteArray daddr = R"({"payload": {"protocol": "ip", "field": "daddr"}})";
    const QByteArray iifname = R"({"meta": {"key": "iifname"}})";
    // 8003 lies between 8000 and 8010, so the range holds it.
    QTest::newRow("the port in a range") << dport << QByteArray(R"({"range": [8000, 8010]})")
                                         << false << QString() << NftablesVerdict::True;
    // One matching member is enough, and a member wrapped in "elem" counts by its "val".
    QTest::newRow("the port in a set") << dport << QByteArray(R"([53, {"elem": {"val": 8003}}])")
                                       << false << QString() << NftablesVerdict::True;
    QTest::newRow("another port") << dport << QByteArray("8002") << false << QString()
                                  << NftablesVerdict::False;
    // A service's name is not turned into a number, so the answer is Unknown and not False, which
    // would wrongly rule the match out.
    QTest::newRow("a service's name")
        << dport << QByteArray(R"("ssdp")") << false << QString() << NftablesVerdict::Unknown;
    // A length of 16 compares the first two bytes: 10.77 equals 10.77 here, while 239.255 in the
    // next row does not.
    QTest::newRow("our address in its subnet")
        << daddr << QByteArray(R"({"prefix": {"addr": "10.77.0.0", "len": 16}})") << false
        << QString() << NftablesVerdict::True;
    QTest::newRow("the group not in our subnet")
        << daddr << QByteArray(R"({"prefix": {"addr": "10.77.0.0", "len": 16}})") << true
        << QString() << NftablesVerdict::False;
    QTest::newRow("the sender, which any device may be")
        << QByteArray(R"({"payload": {"protocol": "ip", "field": "saddr"}})")
        << QByteArray(R"("10.0.0.1")") << false << QString() << NftablesVerdict::Unknown;
    // The number is the same, 8003, yet the result is a firm False: the protocol is settled before
    // the port matters.
    QTest::newRow("a TCP port, which a UDP datagram has not")
        << QByteArray(R"({"payload": {"protocol": "tcp", "field": "dport"}})") << QByteArray("8003")
        << false << QString() << NftablesVerdict::False;
    QTest::newRow("udp by its number")
        << QByteArray(R"({"meta": {"key": "l4proto"}})") << QByteArray("17") << false << QString()
        << NftablesVerdict::True;
    // With the interface unknown, "lo" is still ruled out while "eth0" in the next row remains
    // possible. Once the name is known to be tool0, "eth0" becomes False as well.
    QTest::newRow("an interface not known is never the loopback")
        << iifname << QByteArray(R"("lo")") << false << QString() << NftablesVerdict::False;
    QTest::newRow("an interface not known may be any other")
        << iifname << QByteArray(R"("eth0")") << false << QString() << NftablesVerdict::Unknown;
    QTest::newRow("the interface known") << iifname << QByteArray(R"("eth0")") << false
                                         << QString("tool0") << NftablesVerdict::False;
    // Both sides say tool0, but a packet on its way in has no output interface yet, so the names
    // are not compared.
    QTest::newRow("no output interface on the way in")
        << QByteArray(R"({"meta": {"key": "oifname"}})") << QByteArray(R"("tool0")") << false
        << QString("tool0") << NftablesVerdict::False;
    // A reply counts as a new connection, so "new" holds and a list of other states, as in the
    // next row, does not.
    QTest::newRow("a new connection")
        << QByteArray(R"({"ct": {"key": "state"}})") << QByteArray(R"("new")") << false << QString()
        << NftablesVerdict::True;
    QTest::newRow("not an established one")
        << QByteArray(R"({"ct": {"key": "state"}})") << QByteArray(R"(["established", "related"])")
        << false << QString() << NftablesVerdict::False;
}

void TestNftablesVerdict::comparesFields()
{
    QFETCH(QByteArray, left);
    QFETCH(QByteArray, right);
    QFETCH(bool, toGroup);
    QFETCH(QString, interfaceName);
    QFETCH(Truth, truth);
    // The field is first resolved to what the reply has for it, and only then compared; the
    // interface and destination matter in this first step.
    const NftablesVerdict::Field field = NftablesVerdict::field(json(left),
                                                                reply(toGroup, interfaceName));
    QCOMPARE(NftablesVerdict::compare(field, json(right)), truth);
}

// The name is the extension's as the JSON gives it, and the printed text is the whole rule, its
// verdict included. The test must be picked out of that text.
void TestNftablesVerdict::readsExtensions_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("printed");
    QTest::addColumn<bool>("toGroup");
    QTest::addColumn<Truth>("truth");

    QTest::newRow("a comment") << "comment"
                               << "comment \"x\" accept" << false << NftablesVerdict::True;
    QTest::newRow("a TCP test") << "tcp"
                                << "tcp dport 22 accept" << false << NftablesVerdict::False;
    QTest::newRow("a new connection") << "conntrack"
                                      << "ct state new accept" << false << NftablesVerdict::True;
    QTest::newRow("established ones only")
        << "conntrack"
        << "ct state related,established accept" << false << NftablesVerdict::False;
    // The negation turns the list round: new is not among the two states, so the test holds.
    QTest::newRow("all but established ones")
        << "state"
        << "ct state != { established, related } accept" << false << NftablesVerdict::True;
    // The state alone would be True, but the status test beside it is not decided, and one open
    // test leaves the whole answer open.
    QTest::newRow("a state beside another connection test")
        << "conntrack"
        << "ct state new ct status dnat accept" << false << NftablesVerdict::Unknown;
    QTest::newRow("no text to read it from")
        << "conntrack" << QString() << false << NftablesVerdict::Unknown;
    QTest::newRow("to this computer")
        << "addrtype"
        << "fib daddr type local accept" << false << NftablesVerdict::True;
    // The text is the same as in the row before; only the destination changes. A group address is
    // neither local nor unicast, which is why "!= unicast" holds in the row after this.
    QTest::newRow("to the group, not local")
        << "addrtype"
        << "fib daddr type local accept" << true << NftablesVerdict::False;
    QTest::newRow("to the group, not unicast")
        << "addrtype"
        << "fib daddr type != unicast accept" << true << NftablesVerdict::True;
    // The part about the destination would hold, but the sender's type is not known, so the rule
    // cannot be called a match.
    QTest::newRow("the sender's type beside it")
        << "addrtype"
        << "fib saddr type local fib daddr type local accept" << false << NftablesVerdict::Unknown;
    QTest::newRow("a multicast packet")
        << "pkttype"
        << "pkttype multicast drop" << true << NftablesVerdict::True;
    QTest::newRow("a unicast packet is not multicast")
        << "pkttype"
        << "pkttype multicast drop" << false << NftablesVerdict::False;
    // 53 is not the port, but 8003 falls within 8000-8010, and one member is enough.
    QTest::newRow("the port among several")
        << "multiport"
        << "udp dport { 53, 8000-8010 } accept" << false << NftablesVerdict::True;
    QTest::newRow("every port but ours")
        << "udp"
        << "udp dport != 8003 accept" << false << NftablesVerdict::False;
    // The port number matches, but the test is for TCP and the reply is UDP, so the answer is
    // False.
    QTest::newRow("TCP ports") << "multiport"
                               << "tcp dport { 8003 } accept" << false << NftablesVerdict::False;
    // The reply built here has a destination port but no source port, so nothing decides this
    // test.
    QTest::newRow("the sender's port")
        << "udp"
        << "udp sport 1900 accept" << false << NftablesVerdict::Unknown;
    // An extension without a reading of its own ends as Unknown, so its rule is taken neither as
    // matching nor as passed over.
    QTest::newRow("an extension not read")
        << "recent"
        << "xt match \"recent\" drop" << false << NftablesVerdict::Unknown;
}

void TestNftablesVerdict::readsExtensions()
{
    QFETCH(QString, name);
    QFETCH(QString, printed);
    QFETCH(bool, toGroup);
    QFETCH(Truth, truth);
    // The interface is left unknown here, since none of the rows tests an interface name.
    QCOMPARE(NftablesVerdict::extensionMatch(name, printed, reply(toGroup)), truth);
}

QTEST_APPLESS_MAIN(TestNftablesVerdict)
#include "tst_nftablesverdict.moc"
