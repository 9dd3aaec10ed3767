// SPDX-License-Identifier: MIT
#include "core/platform/nftablesrules.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <utility>

namespace {

QString chainKey(const QString &family, const QString &table, const QString &name)
{
    return family + QLatin1Char(' ') + table + QLatin1Char(' ') + name;
}

// What a match is for one datagram: true, false, or not to be told from
// the datagram's facts.
enum Truth { False, True, Unknown };

Truth both(Truth a, Truth b)
{
    if (a == False || b == False)
        return False;
    return a == Unknown || b == Unknown ? Unknown : True;
}

Truth either(Truth a, Truth b)
{
    if (a == True || b == True)
        return True;
    return a == Unknown || b == Unknown ? Unknown : False;
}

Truth negated(Truth a) { return a == Unknown ? Unknown : a == True ? False : True; }

// The one key of a statement or expression object ("match", "payload").
QString kindOf(const QJsonObject &object)
{
    return object.isEmpty() ? QString() : object.begin().key();
}

// What the datagram is in one field a rule looks at.
struct Field
{
    // Absent: the datagram has no such field (a TCP port, an IPv6
    // address, the output interface on the way in), and the kernel ends
    // the rule there whatever the comparison.
    enum State { Known, Unknown, Absent };
    enum Kind { Number, Text, Address, Flags };
    State state = Unknown;
    Kind kind = Text;
    QJsonValue value;
    // A Text's number where nft may print one instead (17 for udp).
    qint64 number = -1;
    // An interface name not known: still never the loopback's.
    bool interfaceName = false;
};

Field known(Field::Kind kind, const QJsonValue &value, qint64 number = -1)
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
    Field field;
    field.state = Field::Absent;
    return field;
}

quint32 ipv4(const QJsonValue &value, bool *ok)
{
    const QHostAddress address(value.toString());
    *ok = address.protocol() == QAbstractSocket::IPv4Protocol;
    return *ok ? address.toIPv4Address() : 0;
}

Truth truth(bool value) { return value ? True : False; }

// A known field against one element of a comparison's right side.
Truth compareKnown(const Field &field, const QJsonValue &element)
{
    if (element.isArray()) {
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
            if (field.kind == Field::Number)
                return truth(bounds.at(0).toDouble() <= field.value.toDouble()
                             && field.value.toDouble() <= bounds.at(1).toDouble());
            if (field.kind == Field::Address) {
                bool ok[3];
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
        bool ok = false;
        const int number = element.toString().toInt(&ok);
        // A service's name: not one this tool knows the number of.
        return ok ? truth(number == field.value.toInt()) : Unknown;
    }
    case Field::Text:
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
        return truth(field.value.toArray().contains(element));
    }
    return Unknown;
}

Truth compare(const Field &field, const QJsonValue &element)
{
    switch (field.state) {
    case Field::Known:
        return compareKnown(field, element);
    case Field::Absent:
        return False;
    case Field::Unknown:
        break;
    }
    if (field.interfaceName && element.isString())
        return element.toString() == QLatin1String("lo") ? False : Unknown;
    if (field.interfaceName && element.isArray()) {
        Truth any = False;
        for (const QJsonValue &item : element.toArray())
            any = either(any, compare(field, item));
        return any;
    }
    return Unknown;
}

// How nft prints a value or an expression.
QString text(const QJsonValue &value, bool quoted = false);

QString verdictText(const QJsonValue &value)
{
    const QJsonObject object = value.toObject();
    const QString kind = kindOf(object);
    if (kind == QLatin1String("jump") || kind == QLatin1String("goto"))
        return kind + QLatin1Char(' ')
            + object.value(kind).toObject().value(QLatin1String("target")).toString();
    return kind;
}

