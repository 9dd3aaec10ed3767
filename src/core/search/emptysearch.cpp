// SPDX-License-Identifier: MIT
#include "core/search/emptysearch.h"
#include "core/discoverytranslation.h"

#include "core/protocol/discoveryprotocol.h"
#include "core/platform/firewallprobe.h"
#include "core/output/outsidetext.h"

#include <QCoreApplication>
#include <QJsonArray>

namespace EmptySearch {

namespace {

QString place(const InterfaceSelection::Entry &entry)
{
    return QStringLiteral("%1 (%2)").arg(entry.address, OutsideText::escaped(entry.interfaceName));
}

// text is a "%n ..." text marked with QT_TRANSLATE_N_NOOP("EmptySearch", ...).
QString plural(quint64 count, const char *text)
{
    return DiscoveryTranslation::counted("EmptySearch", text, count);
}

// Names the first items and counts the rest: six items with shown at 4 give "a, b, c, d and 2
// more". A list no longer than shown is joined whole, and an empty one gives an empty text.
QString listOf(const QStringList &items, int shown)
{
    QString text = items.mid(0, shown).join(QStringLiteral(", "));
    if (items.size() > shown)
        text +=
            QCoreApplication::translate("EmptySearch", " and %1 more").arg(items.size() - shown);
    return text;
}

// Past the tally's bound the exact number of senders is unknown, so the text says "more than" the
// bound instead of a count. The addresses in brackets come from the kept ones only, so their "and
// %1 more" does not count senders beyond the bound.
QString senderText(const IntakeTally &tally)
{
    const QString count = tally.moreSenders()
        ? QCoreApplication::translate("EmptySearch", "more than %1 senders")
              .arg(IntakeTally::maxSenders)
        : plural(quint64(tally.senderCount()), QT_TRANSLATE_N_NOOP("EmptySearch", "%n senders"));
    // The tally skips an empty sender text, so datagrams can be counted with no sender kept; the
    // brackets are left out then.
    return tally.senderCount() > 0
        ? QStringLiteral("%1 (%2)").arg(count, listOf(tally.senders(), 4))
        : count;
}

// Nothing reached the port: the causes, most likely first.
QStringList silenceCauses(const Facts &facts)
{
    QString firewall = QCoreApplication::translate(
                           "EmptySearch",
                           "A firewall on this computer drops the replies to port %1")
                           .arg(DiscoveryProtocol::replyPort);
    // The sentence above is left without a full stop: either branch goes on with a colon and
    // closes it, and the port advice follows with a leading space. A change to one piece has to
    // fit the other two.
    firewall += facts.firewall.isEmpty()
        ? QCoreApplication::translate(
            "EmptySearch",
            ": none of ufw, firewalld or nftables was found active here, but "
            "another firewall may be.")
        : QStringLiteral(": ") + facts.firewall.join(QStringLiteral("; ")) + QLatin1Char('.');
    firewall += QCoreApplication::translate("EmptySearch", " Let UDP port %1 in.")
                    .arg(DiscoveryProtocol::replyPort);

    QStringList others;
    for (const auto &other : facts.others)
        others << place(other);
    // With another usable address the operator can be told where to search next; without one, the
    // only advice left is to connect to the devices' network.
    const QString network = others.isEmpty()
        ? QCoreApplication::translate(
            "EmptySearch",
            "The devices are on another network, which this computer has no "
            "address on: connect it to the devices' network.")
        : QCoreApplication::translate(
              "EmptySearch",
              "The devices are on another network: this computer also has %1; "
              "search there.")
              .arg(listOf(others, 4));

    const QString multicast = QCoreApplication::translate(
        "EmptySearch",
        "A switch or access point between here and the devices drops multicast (IGMP snooping "
        "without a querier, or client isolation on Wi-Fi): connect to the devices' switch "
        "directly and search again.");
    // The order is the ranking: numbered() turns it into 1 to 3, and report() passes it on as the
    // order of "causes".
    return { firewall, network, multicast };
}

// The number is filled in before the cause, because a later arg() would take a percent sign and
// digit inside a cause for a marker of its own.
QString numbered(const QStringList &causes)
{
    QStringList lines;
    for (int i = 0; i < causes.size(); ++i)
        lines << QStringLiteral("%1. %2").arg(i + 1).arg(causes.at(i));
    return lines.join(QLatin1Char('\n'));
}

// Goes through the same three reasons that IntakeTally::refusedOurs() adds up, so the counts named
// here sum to the total in the sentence around them. A reason added to one has to be added to the
// other. Reasons with no datagram are left out.
QString refusedText(const IntakeTally &tally)
{
    QStringList parts;
    for (const auto reason :
         { ReplyRefusal::FailedStatus, ReplyRefusal::OtherCommand, ReplyRefusal::Unreadable }) {
        if (tally.refused(reason) > 0)
            parts << QStringLiteral("%1 %2")
                         .arg(tally.refused(reason))
                         .arg(ReplyRefusal::description(reason));
    }
    return parts.join(QStringLiteral(", "));
}

// The first test that fits decides, from the strongest evidence to the weakest. One refused reply
// with our host id outweighs fifty to another computer, since it shows that a request of ours got
// through.
QStringList causesOf(const Facts &facts)
{
    const IntakeTally &tally = facts.tally;
    // Silence needs both counts at zero: a datagram handed straight to DiscoverySearch::take() is
    // in the tally without the receiver having read it. If no request went out either, silence
    // says nothing about the network, so no cause is given.
    if (facts.received == 0 && tally.datagrams() == 0)
        return facts.requestsSent > 0 ? silenceCauses(facts) : QStringList();
    if (tally.refusedOurs() > 0)
        return { QCoreApplication::translate(
            "EmptySearch",
            "The devices answer, but not as this tool reads an answer: their "
            "firmware may not match this version of the tool.") };
    // Devices are there and answer someone, so the fault is looked for on the way out: this cause
    // names the request port, where the others name the reply port.
    if (tally.refused(ReplyRefusal::OtherHost) > 0)
        return { QCoreApplication::translate(
                     "EmptySearch",
                     "The devices answer another computer's search but not ours: our "
                     "requests may not reach them (a firewall on this computer that "
                     "stops UDP to port %1 going out, or a switch that does not pass "
                     "multicast from this port).")
                     .arg(DiscoveryProtocol::requestPort) };
    // What is left is traffic that carried neither our host id nor another computer's, or that the
    // receiver read but the tally does not hold.
    return { QCoreApplication::translate(
                 "EmptySearch",
                 "Something else on this network sends to port %1; no device "
                 "answered.")
                 .arg(DiscoveryProtocol::replyPort) };
}

} // namespace

// Entry and tally are copied into the facts, so they still describe this search after the next
// cycle has cleared its own tally.
Facts measured(const InterfaceSelection::Entry &entry, int requestsSent, quint64 received,
               const IntakeTally &tally)
{
    Facts facts;
    facts.entry = entry;
    facts.requestsSent = requestsSent;
    facts.received = received;
    facts.tally = tally;
    // Compared by address and not by interface name: a second address on the same interface is
    // still another place to search.
    for (const auto &other : InterfaceSelection::usableEntries()) {
        if (other.address != entry.address)
            facts.others << other;
    }
    // The same silence that leads causesOf() to silenceCauses(), the one place where the findings
    // are put into words. In other cases the list stays empty, which means "not looked for" and
    // not "no firewall".
    if (received == 0 && tally.datagrams() == 0 && requestsSent > 0)
        facts.firewall = FirewallProbe::findings(
            { DiscoveryProtocol::replyPort, entry.interfaceName, entry.address,
              QString::fromLatin1(DiscoveryProtocol::multicastGroup()) });
    return facts;
}

// Judged by answers and not by list length: a repeated device, or one left out of a full list, is
// an answer too and makes the search not empty.
bool isEmpty(const IntakeTally &tally) { return tally.answers() == 0; }

// Has three outcomes: no request sent, nothing heard, or something heard that did not answer us.
// The first is tested before the tally is looked at, so a search that could not ask gets that one
// sentence, whatever else reached its port.
QString explanation(const Facts &facts)
{
    const IntakeTally &tally = facts.tally;
    const QString where = place(facts.entry);
    if (facts.requestsSent == 0)
        return QCoreApplication::translate(
                   "EmptySearch", "No device was found: no request could be sent from %1, port %2.")
            .arg(where)
            .arg(DiscoveryProtocol::requestPort);

    QString seen;
    if (facts.received == 0 && tally.datagrams() == 0) {
        // Each arg() call fills the lowest markers left, so the calls must keep the order %1 to
        // %7; the one with three strings fills %2 to %4 together. The request port appears twice
        // because requests leave from it and are also sent to it at the multicast group.
        seen = QCoreApplication::translate(
                   "EmptySearch",
                   "No device was found: nothing at all reached port %1 on %2. %3 "
                   "left from %4, port %5, for %6:%7.")
                   .arg(DiscoveryProtocol::replyPort)
                   .arg(where,
                        plural(quint64(facts.requestsSent),
                               QT_TRANSLATE_N_NOOP("EmptySearch", "%n requests")),
                        facts.entry.address)
                   .arg(DiscoveryProtocol::requestPort)
                   .arg(QLatin1String(DiscoveryProtocol::multicastGroup()))
                   .arg(DiscoveryProtocol::requestPort);
        return seen
            + QCoreApplication::translate("EmptySearch", "\n\nLikely causes, most likely first:\n")
            + numbered(causesOf(facts));
    }

    // The receiver and the tally count largely the same datagrams, so the larger number is shown
    // and not their sum: 5 received and 3 tallied read as 5.
    seen = QCoreApplication::translate(
               "EmptySearch",
               "No device was found: %1 reached port %2 on %3 from %4, but none "
               "answered this computer's request (host id %5).")
               .arg(plural(qMax(facts.received, tally.datagrams()),
                           QT_TRANSLATE_N_NOOP("EmptySearch", "%n datagrams")))
               .arg(DiscoveryProtocol::replyPort)
               .arg(where, senderText(tally), facts.entry.hostId);
    QStringList what;
    if (tally.refusedOurs() > 0)
        what << plural(tally.refusedOurs(),
                       QT_TRANSLATE_N_NOOP("EmptySearch",
                                           "%n replies to our request were refused: %1."))
                    .arg(refusedText(tally));
    const quint64 foreign = tally.refused(ReplyRefusal::OtherHost);
    if (foreign > 0) {
        // Other computers' host ids are whatever a datagram said.
        QStringList ids;
        for (const QString &id : tally.otherHostIds())
            ids << OutsideText::escaped(id);
        // A refused reply may have left no host id to name, and then the brackets are dropped.
        // When ids came beyond the bound, the next step replaces this text with one that ends in
        // "and others".
        QString idText = ids.isEmpty()
            ? QString()
            : QCoreApplication::translate("EmptySearch", " (host id %1)").arg(listOf(ids, 4));
        if (tally.otherHostIdsBeyond() > 0)
            idText = QCoreApplication::translate("EmptySearch", " (host ids %1, and others)")
                         .arg(listOf(ids, 4));
        what << QCoreApplication::translate("EmptySearch",
                                            "%1 answered another computer's search%2.")
                    .arg(plural(foreign, QT_TRANSLATE_N_NOOP("EmptySearch", "%n replies")), idText);
    }
    const quint64 notReplies = tally.refused(ReplyRefusal::NotReply);
    if (notReplies > 0)
        what << QCoreApplication::translate("EmptySearch", "%1 not a reply at all.")
                    .arg(plural(notReplies,
                                QT_TRANSLATE_N_NOOP("EmptySearch", "%n datagrams were")));
    // The receiver may have counted datagrams that the tally holds no reason for; then there is no
    // detail to add, nor the space before it.
    if (!what.isEmpty())
        seen += QLatin1Char(' ') + what.join(QLatin1Char(' '));
    // The silent case has returned above, and the other branches of causesOf() give exactly one
    // cause, hence the singular heading and no numbering.
    return seen + QCoreApplication::translate("EmptySearch", "\n\nLikely cause: ")
        + causesOf(facts).join(QLatin1Char(' '));
}

QJsonObject report(const Facts &facts)
{
    const IntakeTally &tally = facts.tally;
    QJsonObject refused;
    // Reasons with a count of zero are written too, so a reader of the JSON finds the same keys
    // each time.
    for (int r = 0; r < ReplyRefusal::ReasonCount; ++r) {
        const auto reason = ReplyRefusal::Reason(r);
        // JSON numbers are held as doubles here, which keeps counts exact up to 2^53.
        refused.insert(ReplyRefusal::key(reason), double(tally.refused(reason)));
    }
    // Interface name and host ids go in unescaped, unlike in explanation(), whose finished text is
    // the last field. "causes" is an empty array when nothing was sent and nothing heard.
    return QJsonObject {
        { QStringLiteral("report"), QStringLiteral("empty search") },
        { QStringLiteral("interface"), facts.entry.address },
        { QStringLiteral("interface_name"), facts.entry.interfaceName },
        { QStringLiteral("hostid"), facts.entry.hostId },
        { QStringLiteral("requests"), facts.requestsSent },
        { QStringLiteral("datagrams"), double(qMax(facts.received, tally.datagrams())) },
        { QStringLiteral("senders"), tally.senderCount() },
        { QStringLiteral("more_senders"), tally.moreSenders() },
        { QStringLiteral("refused"), refused },
        { QStringLiteral("other_hostids"), QJsonArray::fromStringList(tally.otherHostIds()) },
        { QStringLiteral("firewall"), QJsonArray::fromStringList(facts.firewall) },
        { QStringLiteral("causes"), QJsonArray::fromStringList(causesOf(facts)) },
        { QStringLiteral("text"), explanation(facts) },
    };
}

} // namespace EmptySearch
