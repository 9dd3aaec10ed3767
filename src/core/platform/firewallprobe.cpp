// SPDX-License-Identifier: MIT
// What the findings of every system share: those of an nftables ruleset.
// What each system reads is in firewallprobe_linux.cpp, _win.cpp and
// _other.cpp.
#include "core/platform/firewallprobe.h"

#include "core/discoverytranslation.h"
#include "core/platform/nftablesrules.h"
#include "core/output/outsidetext.h"

#include <QCoreApplication>

namespace FirewallProbe {

namespace {

// A rule quoted in a finding is cut at this length.
constexpr int maxRuleText = 160;

// Describes one place where replies end: the chain, then either its policy or the rule with the
// chains it was reached through. Family, table, chain names and rule text come from the ruleset,
// so each is escaped before it enters the sentence.
QString placeText(const NftablesRules::Place &place)
{
    const QString chain = QCoreApplication::translate("FirewallProbe", "table %1 %2, chain %3")
                              .arg(OutsideText::escaped(place.family),
                                   OutsideText::escaped(place.table),
                                   OutsideText::escaped(place.chain));
    // A policy belongs to the chain and not to a rule, so there is no rule text or counter to add.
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
    // Escaping can lengthen the text, so the cut comes after it and the limit holds for what is
    // shown.
    const QString rule = OutsideText::cut(OutsideText::escaped(place.ruleText), maxRuleText);
    text += QStringLiteral(": \"") + rule + QLatin1Char('"');
    if (place.packets > 0)
        text += DiscoveryTranslation::counted(
            "FirewallProbe", QT_TRANSLATE_N_NOOP("FirewallProbe", " (its counter: %n packets)"),
            quint64(place.packets));
    return text;
}

// The findings for one kind of reply; what names them ("the replies to
// UDP port 8003").
QStringList outcomeFindings(const NftablesRules::Outcome &outcome, const QString &what)
{
    QStringList stopped;
    QStringList redirected;
    // Every kind other than Redirected counts as stopped, so a kind added to Place would be
    // reported as a drop unless it is handled here.
    for (const NftablesRules::Place &place : outcome.places)
        (place.kind == NftablesRules::Place::Redirected ? redirected : stopped) << placeText(place);
    // Every way ends at one of the places, or only some of them do.
    const bool always = !outcome.someAccepted && !outcome.cut;
    // Holds at most two findings, drops before redirects, and stays empty when the outcome has no
    // places. nftablesFindings() relies on that emptiness to tell that nothing stops the replies.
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

// Tells whether two walks can share one wording. Places are compared pair by pair in their order,
// by chain and rule index, so the same places in another order count as different. Two outcomes
// without places are the same if they agree on someAccepted.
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

// Reads the ruleset once and follows two datagrams through it, one to this computer's address and
// one to the group. The findings come in a fixed order: what stops or redirects the replies, or
// else that they are let in, then the notes on the limits of the walk and of the reading.
QStringList nftablesFindings(const QByteArray &rulesetJson, const QByteArray &printed,
                             const Replies &replies)
{
    NftablesRules rules;
    QString error;
    // Without a readable ruleset there is nothing to follow, so the error is the only finding.
    if (!rules.read(rulesetJson, printed, &error))
        return { QCoreApplication::translate("FirewallProbe",
                                             "the nftables rules could not be read: %1")
                     .arg(error) };
    NftablesRules::Datagram datagram;
    datagram.port = replies.port;
    datagram.interfaceName = replies.interfaceName;
    datagram.destination = replies.address;
    const NftablesRules::Outcome straight = rules.follow(datagram);
    // The same datagram is reused: port and interface hold for both walks, and only the
    // destination and toGroup change. The walk to the address must therefore run before these
    // lines.
    datagram.destination = replies.group;
    datagram.toGroup = true;
    const NftablesRules::Outcome group = rules.follow(datagram);

    const QString replyText =
        QCoreApplication::translate("FirewallProbe", "the replies to UDP port %1").arg(replies.port);
    QStringList result;
    // When both walks end at the same places, one sentence covers them; otherwise each is worded
    // with its own destination.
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
    // The two walks may pass different numbers of rules, and the larger is told: 4 and 7 give 7.
    const int followed = qMax(straight.rulesEvaluated, group.rulesEvaluated);
    // That the replies are let in is claimed only when no place was found, at least one rule was
    // evaluated and neither walk was cut short. A ruleset without rules on the way thus adds no
    // sentence, and a cut walk cannot speak for the ways it left out.
    if (result.isEmpty() && followed > 0 && !straight.cut && !group.cut)
        result << QCoreApplication::translate(
                      "FirewallProbe",
                      "nftables lets %1 in: none of the %2 rules on their way in stops them")
                      .arg(replyText)
                      .arg(followed);
    // This is added whether or not places were found, since the findings above then cover only the
    // ways that were followed.
    if (straight.cut || group.cut)
        result
            << QCoreApplication::translate(
                   "FirewallProbe",
                   "nftables has more ways in than this tool follows (%1 rules, %2 ways at most; "
                   "\"sudo nft list ruleset\" shows them all)")
                   .arg(NftablesRules::maxSteps)
                   .arg(NftablesRules::maxWays);
    // Rules past the limit took no part in either walk, so the reader is told that the findings
    // rest on the first ones alone.
    if (rules.truncated())
        result << QCoreApplication::translate(
                      "FirewallProbe",
                      "nftables has more than %1 rules; only the first %1 were read")
                      .arg(NftablesRules::maxRules);
    return result;
}

} // namespace FirewallProbe