QString text(const QJsonValue &value, bool quoted)
{
    if (value.isString())
        return quoted ? QLatin1Char('"') + value.toString() + QLatin1Char('"') : value.toString();
    if (value.isDouble())
        return QString::number(qint64(value.toDouble()));
    if (value.isBool())
        return value.toBool() ? QStringLiteral("exists") : QStringLiteral("missing");
    if (value.isArray()) {
        QStringList items;
        for (const QJsonValue &item : value.toArray())
            items << text(item, quoted);
        return items.join(QLatin1Char(','));
    }
    const QJsonObject object = value.toObject();
    const QString kind = kindOf(object);
    const QJsonValue inner = object.value(kind);
    const QJsonObject fields = inner.toObject();
    if (kind == QLatin1String("set")) {
        QStringList items;
        const QJsonArray elements = inner.isArray() ? inner.toArray() : QJsonArray { inner };
        for (const QJsonValue &item : elements) {
            // A map's element: [key, verdict].
            items << (item.isArray() ? text(item.toArray().at(0), quoted) + QStringLiteral(" : ")
                              + verdictText(item.toArray().at(1))
                                     : text(item, quoted));
        }
        return QStringLiteral("{ ") + items.join(QStringLiteral(", ")) + QStringLiteral(" }");
    }
    if (kind == QLatin1String("range"))
        return text(inner.toArray().at(0), quoted) + QLatin1Char('-')
            + text(inner.toArray().at(1), quoted);
    if (kind == QLatin1String("prefix"))
        return fields.value(QLatin1String("addr")).toString() + QLatin1Char('/')
            + QString::number(fields.value(QLatin1String("len")).toInt());
    if (kind == QLatin1String("elem"))
        return text(fields.value(QLatin1String("val")), quoted);
    if (kind == QLatin1String("concat")) {
        QStringList parts;
        for (const QJsonValue &part : inner.toArray())
            parts << text(part, quoted);
        return parts.join(QStringLiteral(" . "));
    }
    if (kind == QLatin1String("payload")) {
        if (fields.contains(QLatin1String("protocol")))
            return fields.value(QLatin1String("protocol")).toString() + QLatin1Char(' ')
                + fields.value(QLatin1String("field")).toString();
        return QStringLiteral("@%1,%2,%3")
            .arg(fields.value(QLatin1String("base")).toString())
            .arg(fields.value(QLatin1String("offset")).toInt())
            .arg(fields.value(QLatin1String("len")).toInt());
    }
    if (kind == QLatin1String("meta")) {
        static const QStringList unqualified {
            QStringLiteral("iif"),     QStringLiteral("oif"),      QStringLiteral("iifname"),
            QStringLiteral("oifname"), QStringLiteral("iifgroup"), QStringLiteral("oifgroup")
        };
        const QString key = fields.value(QLatin1String("key")).toString();
        return unqualified.contains(key) ? key : QStringLiteral("meta ") + key;
    }
    if (kind == QLatin1String("ct")) {
        const QString direction = fields.value(QLatin1String("dir")).toString();
        return QStringLiteral("ct ")
            + (direction.isEmpty() ? QString() : direction + QLatin1Char(' '))
            + fields.value(QLatin1String("key")).toString();
    }
    if (kind == QLatin1String("fib")) {
        QStringList flags;
        for (const QJsonValue &flag : fields.value(QLatin1String("flags")).toArray())
            flags << flag.toString();
        return QStringLiteral("fib ") + flags.join(QStringLiteral(" . ")) + QLatin1Char(' ')
            + fields.value(QLatin1String("result")).toString();
    }
    static const QStringList operators { QStringLiteral("&"), QStringLiteral("|"),
                                         QStringLiteral("^"), QStringLiteral("<<"),
                                         QStringLiteral(">>") };
    if (operators.contains(kind))
        return text(inner.toArray().at(0), quoted) + QLatin1Char(' ') + kind + QLatin1Char(' ')
            + text(inner.toArray().at(1), quoted);
    return kind;
}

// Interface names are printed quoted.
bool quotesValues(const QJsonValue &left)
{
    const QString key = left.toObject()
                            .value(QLatin1String("meta"))
                            .toObject()
                            .value(QLatin1String("key"))
                            .toString();
    return key == QLatin1String("iifname") || key == QLatin1String("oifname");
}

