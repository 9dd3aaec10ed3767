// SPDX-License-Identifier: MIT
#include "core/platform/nftablesrules.h"

#include "nftablesruleset.h"

#include <QRegularExpression>

using namespace NftablesRuleset;

// A reply followed through nftables rulesets as the kernel follows it, the
// bounds on what is read and followed, and the rules printed as nft prints
// them; told here in the findings the operator reads.
class TestNftablesRules : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test pairs a slot with the one of the same name plus "_data" and runs it once per row, so
    // the two names must change together.
    void followsRulesets_data();
    void followsRulesets();
    void boundsWhatItFollows_data();
    void boundsWhatItFollows();
    void printsRulesAsNft_data();
    void printsRulesAsNft();
};

// A row holds a saved layout, the interface the replies come in on, and the complete findings. The
// texts are compared whole, so rewording a finding or adding a rule to a layout's way in means
// changing the rows here.
void TestNftablesRules::followsRulesets_data()
{
    QTest::addColumn<QString>("layout");
    QTest::addColumn<QString>("interfaceName");
    QTest::addColumn<QStringList>("findings");

    const QString replies = "the replies to UDP port 8003";
    // The finding names the chain where the dropping rule stands, and in brackets the chain it was
    // reached through.
    QTest::newRow("a drop in a chain the input hook jumps to")
        << "jump"
        << "tool0"
        << QStringList {
               "nftables drops " + replies
               + ": table inet filter, chain blocks (through input): \"udp dport 8003 drop\""
           };
    // No rule decides here, so the base chain's policy does, and the finding ends in "policy drop"
    // where others quote a rule.
    QTest::newRow("ufw: nothing lets the replies in, the policy drops them")
        << "ufw"
        << "tool0"
        << QStringList { "nftables drops " + replies
                         + ": table ip filter, chain INPUT: policy drop" };
    // Two jumps lead to this drop, and the brackets list the chains passed in the order they were
    // entered: INPUT first, then ufw-before-input.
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
    // This is the same saved ruleset as the row before; the interface name alone turns the reject
    // into a way in.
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
    // A dnat is neither a drop nor an accept: the reply goes on, but to another address, so the
    // finding has a wording of its own. The rule matches because tool0 is not docker0 and the port
    // is 8003.
    QTest::newRow("Docker publishing 8003/udp takes the replies sent to us")
        << "docker-publishing"
        << "tool0"
        << QStringList { "nftables sends " + replies
                         + " sent to this computer elsewhere: table ip nat, chain DOCKER "
                           "(through PREROUTING): \"iifname != \"docker0\" udp dport 8003 dnat to "
                           "172.17.0.2:8003\"" };
    // The replies' sender is not known in advance, so both outcomes of the subnet test count. One
    // lets them in and the other ends in LOGDROP, hence "from some senders".
    QTest::newRow("iptables-nft: let in from one subnet, the rest logged and dropped")
        << "iptables"
        << "tool0"
        << QStringList {
               "nftables drops " + replies
               + " from some senders: table ip filter, chain LOGDROP (through INPUT): \"drop\""
           };
    // The end of a chain entered by goto does not lead back to the rule after the goto, so a later
    // drop in the calling chain is not reached. The next row expects that drop to be found once a
    // jump takes the goto's place.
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
    // An accept ends only the base chain it is met in. A chain of later priority on the same hook
    // still sees the packet, so its drop decides. The counter is taken out of the quoted rule and
    // told after it.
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
    // Replies may come to this computer's address or to the group, and a drop that hits just one
    // of these destinations is reported with that destination named.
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
    // An ingress chain belongs to its device, so for tool1 nothing lies on the way in. The result
    // is then an empty list, not a finding that the replies are let in.
    QTest::newRow("the ingress of another interface") << "ingress"
                                                      << "tool1" << QStringList();
    QTest::newRow("rules on the way out only") << "outgoing"
                                               << "tool0" << QStringList();
}

void TestNftablesRules::followsRulesets()
{
    QFETCH(QString, layout);
    QFETCH(QString, interfaceName);
    QFETCH(QStringList, findings);
    QCOMPARE(layoutFindings(layout, interfaceName), findings);
}

