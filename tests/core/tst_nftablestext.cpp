// SPDX-License-Identifier: MIT
#include "core/platform/nftablestext.h"

#include <QJsonDocument>
#include <QtTest>

namespace {

// nft -a's text of two tables: rules with counters and handles, an ingress
// chain on two devices and one on one, quoted names, and a set, whose
// handle is no rule's.
const QByteArray printedRuleset = R"(table ip filter { # handle 20
	chain INPUT { # handle 1
		type filter hook input priority filter; policy drop;
		ct state related,established counter packets 3 bytes 120 accept # handle 6
		iifname "lo" accept # handle 7
	}

	set refused { # handle 4
		type ipv4_addr
		elements = { 10.0.0.1 }
	}
}
table netdev "edge" { # handle 21
	chain "tool0" { # handle 1
		type filter hook ingress devices = { "tool0", lan1 } priority filter; policy accept;
		udp dport 8003 counter packets 12 bytes 900 drop # handle 2
	}

	chain tool1 { # handle 3
		type filter hook ingress device "tool1" priority filter; policy accept;
	}
}
)";

} // namespace

// What nft's text adds to its JSON, read back, and the JSON's statements
// printed as nft prints them.
class TestNftablesText : public QObject
{
    Q_OBJECT

private slots:
    void readsPrintedRuleset();
    void printsStatements_data();
    void printsStatements();
};

// Both hashes are compared whole, so an entry too many fails as surely as a missing one: the
// handles of tables, chains and the set must not show up as rules.
void TestNftablesText::readsPrintedRuleset()
{
    const NftablesText::Printed printed = NftablesText::readPrinted(printedRuleset);
    // The key is family, table, chain and handle, with the quotes around names removed: "edge" and
    // "tool0" in the text become netdev edge tool0 2. Counters are gone from the values, while
    // quotes inside a rule stay.
    const QHash<QString, QString> rules {
        { "ip filter INPUT 6", "ct state related,established accept" },
        { "ip filter INPUT 7", "iifname \"lo\" accept" },
        { "netdev edge tool0 2", "udp dport 8003 drop" },
    };
    QCOMPARE(printed.rules, rules);
    // Devices belong to a chain, so the key has no handle. The braced list and the single device
    // both become a list, and the chain on the input hook has no entry.
    const QHash<QString, QStringList> devices {
        { "netdev edge tool0", { "tool0", "lan1" } },
        { "netdev edge tool1", { "tool1" } },
    };
    QCOMPARE(printed.devices, devices);
    // Empty input gives an empty result, not an error.
    QVERIFY(NftablesText::readPrinted(QByteArray()).rules.isEmpty());
}

void TestNftablesText::printsStatements_data()
{
    QTest::addColumn<QByteArray>("statement");
    QTest::addColumn<QString>("text");

    // The operator is printed for "!=" but left out for "==", as the next row shows.
    QTest::newRow("a comparison") << QByteArray(
        R"({"match": {"op": "!=", "left": {"payload": {"protocol": "udp", "field": "dport"}},
                       "right": {"set": [53, {"range": [8000, 8010]}]}}})")
                                  << "udp dport != { 53, 8000-8010 }";
    QTest::newRow("a subnet") << QByteArray(
        R"({"match": {"op": "==", "left": {"payload": {"protocol": "ip", "field": "saddr"}},
                       "right": {"prefix": {"addr": "192.168.50.0", "len": 24}}}})")
                              << "ip saddr 192.168.50.0/24";
    // Quoting follows the key: iifname puts its names in quotes, while the chain jumped to, also a
    // string in the JSON, stays bare.
    QTest::newRow("interface names quoted")
        << QByteArray(
               R"({"vmap": {"key": {"meta": {"key": "iifname"}},
                      "data": {"set": [["lo", {"accept": null}], ["tool0", {"jump": {"target": "lan"}}]]}}})")
        << "iifname vmap { \"lo\" : accept, \"tool0\" : jump lan }";
    // The parts are joined by " . " on both sides, in the key and within the set's element.
    QTest::newRow("a concatenation") << QByteArray(
        R"({"match": {"op": "==", "left": {"concat": [{"payload": {"protocol": "ip", "field": "saddr"}},
                                                       {"payload": {"protocol": "udp", "field": "dport"}}]},
                       "right": {"set": [{"concat": ["10.0.0.1", 8003]}]}}})")
                                     << "ip saddr . udp dport { 10.0.0.1 . 8003 }";
    QTest::newRow("a reject") << QByteArray(
        R"({"reject": {"type": "icmpx", "expr": "admin-prohibited"}})")
                              << "reject with icmpx admin-prohibited";
    // "inv" turns the limit round, which prints as "over" before the rate.
    QTest::newRow("a rate over a limit")
        << QByteArray(R"({"limit": {"rate": 10, "per": "second", "inv": true, "burst": 5}})")
        << "limit rate over 10/second burst 5 packets";
    QTest::newRow("a log") << QByteArray(R"({"log": {"prefix": "dropped: ", "level": "info"}})")
                           << "log prefix \"dropped: \" level info";
    QTest::newRow("a translation")
        << QByteArray(R"({"dnat": {"family": "ip", "addr": "172.17.0.2", "port": 8003}})")
        << "dnat ip to 172.17.0.2:8003";
    // A plain array prints with commas and no braces, unlike the "set" object in the rows above.
    QTest::newRow("a connection state") << QByteArray(
        R"({"match": {"op": "in", "left": {"ct": {"key": "state"}},
                       "right": ["established", "related"]}})")
                                        << "ct state established,related";
}

void TestNftablesText::printsStatements()
{
    QFETCH(QByteArray, statement);
    QFETCH(QString, text);
    const QJsonObject object = QJsonDocument::fromJson(statement).object();
    // A mistyped raw string parses to an empty object; stopping here keeps that apart from a fault
    // in the printing.
    QVERIFY(!object.isEmpty());
    QCOMPARE(NftablesText::statementText(object), text);
}

// No application object is created, so the functions tested here have to work without one.
QTEST_APPLESS_MAIN(TestNftablesText)
#include "tst_nftablestext.moc"
