// SPDX-License-Identifier: MIT
#include "core/platform/firewallprobe.h"
#include "core/platform/nftablesrules.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

namespace {

// The replies of a search on tool0, as the lab's tool namespace has them.
FirewallProbe::Replies replies(const QString &interfaceName = QStringLiteral("tool0"))
{
    return { 8003, interfaceName, QStringLiteral("10.77.0.1"), QStringLiteral("239.255.255.250") };
}

// A file that tests/data/nftables/regenerate.sh saved from nftables: the
// JSON of a layout, or its text with the rules' handles, which only the
// layouts made by iptables-nft need (an empty text where there is none).
QByteArray saved(const QString &name, const char *suffix)
{
    QFile file(QStringLiteral(NFTABLES_DATA "/%1.%2").arg(name, suffix));
    if (file.open(QIODevice::ReadOnly))
        return file.readAll();
    if (qstrcmp(suffix, "json") == 0)
        qFatal("no ruleset %s", qPrintable(file.fileName()));
    return QByteArray();
}

QStringList layoutFindings(const QString &name, const QString &interfaceName)
{
    return FirewallProbe::nftablesFindings(saved(name, "json"), saved(name, "nft"),
                                           replies(interfaceName));
}

QStringList findings(const QByteArray &json)
{
    return FirewallProbe::nftablesFindings(json, QByteArray(), replies());
}

QJsonObject rule(const QString &chain, const QJsonArray &expr)
{
    return {
        { "rule",
          QJsonObject {
              { "family", "inet" }, { "table", "t" }, { "chain", chain }, { "expr", expr } } }
    };
}

QJsonObject chain(const QString &name, const QString &hook = QString())
{
    QJsonObject fields { { "family", "inet" }, { "table", "t" }, { "name", name } };
    if (!hook.isEmpty()) {
        fields.insert("hook", hook);
        fields.insert("type", "filter");
        fields.insert("prio", 0);
        fields.insert("policy", "accept");
    }
    return { { "chain", fields } };
}

QJsonObject verdict(const QString &kind, const QString &target = QString())
{
    return {
        { kind, target.isEmpty() ? QJsonValue() : QJsonValue(QJsonObject { { "target", target } }) }
    };
}

const QJsonObject dport8003 {
    { "match",
      QJsonObject {
          { "op", "==" },
          { "left",
            QJsonObject {
                { "payload", QJsonObject { { "protocol", "udp" }, { "field", "dport" } } } } },
          { "right", 8003 } } }
};

QByteArray ruleset(const QJsonArray &items)
{
    return QJsonDocument(QJsonObject { { "nftables", items } }).toJson(QJsonDocument::Compact);
}

} // namespace

// The firewall's findings: nftables rulesets followed as the kernel follows
// a reply through them.
class TestFirewallProbe : public QObject
{
    Q_OBJECT

private slots:
    void followsRulesets_data();
    void followsRulesets();
    void quotesRulesSafely();
    void boundsWhatItFollows_data();
    void boundsWhatItFollows();
    void printsRulesAsNft_data();
    void printsRulesAsNft();
};