QString statementText(const QJsonObject &statement)
{
    const QString kind = kindOf(statement);
    const QJsonValue inner = statement.value(kind);
    const QJsonObject fields = inner.toObject();
    if (kind == QLatin1String("match")) {
        const QString op = fields.value(QLatin1String("op")).toString();
        const QJsonValue left = fields.value(QLatin1String("left"));
        return text(left)
            + (op == QLatin1String("==") || op == QLatin1String("in") ? QString()
                                                                      : QLatin1Char(' ') + op)
            + QLatin1Char(' ') + text(fields.value(QLatin1String("right")), quotesValues(left));
    }
    if (kind == QLatin1String("jump") || kind == QLatin1String("goto"))
        return verdictText(statement);
    if (kind == QLatin1String("reject")) {
        const QString type = fields.value(QLatin1String("type")).toString();
        const QString code = fields.value(QLatin1String("expr")).toString();
        return type.isEmpty() ? kind
                              : QStringLiteral("reject with ") + type
                + (code.isEmpty() ? QString() : QLatin1Char(' ') + code);
    }
    if (kind == QLatin1String("log")) {
        QString line = kind;
        if (fields.contains(QLatin1String("prefix")))
            line += QStringLiteral(" prefix \"") + fields.value(QLatin1String("prefix")).toString()
                + QLatin1Char('"');
        if (fields.contains(QLatin1String("level")))
            line += QStringLiteral(" level ") + fields.value(QLatin1String("level")).toString();
        return line;
    }
    if (kind == QLatin1String("limit")) {
        QString line = QStringLiteral("limit rate ");
        if (fields.value(QLatin1String("inv")).toBool())
            line += QStringLiteral("over ");
        line += text(fields.value(QLatin1String("rate")));
        const QString unit = fields.value(QLatin1String("rate_unit")).toString();
        if (!unit.isEmpty() && unit != QLatin1String("packets"))
            line += QLatin1Char(' ') + unit;
        line += QLatin1Char('/') + fields.value(QLatin1String("per")).toString();
        if (fields.contains(QLatin1String("burst"))
            && fields.value(QLatin1String("burst")).toInt() > 0) {
            const QString burstUnit = fields.value(QLatin1String("burst_unit")).toString();
            line += QStringLiteral(" burst ") + text(fields.value(QLatin1String("burst")))
                + QLatin1Char(' ') + (burstUnit.isEmpty() ? QStringLiteral("packets") : burstUnit);
        }
        return line;
    }
    if (kind == QLatin1String("dnat") || kind == QLatin1String("snat")) {
        const QString family = fields.value(QLatin1String("family")).toString();
        QString line = kind + (family.isEmpty() ? QString() : QLatin1Char(' ') + family)
            + QStringLiteral(" to ") + text(fields.value(QLatin1String("addr")));
        if (fields.contains(QLatin1String("port")))
            line += QLatin1Char(':') + text(fields.value(QLatin1String("port")));
        return line;
    }
    if (kind == QLatin1String("redirect") && fields.contains(QLatin1String("port")))
        return QStringLiteral("redirect to :") + text(fields.value(QLatin1String("port")));
    if (kind == QLatin1String("vmap"))
        return text(fields.value(QLatin1String("key"))) + QStringLiteral(" vmap ")
            + text(fields.value(QLatin1String("data")),
                   quotesValues(fields.value(QLatin1String("key"))));
    if (kind == QLatin1String("xt"))
        return QStringLiteral("xt ") + fields.value(QLatin1String("type")).toString()
            + QStringLiteral(" \"") + fields.value(QLatin1String("name")).toString()
            + QLatin1Char('"');
    if (kind == QLatin1String("mangle"))
        return text(fields.value(QLatin1String("key"))) + QStringLiteral(" set ")
            + text(fields.value(QLatin1String("value")));
    return kind;
}

// What nft's text ("nft -a list ruleset") adds to its JSON: each rule's text
// by "family table chain handle", counters and handles left out, and the
// devices of ingress chains by "family table chain" (nft's JSON has them
// only from version 1.0.7 on).
struct Printed
{
    QHash<QString, QString> rules;
    QHash<QString, QStringList> devices;
};

