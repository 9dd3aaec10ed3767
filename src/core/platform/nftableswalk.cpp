// SPDX-License-Identifier: MIT
#include "core/platform/nftableswalk.h"

#include "core/platform/nftablestext.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>
#include <utility>

using NftablesText::chainKey;
using NftablesText::kindOf;
using namespace NftablesVerdict;

// Follows one datagram through the base chains it passes, ordered by hook and priority, and
// collects the places where it may be stopped. The constructor picks and sorts those chains; run()
// starts a single way, and follow() steps it rule by rule, handing a rule's deciding statement to
// act(), which moves the way on or ends it through endAt(). Where a rule cannot be decided, the
// way is copied and both outcomes are followed, so one walk can report the datagram as accepted
// and as stopped. Counters, match cache and outcome are shared by all ways; position, return stack
// and assumptions belong to each way.
NftablesWalk::NftablesWalk(const NftablesRules &rules, const NftablesRules::Datagram &datagram)
    : m_rules(rules)
    , m_datagram(datagram)
{
    // IPv4 passes the ip and inet tables' ingress, prerouting and input
    // hooks, and the ingress hook of its interface's netdev tables.
    const auto hookRank = [](const NftablesRules::Chain &chain) {
        if (chain.hook == QLatin1String("ingress"))
            return 0;
        if (chain.hook == QLatin1String("prerouting"))
            return 1;
        // Only input is left here, since the loop below lets no other hook into m_bases.
        return 2;
    };
    for (int i = 0; i < rules.m_chains.size(); ++i) {
        const NftablesRules::Chain &chain = rules.m_chains.at(i);
        // A chain without a hook is entered by jump or goto alone, never by itself.
        if (!chain.base)
            continue;
        const bool ipFamily = chain.family == QLatin1String("ip")
            || chain.family == QLatin1String("inet");
        const bool ingress = chain.hook == QLatin1String("ingress");
        if (ingress ? !(ipFamily || chain.family == QLatin1String("netdev"))
                    : !(ipFamily
                        && (chain.hook == QLatin1String("prerouting")
                            || chain.hook == QLatin1String("input"))))
            continue;
        // An ingress chain whose devices are not known may be the interface's.
        if (ingress && !datagram.interfaceName.isEmpty() && !chain.devices.isEmpty()
            && !chain.devices.contains(datagram.interfaceName))
            continue;
        m_bases << i;
    }
    // The hook is compared before the priority: a prerouting chain of priority 0 comes before an
    // input chain of priority -10. The stable sort leaves chains equal in both in the order the
    // rules list them.
    std::stable_sort(m_bases.begin(), m_bases.end(), [&](int a, int b) {
        const NftablesRules::Chain &first = rules.m_chains.at(a);
        const NftablesRules::Chain &second = rules.m_chains.at(b);
        return std::make_pair(hookRank(first), first.priority)
            < std::make_pair(hookRank(second), second.priority);
    });
}

// The counts and the outcome are not reset, so an object is good for one run; a second call would
// go on from the steps and ways already used.
NftablesRules::Outcome NftablesWalk::run()
{
    follow(Way());
    // The set holds chain and rule pairs, so a rule reached by several ways counts once, unlike in
    // m_steps.
    m_outcome.rulesEvaluated = m_evaluated.size();
    return m_outcome;
}