void TestFirewallProbe::followsRulesets_data()
{
    QTest::addColumn<QString>("layout");
    QTest::addColumn<QString>("interfaceName");
    QTest::addColumn<QStringList>("findings");

    const QString replies = "the replies to UDP port 8003";
    QTest::newRow("a drop in a chain the input hook jumps to")
        << "jump"
        << "tool0"
        << QStringList {
               "nftables drops " + replies
               + ": table inet filter, chain blocks (through input): \"udp dport 8003 drop\""
           };
    QTest::newRow("ufw: nothing lets the replies in, the policy drops them")
        << "ufw"
        << "tool0"
        << QStringList { "nftables drops " + replies
                         + ": table ip filter, chain INPUT: policy drop" };
    QTest::newRow("ufw deny 8003/udp")
        << "ufw-deny"
        << "tool0"
        << QStringList { "nftables drops " + replies
                         + ": table ip filter, chain ufw-user-input (through INPUT, "
                           "ufw-before-input): \"udp dport 8003 drop\"" };
    QTest::newRow("ufw allow 8003/udp")
        << "ufw-allow"
        << "tool0"
        << QStringList { "nftables lets " + replies
                         + " in: none of the 19 rules on their way in stops them" };
    QTest::newRow("firewalld: the zone gone to by goto returns to the final reject")
        << "firewalld"
        << "tool0"
        << QStringList { "nftables drops " + replies
                         + ": table inet firewalld, chain filter_INPUT: \"reject with icmpx "
                           "admin-prohibited\"" };
    QTest::newRow("firewalld: the interface in the trusted zone")
        << "firewalld"
        << "tool1"
        << QStringList { "nftables lets " + replies
                         + " in: none of the 22 rules on their way in stops them" };
    QTest::newRow("firewalld: the port open in the zone")
        << "firewalld-open"
        << "tool0"
        << QStringList { "nftables lets " + replies
                         + " in: none of the 20 rules on their way in stops them" };
    QTest::newRow("Docker publishing no port: nothing on the way in")
        << "docker"
        << "tool0"
        << QStringList { "nftables lets " + replies
                         + " in: none of the 2 rules on their way in stops them" };
    QTest::newRow("Docker publishing 8003/udp takes the replies sent to us")
        << "docker-publishing"
        << "tool0"
        << QStringList { "nftables sends " + replies
                         + " sent to this computer elsewhere: table ip nat, chain DOCKER "
                           "(through PREROUTING): \"iifname != \"docker0\" udp dport 8003 dnat to "
                           "172.17.0.2:8003\"" };
    QTest::newRow("iptables-nft: let in from one subnet, the rest logged and dropped")
        << "iptables"
        << "tool0"
        << QStringList {
               "nftables drops " + replies
               + " from some senders: table ip filter, chain LOGDROP (through INPUT): \"drop\""
           };
    QTest::newRow("a goto does not come back")
        << "goto"
        << "tool0"
        << QStringList { "nftables lets " + replies
                         + " in: none of the 2 rules on their way in stops them" };
    QTest::newRow("a jump does")
        << "goto-as-jump"
        << "tool0"
        << QStringList { "nftables drops " + replies
                         + ": table inet filter, chain input: \"udp dport 8003 drop\"" };
    QTest::newRow("a return before the drop")
        << "return"
        << "tool0"
        << QStringList { "nftables lets " + replies
                         + " in: none of the 3 rules on their way in stops them" };
    QTest::newRow("an accept ends one base chain only")
        << "priorities"
        << "tool0"
        << QStringList {
               "nftables drops " + replies
               + ": table inet late, chain input: "
                 "\"meta l4proto udp drop comment \"no UDP here\"\" (its counter: 12 packets)"
           };
    QTest::newRow("a named set, then a verdict map that jumps")
        << "sets"
        << "tool0"
        << QStringList { "nftables drops " + replies
                         + ": table inet filter, chain refused (through input): "
                           "\"reject with icmpx port-unreachable\"" };
    QTest::newRow("only the replies sent to the group")
        << "group"
        << "tool0"
        << QStringList { "nftables drops " + replies
                         + " sent to the group 239.255.255.250: table ip raw, chain PREROUTING: "
                           "\"ip daddr 239.255.255.250 udp dport 8003 drop\"" };
    QTest::newRow("the ingress of the search's interface")
        << "ingress"
        << "tool0"
        << QStringList { "nftables drops " + replies
                         + ": table netdev edge, chain tool0: \"udp dport 8003 drop\"" };
    QTest::newRow("the ingress of another interface") << "ingress"
                                                      << "tool1" << QStringList();
    QTest::newRow("rules on the way out only") << "outgoing"
                                               << "tool0" << QStringList();
}

void TestFirewallProbe::followsRulesets()
{
    QFETCH(QString, layout);
    QFETCH(QString, interfaceName);
    QFETCH(QStringList, findings);
    QCOMPARE(layoutFindings(layout, interfaceName), findings);
}

// Names and texts in the rules are the ruleset's, written by whoever could
// write it: what the finding quotes of them carries no control character.
void TestFirewallProbe::quotesRulesSafely()
{
    QJsonObject dropping = rule("in\x1b]0;owned\x07", { dport8003, verdict("drop") });
    QJsonObject fields = dropping["rule"].toObject();
    fields["comment"] = QString::fromUtf8("\x1b[2J\u202e\xc2\x9b");
    fields["chain"] = "input";
    const QByteArray json = ruleset(
        { chain("input", "input"), QJsonObject { { "rule", fields } } });
    const QStringList findings = ::findings(json);
    QCOMPARE(findings.size(), 1);
    QCOMPARE(findings.first(),
             QString("nftables drops the replies to UDP port 8003: table inet t, chain input: "
                     "\"udp dport 8003 drop comment \"\\x1b[2J\\u202e\\x9b\"\""));

    const QByteArray oddChain = ruleset(
        { chain("in\x1b]0;owned\x07", "input"),
          rule("in\x1b]0;owned\x07", { dport8003, verdict("drop") }) });
    QVERIFY2(::findings(oddChain).first().contains("chain in\\x1b]0;owned\\x07: "),
             qPrintable(::findings(oddChain).first()));
    // A rule too long to quote whole is cut.
    QJsonArray longMatch;
    for (int i = 0; i < 100; ++i)
        longMatch << dport8003;
    longMatch << verdict("drop");
    const QString cut =
        ::findings(ruleset({ chain("input", "input"), rule("input", longMatch) })).first();
    QVERIFY2(cut.size() < 400 && cut.endsWith(QString(QChar(0x2026)) + '"'), qPrintable(cut));
}