Printed readPrinted(const QByteArray &printed)
{
    static const QRegularExpression tableLine(QStringLiteral("^table\\s+(\\S+)\\s+(\\S+)\\s*\\{"));
    static const QRegularExpression chainLine(QStringLiteral("^chain\\s+(\\S+)\\s*\\{"));
    static const QRegularExpression deviceList(
        QStringLiteral("\\bhook ingress (?:device|devices = )\\s*(\\{[^}]*\\}|\\S+)"));
    static const QRegularExpression handle(QStringLiteral("\\s*# handle (\\d+)$"));
    static const QRegularExpression counter(QStringLiteral("\\bcounter packets \\d+ bytes \\d+"));
    const auto unquoted = [](QString name) {
        if (name.size() >= 2 && name.startsWith(QLatin1Char('"'))
            && name.endsWith(QLatin1Char('"')))
            name = name.mid(1, name.size() - 2);
        return name;
    };
    Printed result;
    QString family;
    QString table;
    QString chain;
    for (const QByteArray &raw : printed.split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (const auto match = tableLine.match(line); match.hasMatch()) {
            family = match.captured(1);
            table = unquoted(match.captured(2));
            chain.clear();
        } else if (const auto match = chainLine.match(line); match.hasMatch()) {
            chain = unquoted(match.captured(1));
        } else if (line == QLatin1String("}")) {
            chain.clear();
        } else if (chain.isEmpty()) {
            continue;
        } else if (line.startsWith(QLatin1String("type "))) {
            if (const auto match = deviceList.match(line); match.hasMatch()) {
                QStringList devices;
                QString list = match.captured(1);
                list.remove(QLatin1Char('{')).remove(QLatin1Char('}')).remove(QLatin1Char(';'));
                for (const QString &device : list.split(QLatin1Char(','), Qt::SkipEmptyParts))
                    devices << unquoted(device.trimmed());
                result.devices.insert(chainKey(family, table, chain), devices);
            }
        } else if (const auto match = handle.match(line); match.hasMatch()) {
            result.rules.insert(chainKey(family, table, chain) + QLatin1Char(' ')
                                    + match.captured(1),
                                line.left(match.capturedStart()).remove(counter).simplified());
        }
    }
    return result;
}

// The values after a test in nft's text ("{ new, untracked }", "new,invalid",
// "local").
QStringList printedValues(const QString &values)
{
    QString list = values;
    list.remove(QLatin1Char('{')).remove(QLatin1Char('}'));
    return list.split(QRegularExpression(QStringLiteral("[,\\s]+")), Qt::SkipEmptyParts);
}

// One test of nft's text against a value the datagram has: "!= " in the
// first capture, the values in the second.
Truth printedTest(const QRegularExpressionMatch &match, const QString &value)
{
    const Truth found = truth(printedValues(match.captured(2)).contains(value));
    return match.captured(1).isEmpty() ? found : negated(found);
}
} // namespace

// One datagram's ways through the rules, each followed to where it ends.
class NftablesWalk
{
public:
    NftablesWalk(const NftablesRules &rules, const NftablesRules::Datagram &datagram);
    NftablesRules::Outcome run();

private:
    struct Frame
    {
        int chain = -1;
        int next = 0;
        int trailSize = 0;
    };
    struct Way
    {
        // The base chain the way is in, of m_bases.
        int base = 0;
        // chain -1: the base chain is still to be entered.
        Frame at;
        // Where returns go, pushed by jumps.
        QVector<Frame> stack;
        // The chains entered, for the operator: jumps and gotos alike.
        QStringList trail;
        // What was taken for a match the datagram cannot decide, so that
        // the same match is decided the same way further on.
        QHash<QByteArray, bool> assumed;
    };
    enum Step { Goes, Ends };

    void follow(Way way);
    Step act(const QJsonObject &action, Way &way, int ruleIndex, qint64 packets);
    Step enter(const QString &target, bool jump, Way &way);
    Step leave(Way &way);
    Step redirect(const QJsonObject &fields, bool portOnly, Way &way, int ruleIndex,
                  qint64 packets);
    void endAt(NftablesRules::Place::Kind kind, const Way &way, int chain, int rule,
               qint64 packets);
    Field field(const QJsonValue &left) const;
    Truth match(const QJsonObject &fields, const NftablesRules::Chain &chain) const;
    Truth matchElements(const QJsonValue &left, const QJsonValue &right,
                        const NftablesRules::Chain &chain) const;
    Truth elementMatch(const QJsonValue &left, const QJsonValue &element) const;
    // An iptables extension's test, read from nft's text of its rule.
    Truth extensionMatch(const QString &name, const QString &printed) const;
    Step extensionTarget(const QString &name, Way &way, int ruleIndex, qint64 packets);

