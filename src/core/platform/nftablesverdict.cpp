// SPDX-License-Identifier: MIT
#include "core/platform/nftablesverdict.h"

#include "core/platform/nftablestext.h"

#include <QHostAddress>
#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>

using NftablesText::kindOf;
using NftablesText::printedValues;

namespace NftablesVerdict {

namespace {

quint32 ipv4(const QJsonValue &value, bool *ok)
{
    // QHostAddress parses literal addresses only and looks up no names. An IPv6 address or any
    // other text clears *ok, and callers must look at it, because the 0 returned then is also the
    // number of a real address.
    const QHostAddress address(value.toString());
    *ok = address.protocol() == QAbstractSocket::IPv4Protocol;
    return *ok ? address.toIPv4Address() : 0;
}

// A known field against one element of a comparison's right side.
Truth compareKnown(const Field &field, const QJsonValue &element)
{
    if (element.isArray()) {
        // An array matches when one of its items does. Starting from False makes an empty one
        // match nothing, and one undecided item leaves the result Unknown unless another item is
        // True.
        Truth any = False;
        for (const QJsonValue &item : element.toArray())
            any = either(any, compareKnown(field, item));
        return any;
    }
    if (element.isObject()) {
        const QJsonObject object = element.toObject();
        const QString kind = kindOf(object);
        if (kind == QLatin1String("elem"))
            return compareKnown(field, object.value(kind).toObject().value(QLatin1String("val")));
        if (kind == QLatin1String("range")) {
            const QJsonArray bounds = object.value(kind).toArray();
            // Both bounds belong to the range: 8000 to 8010 holds port 8000 as well as 8010.
            if (field.kind == Field::Number)
                return truth(bounds.at(0).toDouble() <= field.value.toDouble()
                             && field.value.toDouble() <= bounds.at(1).toDouble());
            if (field.kind == Field::Address) {
                bool ok[3];
                // Addresses are compared as numbers in host byte order, so low <= value <= high
                // follows their usual order. If one of the three is no IPv4 address, nothing can
                // be said.
                const quint32 low = ipv4(bounds.at(0), &ok[0]);
                const quint32 high = ipv4(bounds.at(1), &ok[1]);
                const quint32 value = ipv4(field.value, &ok[2]);
                return ok[0] && ok[1] && ok[2] ? truth(low <= value && value <= high) : Unknown;
            }
            return Unknown;
        }
        if (kind == QLatin1String("prefix") && field.kind == Field::Address) {
            const QJsonObject prefix = object.value(kind).toObject();
            const QHostAddress network(prefix.value(QLatin1String("addr")).toString());
            const QHostAddress value(field.value.toString());
            // An address that does not parse is null; testing it for the subnet would give a plain
            // False where the answer is not known.
            if (network.isNull() || value.isNull())
                return Unknown;
            return truth(value.isInSubnet(network, prefix.value(QLatin1String("len")).toInt()));
        }
        return Unknown;
    }
    switch (field.kind) {
    case Field::Number: {
        if (element.isDouble())
            return truth(element.toDouble() == field.value.toDouble());
        // A port may also come as a string. Digits are compared as a number, and a string that is
        // none leaves the test undecided rather than False.
        bool ok = false;
        const int number = element.toString().toInt(&ok);
        // A service's name: not one this tool knows the number of.
        return ok ? truth(number == field.value.toInt()) : Unknown;
    }
    case Field::Text:
        // nft may print a number where the field is held as a word: l4proto 17 matches the known
        // "udp" through its number. A field without a number keeps -1 and matches no numeric
        // element.
        if (element.isDouble())
            return truth(field.number >= 0 && qint64(element.toDouble()) == field.number);
        return truth(element.toString() == field.value.toString());
    case Field::Address: {
        bool ok[2];
        const quint32 a = ipv4(element, &ok[0]);
        const quint32 b = ipv4(field.value, &ok[1]);
        return ok[0] && ok[1] ? truth(a == b) : Unknown;
    }
    case Field::Flags:
        // A flag matches when it is among those the datagram has, so "established" is False
        // against the one state "new", and every flag is False against an empty list.
        return truth(field.value.toArray().contains(element));
    }
    return Unknown;
}

} // namespace

Truth both(Truth a, Truth b)
{
    // False wins over Unknown: one failed test ends the rule, whatever the undecided ones would
    // have been.
    if (a == False || b == False)
        return False;
    return a == Unknown || b == Unknown ? Unknown : True;
}

Truth either(Truth a, Truth b)
{
    // True wins over Unknown: one matching value is enough, whatever the undecided ones would have
    // been.
    if (a == True || b == True)
        return True;
    return a == Unknown || b == Unknown ? Unknown : False;
}

// What is undecided stays so when turned round, so a "!=" on an unknown field can still go both
// ways.
Truth negated(Truth a) { return a == Unknown ? Unknown : a == True ? False : True; }

Truth truth(bool value) { return value ? True : False; }

Field known(Field::Kind kind, const QJsonValue &value, qint64 number)
{
    Field field;
    field.state = Field::Known;
    field.kind = kind;
    field.value = value;
    field.number = number;
    return field;
}

Field absent()
{
    // Kind and value keep their defaults; with the state Absent, compare never reads them.
    Field field;
    field.state = Field::Absent;
    return field;
}

Truth compare(const Field &field, const QJsonValue &element)
{
    switch (field.state) {
    case Field::Known:
        return compareKnown(field, element);
    // This False stands for a rule that ends here. Passing it to negated() would give True, so for
    // "!=" the caller has to look at the field's state first, as an absent field fails that
    // comparison too.
    case Field::Absent:
        return False;
    case Field::Unknown:
        break;
    }
    // The interface is unknown but is not the loopback, so a test for "lo" is False and its
    // opposite True, while any other name stays undecided.
    if (field.interfaceName && element.isString())
        return element.toString() == QLatin1String("lo") ? False : Unknown;
    // The items go through compare again, not compareKnown, to keep the rule about the loopback:
    // ["lo"] is False, ["lo", "eth0"] is Unknown.
    if (field.interfaceName && element.isArray()) {
        Truth any = False;
        for (const QJsonValue &item : element.toArray())
            any = either(any, compare(field, item));
        return any;
    }
    return Unknown;
}

Truth printedTest(const QRegularExpressionMatch &match, const QString &value)
{
    // The values are split before the lookup, so "new" is found as a whole word and not as part of
    // another. A "!= " in the first capture turns the result round after all values were looked
    // at.
    const Truth found = truth(printedValues(match.captured(2)).contains(value));
    return match.captured(1).isEmpty() ? found : negated(found);
}

// What the datagram is in the field an expression reads.
Field field(const QJsonValue &left, const NftablesRules::Datagram &datagram)
{
    const QJsonObject object = left.toObject();
    const QString kind = kindOf(object);
    const QJsonObject fields = object.value(kind).toObject();
    const bool toGroup = datagram.toGroup;
    if (kind == QLatin1String("payload")) {
        // A raw payload gives only an offset and a length, which are not traced back to a field;
        // it stays undecided.
        if (!fields.contains(QLatin1String("protocol")))
            return Field();
        const QString protocol = fields.value(QLatin1String("protocol")).toString();
        const QString name = fields.value(QLatin1String("field")).toString();
        // "th" is the transport header under any protocol, here that of UDP. Of its fields only
        // the destination port is known; the sender's port and the rest are undecided.
        if (protocol == QLatin1String("udp") || protocol == QLatin1String("th"))
            return name == QLatin1String("dport") ? known(Field::Number, datagram.port) : Field();
        if (protocol == QLatin1String("ip")) {
            // The destination may be empty; it is then as undecided as the sender's address, not a
            // value that matches nothing.
            if (name == QLatin1String("daddr") && !datagram.destination.isEmpty())
                return known(Field::Address, datagram.destination);
            if (name == QLatin1String("protocol"))
                return known(Field::Text, QStringLiteral("udp"), 17);
            if (name == QLatin1String("version"))
                return known(Field::Number, 4);
            Field address;
            address.kind = Field::Address;
            return address;
        }
        // The datagram's facts say nothing about its link layer, so such tests are undecided
        // rather than absent.
        if (protocol == QLatin1String("ether") || protocol == QLatin1String("vlan"))
            return Field();
        // tcp, icmp, ip6, icmpv6, sctp, ...: a header the datagram has not.
        return absent();
    }
    if (kind == QLatin1String("meta")) {
        const QString key = fields.value(QLatin1String("key")).toString();
        if (key == QLatin1String("l4proto"))
            return known(Field::Text, QStringLiteral("udp"), 17);
        if (key == QLatin1String("nfproto"))
            return known(Field::Text, QStringLiteral("ipv4"), 2);
        if (key == QLatin1String("protocol"))
            return known(Field::Text, QStringLiteral("ip"), 0x0800);
        // toGroup decides the packet type here, the address type under fib below, and both again
        // in extensionMatch; the four places have to agree, or a rule and its iptables form would
        // be judged differently.
        if (key == QLatin1String("pkttype"))
            return toGroup ? known(Field::Text, QStringLiteral("multicast"), 2)
                           : known(Field::Text, QStringLiteral("host"), 0);
        if (key == QLatin1String("iifname") || key == QLatin1String("iif")) {
            // With no name given, the field stays Unknown but is marked as an interface, which
            // lets compare still rule out "lo".
            if (!datagram.interfaceName.isEmpty())
                return known(Field::Text, datagram.interfaceName);
            Field name;
            name.interfaceName = true;
            return name;
        }
        // No output interface and no local socket on the way in.
        if (key.startsWith(QLatin1String("oif")) || key.startsWith(QLatin1String("sk")))
            return absent();
        return Field();
    }
    if (kind == QLatin1String("ct")) {
        // A key with a direction reads from one side of the connection's record, which the
        // datagram's facts do not cover.
        if (fields.contains(QLatin1String("dir")))
            return Field();
        const QString key = fields.value(QLatin1String("key")).toString();
        // A reply from a device's own address is no part of a connection
        // our request to the group opened: a new one, neither translated
        // nor confirmed yet on the way in.
        if (key == QLatin1String("state"))
            return known(Field::Flags, QJsonArray { QStringLiteral("new") });
        // No status flag is set, so a test for any of them is False, and not Unknown as it would
        // be for a default Field.
        if (key == QLatin1String("status"))
            return known(Field::Flags, QJsonArray());
        if (key == QLatin1String("direction"))
            return known(Field::Text, QStringLiteral("original"), 0);
        return Field();
    }
    if (kind == QLatin1String("fib")) {
        QStringList flags;
        for (const QJsonValue &flag : fields.value(QLatin1String("flags")).toArray())
            flags << flag.toString();
        // Only the type of the destination address follows from toGroup. With saddr among the
        // flags, or another result than the type, the lookup depends on the sender or on the
        // routes.
        if (fields.value(QLatin1String("result")).toString() == QLatin1String("type")
            && flags.contains(QLatin1String("daddr")) && !flags.contains(QLatin1String("saddr")))
            return known(Field::Text,
                         toGroup ? QStringLiteral("multicast") : QStringLiteral("local"));
        return Field();
    }
    return Field();
}

Truth extensionMatch(const QString &name, const QString &printed,
                     const NftablesRules::Datagram &datagram)
{
    // The extension holds only a remark, so it matches every datagram.
    if (name == QLatin1String("comment"))
        return True;
    // Tests of headers a UDP datagram has not.
    if (name == QLatin1String("icmp") || name == QLatin1String("icmp6")
        || name == QLatin1String("tcp"))
        return False;
    if (name == QLatin1String("conntrack") || name == QLatin1String("state")) {
        static const QRegularExpression state(
            QStringLiteral("\\bct state (!= )?(\\{[^}]*\\}|[a-z,]+)"));
        static const QRegularExpression anyTest(QStringLiteral("\\bct "));
        const auto match = state.match(printed);
        // An empty printed text, where nft's text was not given, ends here too: without it the
        // extension's test is undecided.
        if (!match.hasMatch())
            return Unknown;
        // For "ct state related,established" the datagram's "new" is not listed and the result is
        // False. A second "ct " in the text can only weaken a match: both() with Unknown turns
        // True into Unknown but leaves False as it is.
        const Truth found = printedTest(match, QStringLiteral("new"));
        // Other connection tests beside the state: not judged here.
        return printed.count(anyTest) > 1 ? both(found, Unknown) : found;
    }
    if (name == QLatin1String("addrtype")) {
        // The pattern takes "fib daddr type local" as well as "fib daddr . iif type local", with a
        // word or a list in braces after an optional "!= ".
        static const QRegularExpression destination(
            QStringLiteral("\\bfib daddr (?:\\. iif )?type (!= )?(\\{[^}]*\\}|[a-z]+)"));
        const auto match = destination.match(printed);
        if (!match.hasMatch())
            return Unknown;
        // A source address type in the same text cannot be judged, so with it a matching
        // destination is only Unknown, while one that does not match still decides.
        const Truth found = printedTest(
            match, datagram.toGroup ? QStringLiteral("multicast") : QStringLiteral("local"));
        return printed.contains(QLatin1String("fib saddr")) ? both(found, Unknown) : found;
    }
    if (name == QLatin1String("pkttype")) {
        static const QRegularExpression type(
            QStringLiteral("\\bpkttype (!= )?(\\{[^}]*\\}|[a-z]+)"));
        const auto match = type.match(printed);
        // The words are those field() uses for pkttype; a text without the test leaves the result
        // undecided.
        return match.hasMatch() ? printedTest(
                   match, datagram.toGroup ? QStringLiteral("multicast") : QStringLiteral("host"))
                                : Unknown;
    }
    if (name == QLatin1String("multiport") || name == QLatin1String("udp")) {
        // Protocols other than UDP are matched on purpose, so that their port tests can be told to
        // fail. The third capture is the "!= ", the fourth one port, a range or a list in braces.
        static const QRegularExpression ports(QStringLiteral(
            "\\b(udp|th|tcp|sctp|dccp|udplite) (dport|sport) (!= )?(\\{[^}]*\\}|[0-9-]+)"));
        // Unknown is also the answer for a text that holds no port test.
        Truth all = Unknown;
        for (auto it = ports.globalMatch(printed); it.hasNext();) {
            const auto match = it.next();
            Truth found = Unknown;
            if (match.captured(1) != QLatin1String("udp")
                && match.captured(1) != QLatin1String("th")) {
                // Without such a header the test fails with "!= " as well, so this branch does not
                // look at the third capture.
                found = False;
            } else if (match.captured(2) == QLatin1String("dport")) {
                found = False;
                for (const QString &value : printedValues(match.captured(4))) {
                    // A single port splits into one part that is both first and last: "8003" is
                    // the range 8003 to 8003. With port 8003, "{ 80, 8000-8010 }" fails on 80 and
                    // matches on the range.
                    const QStringList range = value.split(QLatin1Char('-'));
                    if (range.first().toInt() <= datagram.port
                        && datagram.port <= range.last().toInt())
                        found = True;
                }
                // Turned round only after all values were tried, because "!= { 80, 443 }" means
                // none of them.
                if (!match.captured(3).isEmpty())
                    found = negated(found);
            }
            all = all == Unknown && found != Unknown ? found : both(all, found);
        }
        return all;
    }
    // An extension not named above is undecided, so the ways with and without a match both stay
    // open.
    return Unknown;
}

} // namespace NftablesVerdict