// Takes the way by value because it changes it while stepping. A fork calls this method again for
// the rule taken and, when that returns, goes on in its own loop with the rule passed over.
void NftablesWalk::follow(Way way)
{
    for (;;) {
        // A nested call may have hit a limit; this check then stops the outer ways too.
        if (m_outcome.cut)
            return;
        if (way.at.chain < 0) {
            // No base chain is left to stop the datagram. With an empty m_bases this holds at
            // once.
            if (way.base >= m_bases.size()) {
                m_outcome.someAccepted = true;
                return;
            }
            // An accept inside a chain reached by jump leaves its frames on the stack, so the
            // stack must be emptied before the next base chain, or a later return would go back
            // into the old one. The assumptions stay, as it is still the same datagram.
            way.at = { m_bases.at(way.base), 0, 0 };
            way.stack.clear();
            way.trail = QStringList { m_rules.m_chains.at(way.at.chain).name };
        }
        const NftablesRules::Chain &chain = m_rules.m_chains.at(way.at.chain);
        // An empty chain gets here on entry and is left just like one whose rules have run out.
        if (way.at.next >= chain.rules.size()) {
            if (leave(way) == Ends)
                return;
            continue;
        }
        // Moved on before the rule acts, so that a jump stores the rule after itself as the place
        // to return to.
        const int ruleIndex = way.at.next++;
        // Counted over all ways together, which bounds the whole walk and not just one way.
        if (++m_steps > NftablesRules::maxSteps) {
            m_outcome.cut = true;
            return;
        }
        m_evaluated.insert({ way.at.chain, ruleIndex });

        // The rule's matches, before its first statement that decides where
        // the datagram goes; counters, logs and marks change nothing here.
        const QJsonArray &expr = chain.rules.at(ruleIndex).expr;
        // The loop below stops at the first of these, so statements after it in the rule are not
        // looked at.
        static const QStringList actions {
            QStringLiteral("accept"),   QStringLiteral("drop"),   QStringLiteral("continue"),
            QStringLiteral("return"),   QStringLiteral("jump"),   QStringLiteral("goto"),
            QStringLiteral("reject"),   QStringLiteral("queue"),  QStringLiteral("vmap"),
            QStringLiteral("dnat"),     QStringLiteral("snat"),   QStringLiteral("masquerade"),
            QStringLiteral("redirect"), QStringLiteral("tproxy"), QStringLiteral("fwd")
        };
        // These depend on earlier traffic, not on the datagram, so they make the rule undecided.
        // No assumption is noted for them, and a later one is again followed both ways.
        static const QStringList undecidable { QStringLiteral("limit"), QStringLiteral("quota"),
                                               QStringLiteral("ct count"),
                                               QStringLiteral("meter") };
        // A rule without any match applies to every datagram.
        Truth condition = True;
        QVector<QByteArray> undecided;
        QJsonObject action;
        // Stays -1 when no counter with a packet count stands before the deciding statement.
        qint64 packets = -1;
        for (int i = 0; i < expr.size() && condition != False; ++i) {
            const QJsonObject statement = expr.at(i).toObject();
            const QString kind = kindOf(statement);
            if (kind == QLatin1String("counter")) {
                const QJsonObject counter = statement.value(kind).toObject();
                if (counter.contains(QLatin1String("packets")))
                    packets = qint64(counter.value(QLatin1String("packets")).toDouble());
            } else if (actions.contains(kind)
                       || (kind == QLatin1String("xt")
                           && statement.value(kind).toObject().value(QLatin1String("type")).toString()
                               == QLatin1String("target"))) {
                action = statement;
                break;
            } else if (kind == QLatin1String("match")) {
                // Kept by its place; chains and rules are fewer than 2^24
                // within the bounds read, statements past 2^16 not kept.
                Truth decided;
                // Several ways, or several jumps to one chain, test the same match again. The
                // three parts do not overlap: chain 2, rule 5, statement 3 give 2 * 2^40 + 5 *
                // 65536 + 3. What is stored is the truth before any assumption, because
                // assumptions differ from way to way while the cache is shared.
                if (i < 0xffff) {
                    const quint64 place = (quint64(way.at.chain) << 40) | (quint64(ruleIndex) << 16)
                        | quint64(i);
                    auto cached = m_matches.constFind(place);
                    if (cached == m_matches.constEnd())
                        cached = m_matches.insert(place,
                                                  match(statement.value(kind).toObject(), chain));
                    decided = *cached;
                } else {
                    decided = match(statement.value(kind).toObject(), chain);
                }
                if (decided == Unknown) {
                    // The statement's own text is the key, so the same match written in another
                    // rule finds what this way assumed earlier. Without that, a way could take a
                    // match as true in one rule and as false in the next, an outcome no datagram
                    // can have.
                    const QByteArray key = QJsonDocument(statement).toJson(QJsonDocument::Compact);
                    const auto taken = way.assumed.constFind(key);
                    if (taken != way.assumed.constEnd())
                        decided = *taken ? True : False;
                    else
                        undecided << key;
                }
                condition = both(condition, decided);
            } else if (kind == QLatin1String("xt")) {
                condition = both(
                    condition,
                    extensionMatch(
                        statement.value(kind).toObject().value(QLatin1String("name")).toString(),
                        chain.rules.at(ruleIndex).printed, m_datagram));
            } else if (undecidable.contains(kind)) {
                condition = both(condition, Unknown);
            }
        }
        // A rule that only counts, logs or marks has no action, and the way goes on whether it
        // matches or not.
        if (condition == False || action.isEmpty())
            continue;
        if (condition == Unknown) {
            // Both ways: the rule taken, then passed over.
            if (m_ways >= NftablesRules::maxWays) {
                m_outcome.cut = true;
                return;
            }
            ++m_ways;
            Way taken = way;
            // If the rule was taken, all its matches must have held, so each undecided one is
            // noted as true.
            for (const QByteArray &key : std::as_const(undecided))
                taken.assumed.insert(key, true);
            // act() works on the copy, leaving this way at the next rule. When it returns Ends,
            // the place is already recorded and there is nothing to follow.
            if (act(action, taken, ruleIndex, packets) == Goes)
                follow(std::move(taken));
            // With two or more undecided matches, passing the rule over does not tell which of
            // them failed, so none is noted as false.
            if (undecided.size() == 1)
                way.assumed.insert(undecided.constFirst(), false);
            continue;
        }
        if (act(action, way, ruleIndex, packets) == Ends)
            return;
    }
}