    const NftablesRules &m_rules;
    const NftablesRules::Datagram m_datagram;
    QVector<int> m_bases;
    NftablesRules::Outcome m_outcome;
    QSet<QPair<int, int>> m_places;
    QSet<QPair<int, int>> m_evaluated;
    // A match's truth from the datagram's facts, by its place in the rules.
    mutable QHash<quint64, Truth> m_matches;
    int m_steps = 0;
    int m_ways = 1;
};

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
        return 2;
    };
    for (int i = 0; i < rules.m_chains.size(); ++i) {
        const NftablesRules::Chain &chain = rules.m_chains.at(i);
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
    std::stable_sort(m_bases.begin(), m_bases.end(), [&](int a, int b) {
        const NftablesRules::Chain &first = rules.m_chains.at(a);
        const NftablesRules::Chain &second = rules.m_chains.at(b);
        return std::make_pair(hookRank(first), first.priority)
            < std::make_pair(hookRank(second), second.priority);
    });
}

NftablesRules::Outcome NftablesWalk::run()
{
    follow(Way());
    m_outcome.rulesEvaluated = m_evaluated.size();
    return m_outcome;
}

void NftablesWalk::follow(Way way)
{
    for (;;) {
        if (m_outcome.cut)
            return;
        if (way.at.chain < 0) {
            if (way.base >= m_bases.size()) {
                m_outcome.someAccepted = true;
                return;
            }
            way.at = { m_bases.at(way.base), 0, 0 };
            way.stack.clear();
            way.trail = QStringList { m_rules.m_chains.at(way.at.chain).name };
        }
        const NftablesRules::Chain &chain = m_rules.m_chains.at(way.at.chain);
        if (way.at.next >= chain.rules.size()) {
            if (leave(way) == Ends)
                return;
            continue;
        }
        const int ruleIndex = way.at.next++;
        if (++m_steps > NftablesRules::maxSteps) {
            m_outcome.cut = true;
            return;
        }
        m_evaluated.insert({ way.at.chain, ruleIndex });

        // The rule's matches, before its first statement that decides where
        // the datagram goes; counters, logs and marks change nothing here.
        const QJsonArray &expr = chain.rules.at(ruleIndex).expr;
        static const QStringList actions {
            QStringLiteral("accept"),   QStringLiteral("drop"),   QStringLiteral("continue"),
            QStringLiteral("return"),   QStringLiteral("jump"),   QStringLiteral("goto"),
            QStringLiteral("reject"),   QStringLiteral("queue"),  QStringLiteral("vmap"),
            QStringLiteral("dnat"),     QStringLiteral("snat"),   QStringLiteral("masquerade"),
            QStringLiteral("redirect"), QStringLiteral("tproxy"), QStringLiteral("fwd")
        };
        static const QStringList undecidable { QStringLiteral("limit"), QStringLiteral("quota"),
                                               QStringLiteral("ct count"),
                                               QStringLiteral("meter") };
        Truth condition = True;
        QVector<QByteArray> undecided;
        QJsonObject action;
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
                        chain.rules.at(ruleIndex).printed));
            } else if (undecidable.contains(kind)) {
                condition = both(condition, Unknown);
            }
        }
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
            for (const QByteArray &key : std::as_const(undecided))
                taken.assumed.insert(key, true);
            if (act(action, taken, ruleIndex, packets) == Goes)
                follow(std::move(taken));
            if (undecided.size() == 1)
                way.assumed.insert(undecided.constFirst(), false);
            continue;
        }
        if (act(action, way, ruleIndex, packets) == Ends)
            return;
    }
}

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
        if (data.isString() && data.toString().startsWith(QLatin1Char('@')))
            elements = m_rules.m_elements.value(
                chainKey(owner.family, owner.table, data.toString().mid(1)));
        else
            elements = data.toObject().value(QLatin1String("set")).toArray();
        for (const QJsonValue &element : std::as_const(elements)) {
            const QJsonArray pair = element.toArray();
            const Truth found = elementMatch(key, pair.at(0));
            if (found == True)
                return act(pair.at(1).toObject(), way, ruleIndex, packets);
            if (found == Unknown) {
                if (m_ways >= NftablesRules::maxWays) {
                    m_outcome.cut = true;
                    return Ends;
                }
                ++m_ways;
                Way taken = way;
                if (act(pair.at(1).toObject(), taken, ruleIndex, packets) == Goes)
                    follow(std::move(taken));
            }
        }
        return Goes;
    }
    return Goes;
}