// These rulesets are built in code, not taken from saved layouts, so that they can go past the
// limits or be malformed.
void TestNftablesRules::boundsWhatItFollows_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QStringList>("findings");

    // Four rows share this text: both loops, the deep chain of jumps and the many ways. It spells
    // out the limits as numbers, so changing a limit changes this string too.
    const QString more =
        "nftables has more ways in than this tool follows (200000 rules, 1024 ways at most; "
        "\"sudo nft list ruleset\" shows them all)";
    // Jumps in a circle, which the kernel would refuse to load.
    QTest::newRow("a loop of jumps") << ruleset(
        { chain("input", "input"), chain("a"), chain("b"), rule("input", { verdict("jump", "a") }),
          rule("a", { verdict("jump", "b") }), rule("b", { verdict("jump", "a") }) })
                                     << QStringList { more };
    // A goto leaves nothing on the jump stack, so a limit on depth alone would let this loop run
    // on; the bound on rules followed has to end it.
    QTest::newRow("a loop of gotos")
        << ruleset({ chain("input", "input"), chain("a"), rule("input", { verdict("goto", "a") }),
                     rule("a", { verdict("goto", "a") }) })
        << QStringList { more };
    // Seventeen jumps deep: one more than the kernel's jump stack.
    QJsonArray deep { chain("input", "input"), rule("input", { verdict("jump", "c1") }) };
    // At i = 1 chain c1 gets a jump to c2, and at i = 17 chain c17 gets one to c18, which is added
    // after the loop so that the last jump has a target.
    for (int i = 1; i <= 17; ++i) {
        deep << chain(QString("c%1").arg(i));
        deep << rule(QString("c%1").arg(i), { verdict("jump", QString("c%1").arg(i + 1)) });
    }
    // The drop at the bottom would be the finding if the jumps were followed all the way; the row
    // expects the notice about limits instead.
    deep << chain("c18") << rule("c18", { dport8003, verdict("drop") });
    QTest::newRow("deeper than the kernel jumps") << ruleset(deep) << QStringList { more };
    // Rules that each may or may not match, every one a way of its own.
    QJsonArray ways { chain("input", "input"), chain("maybe") };
    // The sender's address is unknown, so this test can go either way and splits the path in two.
    const QJsonObject fromSomeone {
        { "match",
          QJsonObject {
              { "op", "==" },
              { "left",
                QJsonObject {
                    { "payload", QJsonObject { { "protocol", "ip" }, { "field", "saddr" } } } } },
              { "right", "10.0.0.1" } } }
    };
    // Twenty splits would make 2^20, over a million ways, where ten already make 1024.
    for (int i = 0; i < 20; ++i)
        ways << rule("input", { fromSomeone, verdict("jump", "maybe") });
    // Neither outcome of the limit settles anything: a match says continue and a miss ends the
    // rule. Both return to input, where the next rule splits the way again.
    ways << rule("maybe",
                 { QJsonObject { { "limit", QJsonObject { { "rate", 1 }, { "per", "second" } } } },
                   verdict("continue") });
    QTest::newRow("more ways than are followed") << ruleset(ways) << QStringList { more };

    QJsonArray many { chain("input", "input") };
    // A counter carries no verdict, so the walk goes through all the rules that were read. The
    // five beyond maxRules are there to be cut off.
    for (int i = 0; i < NftablesRules::maxRules + 5; ++i)
        many << rule(
            "input",
            { QJsonObject { { "counter", QJsonObject { { "packets", 0 }, { "bytes", 0 } } } } });
    // Both findings are due, in this order: the result for the rules read, then the notice that
    // some were left out.
    QTest::newRow("more rules than are read")
        << ruleset(many)
        << QStringList { "nftables lets the replies to UDP port 8003 in: none of the 100000 rules "
                         "on their way in stops them",
                         "nftables has more than 100000 rules; only the first 100000 were read" };
    // Spaces are no JSON either, so getting the message about size, not the one about a missing
    // ruleset, shows that the size is checked first.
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
    // A well-formed reply without rules is no error: it gives no findings, unlike the broken text
    // in the row above.
    QTest::newRow("no rules") << QByteArray(R"({"nftables": [{"metainfo": {"version": "1.0.6"}}]})")
                              << QStringList();
}

void TestNftablesRules::boundsWhatItFollows()
{
    QFETCH(QByteArray, json);
    QFETCH(QStringList, findings);
    // The namespace must be written out, because the local variable made by QFETCH has the same
    // name and hides the function.
    QCOMPARE(NftablesRuleset::findings(json), findings);
}

// The rules quoted are those nft prints: each rule of the saved layouts
// that holds no iptables extension (whose text the JSON lacks) reads here as
// its line in "nft -a list ruleset", counters aside.
void TestNftablesRules::printsRulesAsNft_data()
{
    QTest::addColumn<QString>("layout");
    for (const char *name : { "ufw", "docker-publishing", "iptables" })
        QTest::newRow(name) << name;
}

// The first loop indexes nft's printed lines by table and handle; the second walks the JSON of the
// same layout and looks up the line for each rule it can compare.
void TestNftablesRules::printsRulesAsNft()
{
    QFETCH(QString, layout);
    // Handles count within a table.
    QHash<QString, QString> lines;
    // The leading tabs stay outside the first capture, and the handle must end the line: "udp
    // dport 8003 drop # handle 2" gives the rule's text and "2".
    static const QRegularExpression handle("^\\s*(.*) # handle (\\d+)$");
    // The optional space in front goes with the counter, so none is left dangling when a counter
    // stands last in a rule.
    static const QRegularExpression counter(" ?counter packets \\d+ bytes \\d+");
    // The current table is carried from line to line, since a rule's own line does not name it;
    // the header has to come before its rules.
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
        // Entries that are not rules give an empty object. Searching the serialized rule for the
        // quoted key finds an extension at any depth.
        if (rule.isEmpty() || QJsonDocument(rule).toJson().contains("\"xt\""))
            continue;
        // This must equal the header line as captured above, the space and brace included, for
        // example "table ip nat {"; otherwise no key would be found.
        const QString table =
            QString("table %1 %2 {").arg(rule["family"].toString(), rule["table"].toString());
        // A handle absent from the printed text yields an empty string, so the comparison fails
        // instead of passing over the rule.
        QCOMPARE(NftablesRules::ruleText(rule["expr"].toArray()),
                 lines.value(table + QString::number(rule["handle"].toInt())));
        ++compared;
    }
    // Without this the test would pass even if the filter above had skipped everything or the JSON
    // had failed to parse.
    QVERIFY(compared > 5);
}

QTEST_GUILESS_MAIN(TestNftablesRules)
#include "tst_nftablesrules.moc"