// Carries out a rule's deciding statement on the way itself. Goes means that way.at now says where
// to continue, with chain -1 asking follow() for the next base chain; Ends means that the way is
// over, by a recorded place or by a limit. A statement of another kind leaves the way at the next
// rule.
NftablesWalk::Step NftablesWalk::act(const QJsonObject &action, Way &way, int ruleIndex,
                                     qint64 packets)
{
    using Place = NftablesRules::Place;
    const QString kind = kindOf(action);
    const QJsonObject fields = action.value(kind).toObject();
    const int chain = way.at.chain;
    if (kind == QLatin1String("accept") || kind == QLatin1String("snat")
        || kind == QLatin1String("masquerade")) {
        // Ends this base chain; the next one on the way in still decides.
        ++way.base;
        way.at.chain = -1;
        return Goes;
    }
    if (kind == QLatin1String("drop") || kind == QLatin1String("reject")
        || kind == QLatin1String("queue")) {
        endAt(kind == QLatin1String("drop")         ? Place::Dropped
                  : kind == QLatin1String("reject") ? Place::Rejected
                                                    : Place::Queued,
              way, chain, ruleIndex, packets);
        return Ends;
    }
    if (kind == QLatin1String("xt"))
        return extensionTarget(fields.value(QLatin1String("name")).toString(), way, ruleIndex,
                               packets);
    if (kind == QLatin1String("continue"))
        return Goes;
    if (kind == QLatin1String("return"))
        return leave(way);
    if (kind == QLatin1String("jump") || kind == QLatin1String("goto"))
        return enter(fields.value(QLatin1String("target")).toString(),
                     kind == QLatin1String("jump"), way);
    if (kind == QLatin1String("dnat") || kind == QLatin1String("redirect"))
        return redirect(fields, kind == QLatin1String("redirect"), way, ruleIndex, packets);
    if (kind == QLatin1String("tproxy") || kind == QLatin1String("fwd")) {
        endAt(Place::Redirected, way, chain, ruleIndex, packets);
        return Ends;
    }
    if (kind == QLatin1String("vmap")) {
        const NftablesRules::Chain &owner = m_rules.m_chains.at(chain);
        const QJsonValue key = fields.value(QLatin1String("key"));
        const QJsonValue data = fields.value(QLatin1String("data"));
        QJsonArray elements;
        // A named map is looked up in the table of the chain that holds the rule, under its name
        // without the @; an unknown name gives no elements, and the way goes to the next rule.
        if (data.isString() && data.toString().startsWith(QLatin1Char('@')))
            elements = m_rules.m_elements.value(
                chainKey(owner.family, owner.table, data.toString().mid(1)));
        else
            elements = data.toObject().value(QLatin1String("set")).toArray();
        for (const QJsonValue &element : std::as_const(elements)) {
            const QJsonArray pair = element.toArray();
            const Truth found = elementMatch(key, pair.at(0));
            // A sure match settles the lookup. Undecided elements before it have already been
            // followed as ways of their own: with an undecided element for drop and then a sure
            // one for accept, the drop is recorded and this way goes on to the next base chain.
            if (found == True)
                return act(pair.at(1).toObject(), way, ruleIndex, packets);
            if (found == Unknown) {
                if (m_ways >= NftablesRules::maxWays) {
                    m_outcome.cut = true;
                    return Ends;
                }
                ++m_ways;
                Way taken = way;
                // The element's verdict is tried on a copy, and this way goes on to the next
                // element as if the key had differed.
                if (act(pair.at(1).toObject(), taken, ruleIndex, packets) == Goes)
                    follow(std::move(taken));
            }
        }
        // No element surely matched, so the rule decides nothing and the next one follows.
        return Goes;
    }
    return Goes;
}