NftablesWalk::Step NftablesWalk::enter(const QString &target, bool jump, Way &way)
{
    const NftablesRules::Chain &from = m_rules.m_chains.at(way.at.chain);
    const int chain = m_rules.m_chainIndex.value(chainKey(from.family, from.table, target), -1);
    // A chain that is not there: the kernel would not have loaded the rule.
    if (chain < 0)
        return Goes;
    if ((jump && way.stack.size() >= NftablesRules::maxJumpDepth)
        || way.trail.size() > 4 * NftablesRules::maxJumpDepth) {
        m_outcome.cut = true;
        return Ends;
    }
    if (jump)
        way.stack.append({ way.at.chain, way.at.next, int(way.trail.size()) });
    way.at = { chain, 0, 0 };
    way.trail << target;
    return Goes;
}

Truth NftablesWalk::extensionMatch(const QString &name, const QString &printed) const
{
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
        if (!match.hasMatch())
            return Unknown;
        const Truth found = printedTest(match, QStringLiteral("new"));
        // Other connection tests beside the state: not judged here.
        return printed.count(anyTest) > 1 ? both(found, Unknown) : found;
    }
    if (name == QLatin1String("addrtype")) {
        static const QRegularExpression destination(
            QStringLiteral("\\bfib daddr (?:\\. iif )?type (!= )?(\\{[^}]*\\}|[a-z]+)"));
        const auto match = destination.match(printed);
        if (!match.hasMatch())
            return Unknown;
        const Truth found = printedTest(
            match, m_datagram.toGroup ? QStringLiteral("multicast") : QStringLiteral("local"));
        return printed.contains(QLatin1String("fib saddr")) ? both(found, Unknown) : found;
    }
    if (name == QLatin1String("pkttype")) {
        static const QRegularExpression type(
            QStringLiteral("\\bpkttype (!= )?(\\{[^}]*\\}|[a-z]+)"));
        const auto match = type.match(printed);
        return match.hasMatch() ? printedTest(
                   match, m_datagram.toGroup ? QStringLiteral("multicast") : QStringLiteral("host"))
                                : Unknown;
    }
    if (name == QLatin1String("multiport") || name == QLatin1String("udp")) {
        static const QRegularExpression ports(QStringLiteral(
            "\\b(udp|th|tcp|sctp|dccp|udplite) (dport|sport) (!= )?(\\{[^}]*\\}|[0-9-]+)"));
        Truth all = Unknown;
        for (auto it = ports.globalMatch(printed); it.hasNext();) {
            const auto match = it.next();
            Truth found = Unknown;
            if (match.captured(1) != QLatin1String("udp")
                && match.captured(1) != QLatin1String("th")) {
                found = False;
            } else if (match.captured(2) == QLatin1String("dport")) {
                found = False;
                for (const QString &value : printedValues(match.captured(4))) {
                    const QStringList range = value.split(QLatin1Char('-'));
                    if (range.first().toInt() <= m_datagram.port
                        && m_datagram.port <= range.last().toInt())
                        found = True;
                }
                if (!match.captured(3).isEmpty())
                    found = negated(found);
            }
            all = all == Unknown && found != Unknown ? found : both(all, found);
        }
        return all;
    }
    return Unknown;
}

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
    if (!way.stack.isEmpty()) {
        const Frame frame = way.stack.takeLast();
        way.at = frame;
        way.trail = way.trail.mid(0, frame.trailSize);
        return Goes;
    }
    const int base = m_bases.at(way.base);
    if (m_rules.m_chains.at(base).policyDrop) {
        Way atBase = way;
        atBase.trail = QStringList { m_rules.m_chains.at(base).name };
        endAt(NftablesRules::Place::Policy, atBase, base, -1, -1);
        return Ends;
    }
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
    const bool samePort = port.isUndefined() || port.toInt() == m_datagram.port;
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
    place.via = way.trail.mid(0, way.trail.size() - 1);
    place.chainIndex = chain;
    place.ruleIndex = rule;
    place.packets = packets;
    if (rule >= 0) {
        const NftablesRules::Rule &stopping = owner.rules.at(rule);
        place.ruleText = stopping.printed.isEmpty()
            ? NftablesRules::ruleText(stopping.expr, stopping.comment)
            : stopping.printed;
    }
    m_outcome.places << place;
}