void TestFirewallProbe::boundsWhatItFollows_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QStringList>("findings");

    const QString more =
        "nftables has more ways in than this tool follows (200000 rules, 1024 ways at most; "
        "\"sudo nft list ruleset\" shows them all)";
    // Jumps in a circle, which the kernel would refuse to load.
    QTest::newRow("a loop of jumps") << ruleset(
        { chain("input", "input"), chain("a"), chain("b"), rule("input", { verdict("jump", "a") }),
          rule("a", { verdict("jump", "b") }), rule("b", { verdict("jump", "a") }) })
                                     << QStringList { more };
    QTest::newRow("a loop of gotos")
        << ruleset({ chain("input", "input"), chain("a"), rule("input", { verdict("goto", "a") }),
                     rule("a", { verdict("goto", "a") }) })
        << QStringList { more };
    // Seventeen jumps deep: one more than the kernel's jump stack.
    QJsonArray deep { chain("input", "input"), rule("input", { verdict("jump", "c1") }) };
    for (int i = 1; i <= 17; ++i) {
        deep << chain(QString("c%1").arg(i));
        deep << rule(QString("c%1").arg(i), { verdict("jump", QString("c%1").arg(i + 1)) });
    }
    deep << chain("c18") << rule("c18", { dport8003, verdict("drop") });
    QTest::newRow("deeper than the kernel jumps") << ruleset(deep) << QStringList { more };
    // Rules that each may or may not match, every one a way of its own.
    QJsonArray ways { chain("input", "input"), chain("maybe") };
    const QJsonObject fromSomeone {
        { "match",
          QJsonObject {
              { "op", "==" },
              { "left",
                QJsonObject {
                    { "payload", QJsonObject { { "protocol", "ip" }, { "field", "saddr" } } } } },
              { "right", "10.0.0.1" } } }
    };
    for (int i = 0; i < 20; ++i)
        ways << rule("input", { fromSomeone, verdict("jump", "maybe") });
    ways << rule("maybe",
                 { QJsonObject { { "limit", QJsonObject { { "rate", 1 }, { "per", "second" } } } },
                   verdict("continue") });
    QTest::newRow("more ways than are followed") << ruleset(ways) << QStringList { more };

    QJsonArray many { chain("input", "input") };
    for (int i = 0; i < NftablesRules::maxRules + 5; ++i)
        many << rule(
            "input",
            { QJsonObject { { "counter", QJsonObject { { "packets", 0 }, { "bytes", 0 } } } } });
    QTest::newRow("more rules than are read")
        << ruleset(many)
        << QStringList { "nftables lets the replies to UDP port 8003 in: none of the 100000 rules "
                         "on their way in stops them",
                         "nftables has more than 100000 rules; only the first 100000 were read" };
    QTest::newRow("larger than is read")
        << QByteArray(NftablesRules::maxJsonBytes + 1, ' ')
        << QStringList {
               "the nftables rules could not be read: the ruleset is larger than 32 MiB"
           };
    QTest::newRow("not a ruleset")
        << QByteArray("[1, 2")
        << QStringList {
               "the nftables rules could not be read: \"nft -j list ruleset\" gave no ruleset"
           };
    QTest::newRow("no rules") << QByteArray(R"({"nftables": [{"metainfo": {"version": "1.0.6"}}]})")
                              << QStringList();
}

void TestFirewallProbe::boundsWhatItFollows()
{
    QFETCH(QByteArray, json);
    QFETCH(QStringList, findings);
    QCOMPARE(::findings(json), findings);
}

// The rules quoted are those nft prints: each rule of the saved layouts
// that holds no iptables extension (whose text the JSON lacks) reads here as
// its line in "nft -a list ruleset", counters aside.
void TestFirewallProbe::printsRulesAsNft_data()
{
    QTest::addColumn<QString>("layout");
    for (const char *name : { "ufw", "docker-publishing", "iptables" })
        QTest::newRow(name) << name;
}

void TestFirewallProbe::printsRulesAsNft()
{
    QFETCH(QString, layout);
    // Handles count within a table.
    QHash<QString, QString> lines;
    static const QRegularExpression handle("^\\s*(.*) # handle (\\d+)$");
    static const QRegularExpression counter(" ?counter packets \\d+ bytes \\d+");
    QString table;
    for (const QByteArray &line : saved(layout, "nft").split('\n')) {
        const auto match = handle.match(QString::fromUtf8(line));
        if (!match.hasMatch() || match.captured(1).startsWith("chain "))
            continue;
        if (match.captured(1).startsWith("table "))
            table = match.captured(1);
        else
            lines.insert(table + match.captured(2), match.captured(1).remove(counter).simplified());
    }
    int compared = 0;
    for (const QJsonValue &item :
         QJsonDocument::fromJson(saved(layout, "json"))["nftables"].toArray()) {
        const QJsonObject rule = item["rule"].toObject();
        if (rule.isEmpty() || QJsonDocument(rule).toJson().contains("\"xt\""))
            continue;
        const QString table =
            QString("table %1 %2 {").arg(rule["family"].toString(), rule["table"].toString());
        QCOMPARE(NftablesRules::ruleText(rule["expr"].toArray()),
                 lines.value(table + QString::number(rule["handle"].toInt())));
        ++compared;
    }
    QVERIFY(compared > 5);
}

QTEST_GUILESS_MAIN(TestFirewallProbe)
#include "tst_firewallprobe.moc"