// Moves the way to the first rule of the target, looked up in the table of the current chain. A
// jump stores a frame to come back to; a goto stores none, so the end of its target returns to the
// last jump's caller or, without one, to the base chain's policy.
NftablesWalk::Step NftablesWalk::enter(const QString &target, bool jump, Way &way)
{
    const NftablesRules::Chain &from = m_rules.m_chains.at(way.at.chain);
    const int chain = m_rules.m_chainIndex.value(chainKey(from.family, from.table, target), -1);
    // A chain that is not there: the kernel would not have loaded the rule.
    if (chain < 0)
        return Goes;
    // Gotos do not grow the stack, so a ring of them shows only in the trail, which has its own,
    // wider limit.
    if ((jump && way.stack.size() >= NftablesRules::maxJumpDepth)
        || way.trail.size() > 4 * NftablesRules::maxJumpDepth) {
        m_outcome.cut = true;
        return Ends;
    }
    // The trail's size is taken before the target is added. With the trail at "input", a jump to
    // "a" stores 1; after a goto from "a" to "b" the trail has three names, and leave() cuts it
    // back to "input" alone.
    if (jump)
        way.stack.append({ way.at.chain, way.at.next, int(way.trail.size()) });
    way.at = { chain, 0, 0 };
    way.trail << target;
    return Goes;
}

// Does for the targets of iptables extensions what act() does for native statements. The fields of
// DNAT and REDIRECT are read from the rule's printed text and put under the names redirect()
// expects.
NftablesWalk::Step NftablesWalk::extensionTarget(const QString &name, Way &way, int ruleIndex,
                                                 qint64 packets)
{
    using Place = NftablesRules::Place;
    const int chain = way.at.chain;
    const QString &printed = m_rules.m_chains.at(chain).rules.at(ruleIndex).printed;
    if (name == QLatin1String("DROP") || name == QLatin1String("REJECT")
        || name == QLatin1String("NFQUEUE") || name == QLatin1String("TPROXY")) {
        endAt(name == QLatin1String("DROP")          ? Place::Dropped
                  : name == QLatin1String("REJECT")  ? Place::Rejected
                  : name == QLatin1String("NFQUEUE") ? Place::Queued
                                                     : Place::Redirected,
              way, chain, ruleIndex, packets);
        return Ends;
    }
    if (name == QLatin1String("DNAT")) {
        static const QRegularExpression target(
            QStringLiteral("\\bdnat (?:ip )?to ([0-9.]+)(?::(\\d+))?"));
        const auto match = target.match(printed);
        QJsonObject fields;
        // The port is left out when the text names none, which redirect() takes as the port
        // staying the same.
        if (match.hasMatch()) {
            fields.insert(QStringLiteral("addr"), match.captured(1));
            if (!match.captured(2).isEmpty())
                fields.insert(QStringLiteral("port"), match.captured(2).toInt());
        }
        return redirect(fields, false, way, ruleIndex, packets);
    }
    if (name == QLatin1String("REDIRECT")) {
        static const QRegularExpression target(QStringLiteral("\\bredirect to :(\\d+)"));
        const auto match = target.match(printed);
        QJsonObject fields;
        if (match.hasMatch())
            fields.insert(QStringLiteral("port"), match.captured(1).toInt());
        return redirect(fields, true, way, ruleIndex, packets);
    }
    // Logging, marking, and the source translations of the way out.
    return Goes;
}