// What the datagram is in the field an expression reads.
Field NftablesWalk::field(const QJsonValue &left) const
{
    const QJsonObject object = left.toObject();
    const QString kind = kindOf(object);
    const QJsonObject fields = object.value(kind).toObject();
    const bool toGroup = m_datagram.toGroup;
    if (kind == QLatin1String("payload")) {
        if (!fields.contains(QLatin1String("protocol")))
            return Field();
        const QString protocol = fields.value(QLatin1String("protocol")).toString();
        const QString name = fields.value(QLatin1String("field")).toString();
        if (protocol == QLatin1String("udp") || protocol == QLatin1String("th"))
            return name == QLatin1String("dport") ? known(Field::Number, m_datagram.port) : Field();
        if (protocol == QLatin1String("ip")) {
            if (name == QLatin1String("daddr") && !m_datagram.destination.isEmpty())
                return known(Field::Address, m_datagram.destination);
            if (name == QLatin1String("protocol"))
                return known(Field::Text, QStringLiteral("udp"), 17);
            if (name == QLatin1String("version"))
                return known(Field::Number, 4);
            Field address;
            address.kind = Field::Address;
            return address;
        }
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
        if (key == QLatin1String("pkttype"))
            return toGroup ? known(Field::Text, QStringLiteral("multicast"), 2)
                           : known(Field::Text, QStringLiteral("host"), 0);
        if (key == QLatin1String("iifname") || key == QLatin1String("iif")) {
            if (!m_datagram.interfaceName.isEmpty())
                return known(Field::Text, m_datagram.interfaceName);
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
        if (fields.contains(QLatin1String("dir")))
            return Field();
        const QString key = fields.value(QLatin1String("key")).toString();
        // A reply from a device's own address is no part of a connection
        // our request to the group opened: a new one, neither translated
        // nor confirmed yet on the way in.
        if (key == QLatin1String("state"))
            return known(Field::Flags, QJsonArray { QStringLiteral("new") });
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
        if (fields.value(QLatin1String("result")).toString() == QLatin1String("type")
            && flags.contains(QLatin1String("daddr")) && !flags.contains(QLatin1String("saddr")))
            return known(Field::Text,
                         toGroup ? QStringLiteral("multicast") : QStringLiteral("local"));
        return Field();
    }
    return Field();
}

// The left side (one field, or several joined by concat) against one
// element of a set, map or comparison.
Truth NftablesWalk::elementMatch(const QJsonValue &left, const QJsonValue &element) const
{
    const QJsonObject object = left.toObject();
    if (kindOf(object) != QLatin1String("concat"))
        return compare(field(left), element);
    QJsonValue value = element;
    if (kindOf(value.toObject()) == QLatin1String("elem"))
        value =
            value.toObject().value(QLatin1String("elem")).toObject().value(QLatin1String("val"));
    const QJsonArray fields = object.value(QLatin1String("concat")).toArray();
    const QJsonArray parts = value.toObject().value(QLatin1String("concat")).toArray();
    if (parts.size() != fields.size())
        return Unknown;
    Truth all = True;
    for (int i = 0; i < fields.size() && all != False; ++i)
        all = both(all, compare(field(fields.at(i)), parts.at(i)));
    return all;
}

Truth NftablesWalk::matchElements(const QJsonValue &left, const QJsonValue &right,
                                  const NftablesRules::Chain &chain) const
{
    QJsonArray elements;
    if (right.isString() && right.toString().startsWith(QLatin1Char('@'))) {
        const auto named = m_rules.m_elements.constFind(
            chainKey(chain.family, chain.table, right.toString().mid(1)));
        if (named == m_rules.m_elements.constEnd())
            return Unknown;
        elements = *named;
    } else if (kindOf(right.toObject()) == QLatin1String("set")) {
        const QJsonValue set = right.toObject().value(QLatin1String("set"));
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

bool NftablesRules::read(const QByteArray &json, const QByteArray &printed, QString *error)
{
    *this = NftablesRules();
    if (json.size() > maxJsonBytes || printed.size() > maxJsonBytes) {
        *error = QCoreApplication::translate("FirewallProbe", "the ruleset is larger than %1 MiB")
                     .arg(maxJsonBytes / (1024 * 1024));
        return false;
    }
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(json, &parseError);
    const QJsonValue items = document.object().value(QLatin1String("nftables"));
    if (parseError.error != QJsonParseError::NoError || !items.isArray()) {
        *error = QCoreApplication::translate("FirewallProbe",
                                             "\"nft -j list ruleset\" gave no ruleset");
        return false;
    }
    const Printed printedTexts = readPrinted(printed);
    int rules = 0;
    for (const QJsonValue &item : items.toArray()) {
        const QJsonObject object = item.toObject();
        const QString kind = kindOf(object);
        const QJsonObject fields = object.value(kind).toObject();
        const QString family = fields.value(QLatin1String("family")).toString();
        const QString table = fields.value(QLatin1String("table")).toString();
        if (kind == QLatin1String("chain")) {
            Chain chain;
            chain.family = family;
            chain.table = table;
            chain.name = fields.value(QLatin1String("name")).toString();
            chain.hook = fields.value(QLatin1String("hook")).toString();
            chain.base = !chain.hook.isEmpty();
            chain.priority = fields.value(QLatin1String("prio")).toInt();
            chain.policyDrop = fields.value(QLatin1String("policy")).toString()
                == QLatin1String("drop");
            const QString key = chainKey(family, table, chain.name);
            const QJsonValue devices = fields.value(QLatin1String("dev"));
            for (const QJsonValue &device :
                 devices.isArray() ? devices.toArray() : QJsonArray { devices }) {
                if (!device.toString().isEmpty())
                    chain.devices << device.toString();
            }
            if (chain.devices.isEmpty())
                chain.devices = printedTexts.devices.value(key);
            if (!m_chainIndex.contains(key)) {
                m_chainIndex.insert(key, int(m_chains.size()));
                m_chains << chain;
            }
        } else if (kind == QLatin1String("rule")) {
            const int chain = m_chainIndex.value(
                chainKey(family, table, fields.value(QLatin1String("chain")).toString()), -1);
            if (chain < 0)
                continue;
            if (rules == maxRules) {
                m_truncated = true;
                continue;
            }
            ++rules;
            const QString ruleKey = chainKey(family, table,
                                             fields.value(QLatin1String("chain")).toString())
                + QLatin1Char(' ') + QString::number(fields.value(QLatin1String("handle")).toInt());
            m_chains[chain].rules.append({ fields.value(QLatin1String("expr")).toArray(),
                                           fields.value(QLatin1String("comment")).toString(),
                                           printedTexts.rules.value(ruleKey) });
        } else if (kind == QLatin1String("set") || kind == QLatin1String("map")) {
            m_elements.insert(
                chainKey(family, table, fields.value(QLatin1String("name")).toString()),
                fields.value(QLatin1String("elem")).toArray());
        }
    }
    return true;
}

NftablesRules::Outcome NftablesRules::follow(const Datagram &datagram) const
{
    return NftablesWalk(*this, datagram).run();
}

QString NftablesRules::ruleText(const QJsonArray &expr, const QString &comment)
{
    QStringList statements;
    for (const QJsonValue &statement : expr) {
        if (kindOf(statement.toObject()) != QLatin1String("counter"))
            statements << statementText(statement.toObject());
    }
    if (!comment.isEmpty())
        statements << QStringLiteral("comment \"%1\"").arg(comment);
    return statements.join(QLatin1Char(' '));
}
