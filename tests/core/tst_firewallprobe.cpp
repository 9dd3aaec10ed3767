// SPDX-License-Identifier: MIT
#include "core/platform/firewallprobe.h"

#include "nftablesruleset.h"

using namespace NftablesRuleset;

// The firewall's findings as the operator reads them: what they quote of a
// ruleset made safe. How the rules are followed is tst_nftablesrules'.
class TestFirewallProbe : public QObject
{
    Q_OBJECT

private slots:
    void quotesRulesSafely();
};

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
    const QStringList findings = NftablesRuleset::findings(json);
    QCOMPARE(findings.size(), 1);
    QCOMPARE(findings.first(),
             QString("nftables drops the replies to UDP port 8003: table inet t, chain input: "
                     "\"udp dport 8003 drop comment \"\\x1b[2J\\u202e\\x9b\"\""));

    const QByteArray oddChain = ruleset(
        { chain("in\x1b]0;owned\x07", "input"),
          rule("in\x1b]0;owned\x07", { dport8003, verdict("drop") }) });
    QVERIFY2(NftablesRuleset::findings(oddChain).first().contains("chain in\\x1b]0;owned\\x07: "),
             qPrintable(NftablesRuleset::findings(oddChain).first()));
    // A rule too long to quote whole is cut.
    QJsonArray longMatch;
    for (int i = 0; i < 100; ++i)
        longMatch << dport8003;
    longMatch << verdict("drop");
    const QString cut = NftablesRuleset::findings(
                            ruleset({ chain("input", "input"), rule("input", longMatch) }))
                            .first();
    QVERIFY2(cut.size() < 400 && cut.endsWith(QString(QChar(0x2026)) + '"'), qPrintable(cut));
}

QTEST_GUILESS_MAIN(TestFirewallProbe)
#include "tst_firewallprobe.moc"