// The end of a chain, or a return: back to the rule after the last jump;
// from a base chain (or a chain a base chain went to), the policy.
NftablesWalk::Step NftablesWalk::leave(Way &way)
{
    // The frame already points past the jump, so the calling chain resumes at its next rule.
    if (!way.stack.isEmpty()) {
        const Frame frame = way.stack.takeLast();
        way.at = frame;
        way.trail = way.trail.mid(0, frame.trailSize);
        return Goes;
    }
    // Taken from m_bases and not from way.at, because after a goto the way may stand in another
    // chain while the base chain's policy still counts.
    const int base = m_bases.at(way.base);
    if (m_rules.m_chains.at(base).policyDrop) {
        // The policy belongs to the base chain, so the trail is cut to its name and the recorded
        // place shows no chains passed on the way. Rule -1 stands for the policy.
        Way atBase = way;
        atBase.trail = QStringList { m_rules.m_chains.at(base).name };
        endAt(NftablesRules::Place::Policy, atBase, base, -1, -1);
        return Ends;
    }
    // A policy that does not drop only ends this base chain; the next one is still to be passed.
    ++way.base;
    way.at.chain = -1;
    return Goes;
}

// A destination rewritten to another address or port takes the datagram
// away from us; to this very address and port it changes nothing.
NftablesWalk::Step NftablesWalk::redirect(const QJsonObject &fields, bool portOnly, Way &way,
                                          int ruleIndex, qint64 packets)
{
    const QJsonValue port = fields.value(QLatin1String("port"));
    // For a datagram to port 1900, a redirect to 1900 or one without a port goes on to the next
    // base chain, while one to 5000 ends the way as Redirected.
    const bool samePort = port.isUndefined() || port.toInt() == m_datagram.port;
    // A datagram sent to a group is not addressed to a single host, so a rewrite to a given
    // address always counts as a change.
    const bool sameAddress = portOnly
        || (!m_datagram.toGroup
            && fields.value(QLatin1String("addr")).toString() == m_datagram.destination);
    if (samePort && sameAddress) {
        ++way.base;
        way.at.chain = -1;
        return Goes;
    }
    endAt(NftablesRules::Place::Redirected, way, way.at.chain, ruleIndex, packets);
    return Ends;
}

// Records where a way stops. The place is named by chain and rule, so when several ways stop at
// the same rule only the first is kept, with its trail.
void NftablesWalk::endAt(NftablesRules::Place::Kind kind, const Way &way, int chain, int rule,
                         qint64 packets)
{
    if (m_places.contains({ chain, rule }))
        return;
    m_places.insert({ chain, rule });
    const NftablesRules::Chain &owner = m_rules.m_chains.at(chain);
    NftablesRules::Place place;
    place.kind = kind;
    place.family = owner.family;
    place.table = owner.table;
    place.chain = owner.name;
    // The last name in the trail is the stopping chain itself, which place.chain already holds.
    place.via = way.trail.mid(0, way.trail.size() - 1);
    place.chainIndex = chain;
    place.ruleIndex = rule;
    place.packets = packets;
    // A policy has no rule, and its text stays empty.
    if (rule >= 0) {
        const NftablesRules::Rule &stopping = owner.rules.at(rule);
        place.ruleText = stopping.printed.isEmpty()
            ? NftablesRules::ruleText(stopping.expr, stopping.comment)
            : stopping.printed;
    }
    m_outcome.places << place;
}

