// SPDX-License-Identifier: MIT
#include "core/platform/firewallprobe.h"

#include "core/platform/windowsfirewall.h"
#include "core/output/deviceoutput.h"
#include "core/platform/nftablesrules.h"
#include "core/output/outsidetext.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

namespace FirewallProbe {

namespace {

constexpr int nftTimeoutMs = 2000;
// A rule quoted in a finding is cut at this length.
constexpr int maxRuleText = 160;

#ifdef Q_OS_LINUX
QStringList ufwFindings()
{
    QFile config(QStringLiteral("/etc/ufw/ufw.conf"));
    if (!config.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    static const QRegularExpression enabled(QStringLiteral("^\\s*ENABLED\\s*=\\s*yes\\s*$"),
                                            QRegularExpression::MultilineOption);
    if (!enabled.match(QString::fromUtf8(config.read(65536))).hasMatch())
        return {};
    return { QCoreApplication::translate(
        "FirewallProbe", "ufw is enabled (\"sudo ufw status\" lists what it lets in)") };
}

QStringList firewalldFindings()
{
    const QStringList processes = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString &pid : processes) {
        if (pid.isEmpty() || !pid.at(0).isDigit())
            continue;
        QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
        if (comm.open(QIODevice::ReadOnly) && comm.read(64).trimmed() == "firewalld")
            return { QCoreApplication::translate(
                "FirewallProbe",
                "firewalld is running (\"firewall-cmd --list-all\" lists what "
                "it lets in)") };
    }
    return {};
}

enum class NftRun { Done, Refused, TooLarge, TimedOut };

// Runs nft with arguments into *output, read as it comes so that output
// past the bound is never held whole.
NftRun runNft(const QString &nft, const QStringList &arguments, QByteArray *output)
{
    QProcess process;
    // Its warnings (a table iptables-nft manages) are not findings.
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start(nft, arguments);
    QElapsedTimer elapsed;
    elapsed.start();
    bool tooLarge = false;
    while (process.state() != QProcess::NotRunning && !tooLarge
           && elapsed.elapsed() < nftTimeoutMs) {
        process.waitForReadyRead(int(qMax<qint64>(1, nftTimeoutMs - elapsed.elapsed())));
        *output += process.readAllStandardOutput();
        tooLarge = output->size() > NftablesRules::maxJsonBytes;
    }
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished();
        return tooLarge ? NftRun::TooLarge : NftRun::TimedOut;
    }
    *output += process.readAllStandardOutput();
    if (output->size() > NftablesRules::maxJsonBytes)
        return NftRun::TooLarge;
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0
        ? NftRun::Done
        : NftRun::Refused;
}

QStringList nftFindings(const Replies &replies)
{
    const QString nft = QStandardPaths::findExecutable(
        QStringLiteral("nft"),
        { QStringLiteral("/usr/sbin"), QStringLiteral("/sbin"), QStringLiteral("/usr/bin"),
          QStringLiteral("/bin") });
    if (nft.isEmpty())
        return {};
    // The JSON for the rules' structure, the text (with the handles that tie
    // the two) for what iptables extensions in them test.
    QByteArray json;
    QByteArray printed;
    NftRun run = runNft(
        nft, { QStringLiteral("-j"), QStringLiteral("list"), QStringLiteral("ruleset") }, &json);
    if (run == NftRun::Done)
        run = runNft(nft,
                     { QStringLiteral("-a"), QStringLiteral("list"), QStringLiteral("ruleset") },
                     &printed);
    switch (run) {
    case NftRun::Done:
        return nftablesFindings(json, printed, replies);
    case NftRun::Refused:
        return { QCoreApplication::translate(
            "FirewallProbe",
            "the nftables rules could not be read without root (\"sudo nft "
            "list ruleset\" shows them)") };
    case NftRun::TooLarge:
        return { QCoreApplication::translate(
                     "FirewallProbe",
                     "the nftables rules are too many to read here (more than %1 MiB)")
                     .arg(NftablesRules::maxJsonBytes / (1024 * 1024)) };
    case NftRun::TimedOut:
        break;
    }
    return {};
}
#endif

} // namespace