// The left side (one field, or several joined by concat) against one
// element of a set, map or comparison.
Truth NftablesWalk::elementMatch(const QJsonValue &left, const QJsonValue &element) const
{
    const QJsonObject object = left.toObject();
    if (kindOf(object) != QLatin1String("concat"))
        return compare(field(left), element);
    // An element with attributes of its own is wrapped in elem, with the value under val; the
    // parts to compare lie inside.
    QJsonValue value = element;
    if (kindOf(value.toObject()) == QLatin1String("elem"))
        value =
            value.toObject().value(QLatin1String("elem")).toObject().value(QLatin1String("val"));
    const QJsonArray fields = object.value(QLatin1String("concat")).toArray();
    const QJsonArray parts = value.toObject().value(QLatin1String("concat")).toArray();
    // Parts that cannot be paired with the fields one by one leave the answer open instead of
    // ruling the element out.
    if (parts.size() != fields.size())
        return Unknown;
    Truth all = True;
    for (int i = 0; i < fields.size() && all != False; ++i)
        all = both(all, compare(field(fields.at(i)), parts.at(i)));
    return all;
}

// Tests the left side against a named set, a set written in the rule, or a single value. It is
// true as soon as one element surely matches; an undecided element does not stop the search, since
// a later one may still match.
Truth NftablesWalk::matchElements(const QJsonValue &left, const QJsonValue &right,
                                  const NftablesRules::Chain &chain) const
{
    QJsonArray elements;
    if (right.isString() && right.toString().startsWith(QLatin1Char('@'))) {
        const auto named = m_rules.m_elements.constFind(
            chainKey(chain.family, chain.table, right.toString().mid(1)));
        // The contents of a set that was not found are not known, so both outcomes stay possible.
        // A set that is found but empty gives False instead.
        if (named == m_rules.m_elements.constEnd())
            return Unknown;
        elements = *named;
    } else if (kindOf(right.toObject()) == QLatin1String("set")) {
        const QJsonValue set = right.toObject().value(QLatin1String("set"));
        // A set of one element may come as the bare value instead of an array.
        elements = set.isArray() ? set.toArray() : QJsonArray { set };
    } else {
        return elementMatch(left, right);
    }
    Truth any = False;
    for (const QJsonValue &element : std::as_const(elements)) {
        any = either(any, elementMatch(left, element));
        if (any == True)
            break;
    }
    return any;
}

// Gives a match's truth from the datagram alone, without the way's assumptions, which lets
// follow() keep the result for all ways.
Truth NftablesWalk::match(const QJsonObject &fields, const NftablesRules::Chain &chain) const
{
    const QJsonValue left = fields.value(QLatin1String("left"));
    const QJsonValue right = fields.value(QLatin1String("right"));
    const QString op = fields.value(QLatin1String("op")).toString(QStringLiteral("=="));
    // A field the datagram has not ends the rule, whatever the comparison.
    if (kindOf(left.toObject()) == QLatin1String("concat")) {
        for (const QJsonValue &part : left.toObject().value(QLatin1String("concat")).toArray()) {
            if (field(part).state == Field::Absent)
                return False;
        }
    } else if (field(left).state == Field::Absent) {
        return False;
    }
    if (op == QLatin1String("==") || op == QLatin1String("in"))
        return matchElements(left, right, chain);
    if (op == QLatin1String("!="))
        return negated(matchElements(left, right, chain));
    const Field value = field(left);
    // An ordering needs a number on both sides; everything else stays undecided and is followed
    // both ways.
    if (value.state != Field::Known || value.kind != Field::Number || !right.isDouble())
        return Unknown;
    const double a = value.value.toDouble();
    const double b = right.toDouble();
    if (op == QLatin1String("<"))
        return truth(a < b);
    if (op == QLatin1String(">"))
        return truth(a > b);
    if (op == QLatin1String("<="))
        return truth(a <= b);
    if (op == QLatin1String(">="))
        return truth(a >= b);
    return Unknown;
}