namespace {

QString placeText(const NftablesRules::Place &place)
{
    const QString chain = QCoreApplication::translate("FirewallProbe", "table %1 %2, chain %3")
                              .arg(OutsideText::escaped(place.family),
                                   OutsideText::escaped(place.table),
                                   OutsideText::escaped(place.chain));
    if (place.kind == NftablesRules::Place::Policy)
        return QCoreApplication::translate("FirewallProbe", "%1: policy drop").arg(chain);
    QString text = chain;
    if (!place.via.isEmpty()) {
        QStringList via;
        for (const QString &name : place.via)
            via << OutsideText::escaped(name);
        text += QCoreApplication::translate("FirewallProbe", " (through %1)")
                    .arg(via.join(QStringLiteral(", ")));
    }
    QString rule = OutsideText::escaped(place.ruleText);
    if (rule.size() > maxRuleText)
        rule = rule.left(maxRuleText - 1) + QChar(0x2026);
    text += QStringLiteral(": \"") + rule + QLatin1Char('"');
    if (place.packets > 0)
        text += QCoreApplication::translate("FirewallProbe", " (its counter: %1 packets)")
                    .arg(place.packets);
    return text;
}

// The findings for one kind of reply; what names them ("the replies to
// UDP port 8003").
QStringList outcomeFindings(const NftablesRules::Outcome &outcome, const QString &what)
{
    QStringList stopped;
    QStringList redirected;
    for (const NftablesRules::Place &place : outcome.places)
        (place.kind == NftablesRules::Place::Redirected ? redirected : stopped) << placeText(place);
    // Every way ends at one of the places, or only some of them do.
    const bool always = !outcome.someAccepted && !outcome.cut;
    QStringList result;
    if (!stopped.isEmpty())
        result << (always ? QCoreApplication::translate("FirewallProbe", "nftables drops %1: %2")
                          : QCoreApplication::translate("FirewallProbe",
                                                        "nftables drops %1 from some senders: %2"))
                      .arg(what, stopped.join(QStringLiteral("; ")));
    if (!redirected.isEmpty())
        result << (always ? QCoreApplication::translate("FirewallProbe",
                                                        "nftables sends %1 elsewhere: %2")
                          : QCoreApplication::translate(
                              "FirewallProbe", "nftables sends %1 from some senders elsewhere: %2"))
                      .arg(what, redirected.join(QStringLiteral("; ")));
    return result;
}

bool samePlaces(const NftablesRules::Outcome &a, const NftablesRules::Outcome &b)
{
    if (a.places.size() != b.places.size() || a.someAccepted != b.someAccepted)
        return false;
    for (int i = 0; i < a.places.size(); ++i) {
        if (a.places.at(i).chainIndex != b.places.at(i).chainIndex
            || a.places.at(i).ruleIndex != b.places.at(i).ruleIndex)
            return false;
    }
    return true;
}

} // namespace

QStringList nftablesFindings(const QByteArray &rulesetJson, const QByteArray &printed,
                             const Replies &replies)
{
    NftablesRules rules;
    QString error;
    if (!rules.read(rulesetJson, printed, &error))
        return { QCoreApplication::translate("FirewallProbe",
                                             "the nftables rules could not be read: %1")
                     .arg(error) };
    NftablesRules::Datagram datagram;
    datagram.port = replies.port;
    datagram.interfaceName = replies.interfaceName;
    datagram.destination = replies.address;
    const NftablesRules::Outcome straight = rules.follow(datagram);
    datagram.destination = replies.group;
    datagram.toGroup = true;
    const NftablesRules::Outcome group = rules.follow(datagram);

    const QString replyText =
        QCoreApplication::translate("FirewallProbe", "the replies to UDP port %1").arg(replies.port);
    QStringList result;
    if (samePlaces(straight, group)) {
        result << outcomeFindings(straight, replyText);
    } else {
        result << outcomeFindings(
            straight,
            QCoreApplication::translate("FirewallProbe", "%1 sent to this computer").arg(replyText));
        result << outcomeFindings(
            group,
            QCoreApplication::translate("FirewallProbe", "%1 sent to the group %2")
                .arg(replyText, replies.group));
    }
    const int followed = qMax(straight.rulesEvaluated, group.rulesEvaluated);
    if (result.isEmpty() && followed > 0 && !straight.cut && !group.cut)
        result << QCoreApplication::translate(
                      "FirewallProbe",
                      "nftables lets %1 in: none of the %2 rules on their way in stops them")
                      .arg(replyText)
                      .arg(followed);
    if (straight.cut || group.cut)
        result
            << QCoreApplication::translate(
                   "FirewallProbe",
                   "nftables has more ways in than this tool follows (%1 rules, %2 ways at most; "
                   "\"sudo nft list ruleset\" shows them all)")
                   .arg(NftablesRules::maxSteps)
                   .arg(NftablesRules::maxWays);
    if (rules.truncated())
        result << QCoreApplication::translate(
                      "FirewallProbe",
                      "nftables has more than %1 rules; only the first %1 were read")
                      .arg(NftablesRules::maxRules);
    return result;
}

QStringList findings(const Replies &replies)
{
#ifdef Q_OS_LINUX
    return ufwFindings() + firewalldFindings() + nftFindings(replies);
#elif defined(Q_OS_WIN)
    const QString finding = WindowsFirewall::currentFinding(quint16(replies.port));
    return finding.isEmpty() ? QStringList() : QStringList { finding };
#else
    Q_UNUSED(replies)
    return {};
#endif
}

} // namespace FirewallProbe
