// SPDX-License-Identifier: MIT
#include "core/platform/nftablestext.h"

#include <QRegularExpression>

namespace NftablesText {

namespace {

// Interface names are printed quoted.
bool quotesValues(const QJsonValue &left)
{
    // QJsonValue gives an empty object or string for a missing member, so a left side that is not
    // a meta expression ends here with an empty key and is not quoted.
    const QString key = left.toObject()
                            .value(QLatin1String("meta"))
                            .toObject()
                            .value(QLatin1String("key"))
                            .toString();
    return key == QLatin1String("iifname") || key == QLatin1String("oifname");
}

} // namespace

QString chainKey(const QString &family, const QString &table, const QString &name)
{
    // The key has the form "ip filter INPUT". readPrinted appends the handle after one more space
    // ("ip filter INPUT 7"), so a lookup has to build its keys in the same order and with the same
    // separators.
    return family + QLatin1Char(' ') + table + QLatin1Char(' ') + name;
}

QString kindOf(const QJsonObject &object)
{
    // The guard is needed because begin() of an empty object points at no member. QJsonObject
    // keeps its keys sorted, so an object with several members gives the alphabetically first one;
    // the result is only meaningful for objects with a single key.
    return object.isEmpty() ? QString() : object.begin().key();
}

QString verdictText(const QJsonValue &value)
{
    const QJsonObject object = value.toObject();
    const QString kind = kindOf(object);
    // {"jump": {"target": "DOCKER"}} gives "jump DOCKER", while {"accept": null} gives its bare
    // key. A value that is no object gives an empty text.
    if (kind == QLatin1String("jump") || kind == QLatin1String("goto"))
        return kind + QLatin1Char(' ')
            + object.value(kind).toObject().value(QLatin1String("target")).toString();
    return kind;
}

// How nft prints a value or an expression.
QString text(const QJsonValue &value, bool quoted)
{
    if (value.isString())
        return quoted ? QLatin1Char('"') + value.toString() + QLatin1Char('"') : value.toString();
    // JSON numbers arrive as doubles. Going through qint64 prints all digits, where
    // QString::number of a double keeps six significant ones and would turn 1234567 into
    // "1.23457e+06".
    if (value.isDouble())
        return QString::number(qint64(value.toDouble()));
    if (value.isBool())
        return value.toBool() ? QStringLiteral("exists") : QStringLiteral("missing");
    // A bare array is a list of flags, joined without spaces: ["new", "established"] gives
    // "new,established". A set in braces is an object of its own and is handled below.
    if (value.isArray()) {
        QStringList items;
        for (const QJsonValue &item : value.toArray())
            items << text(item, quoted);
        return items.join(QLatin1Char(','));
    }
    // What is left is an object with one key, or null or undefined. The latter two have an empty
    // kind, pass every test below and come out as an empty text.
    const QJsonObject object = value.toObject();
    const QString kind = kindOf(object);
    const QJsonValue inner = object.value(kind);
    const QJsonObject fields = inner.toObject();
    if (kind == QLatin1String("set")) {
        QStringList items;
        // A set may hold a single value in place of an array; wrapping it lets one loop serve both
        // forms.
        const QJsonArray elements = inner.isArray() ? inner.toArray() : QJsonArray { inner };
        // The element [8003, {"drop": null}] gives "8003 : drop". Quoting applies to the key
        // alone, since verdicts are never quoted. A concatenated key is an object, so an array
        // here can be taken for a key and its verdict.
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
    // Only the element's value is printed; whatever else the object holds beside "val" is left
    // out.
    if (kind == QLatin1String("elem"))
        return text(fields.value(QLatin1String("val")), quoted);
    if (kind == QLatin1String("concat")) {
        QStringList parts;
        for (const QJsonValue &part : inner.toArray())
            parts << text(part, quoted);
        return parts.join(QStringLiteral(" . "));
    }
    // A payload is either named ("udp dport") or raw, given by base, offset and length, as in
    // "@th,16,16". The protocol member tells the two apart.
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
        // These keys are printed bare ("iifname"); the others take the word meta before them
        // ("meta l4proto").
        static const QStringList unqualified {
            QStringLiteral("iif"),     QStringLiteral("oif"),      QStringLiteral("iifname"),
            QStringLiteral("oifname"), QStringLiteral("iifgroup"), QStringLiteral("oifgroup")
        };
        const QString key = fields.value(QLatin1String("key")).toString();
        return unqualified.contains(key) ? key : QStringLiteral("meta ") + key;
    }
    if (kind == QLatin1String("ct")) {
        // The direction is optional and stands before the key: "ct state" without it, "ct original
        // bytes" with it.
        const QString direction = fields.value(QLatin1String("dir")).toString();
        return QStringLiteral("ct ")
            + (direction.isEmpty() ? QString() : direction + QLatin1Char(' '))
            + fields.value(QLatin1String("key")).toString();
    }
    if (kind == QLatin1String("fib")) {
        // Flags daddr and iif with the result type give "fib daddr . iif type".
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
    // An expression with no case above is printed as its key alone, so the rule's text still shows
    // that something is tested there.
    return kind;
}

QString statementText(const QJsonObject &statement)
{
    const QString kind = kindOf(statement);
    const QJsonValue inner = statement.value(kind);
    const QJsonObject fields = inner.toObject();
    if (kind == QLatin1String("match")) {
        // nft leaves the operators "==" and "in" unsaid, so a match on port 8003 gives "udp dport
        // 8003" and its opposite "udp dport != 8003". The left side decides whether the right one
        // is quoted, as the values do not say by themselves that they are interface names.
        const QString op = fields.value(QLatin1String("op")).toString();
        const QJsonValue left = fields.value(QLatin1String("left"));
        return text(left)
            + (op == QLatin1String("==") || op == QLatin1String("in") ? QString()
                                                                      : QLatin1Char(' ') + op)
            + QLatin1Char(' ') + text(fields.value(QLatin1String("right")), quotesValues(left));
    }
    // A jump statement has the same shape as a jump verdict in a map, so the whole statement is
    // passed on, not its inner value.
    if (kind == QLatin1String("jump") || kind == QLatin1String("goto"))
        return verdictText(statement);
    if (kind == QLatin1String("reject")) {
        // A plain reject has no type and prints as one word. A type may come without a code: "tcp
        // reset" gives "reject with tcp reset".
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
        // Packets are the unit nft leaves unsaid: "limit rate 10/second", but "limit rate 10
        // mbytes/second".
        if (!unit.isEmpty() && unit != QLatin1String("packets"))
            line += QLatin1Char(' ') + unit;
        line += QLatin1Char('/') + fields.value(QLatin1String("per")).toString();
        // A burst of zero is not printed. One without a unit counts packets: 5 gives " burst 5
        // packets".
        if (fields.contains(QLatin1String("burst"))
            && fields.value(QLatin1String("burst")).toInt() > 0) {
            const QString burstUnit = fields.value(QLatin1String("burst_unit")).toString();
            line += QStringLiteral(" burst ") + text(fields.value(QLatin1String("burst")))
                + QLatin1Char(' ') + (burstUnit.isEmpty() ? QStringLiteral("packets") : burstUnit);
        }
        return line;
    }
    if (kind == QLatin1String("dnat") || kind == QLatin1String("snat")) {
        // Family, address and port may each be missing. A missing address prints as nothing, so a
        // translation of the port alone reads "dnat to :8003".
        const QString family = fields.value(QLatin1String("family")).toString();
        QString line = kind + (family.isEmpty() ? QString() : QLatin1Char(' ') + family)
            + QStringLiteral(" to ") + text(fields.value(QLatin1String("addr")));
        if (fields.contains(QLatin1String("port")))
            line += QLatin1Char(':') + text(fields.value(QLatin1String("port")));
        return line;
    }
    // Without a port the statement falls through to the last return and prints as "redirect".
    if (kind == QLatin1String("redirect") && fields.contains(QLatin1String("port")))
        return QStringLiteral("redirect to :") + text(fields.value(QLatin1String("port")));
    if (kind == QLatin1String("vmap"))
        return text(fields.value(QLatin1String("key"))) + QStringLiteral(" vmap ")
            + text(fields.value(QLatin1String("data")),
                   quotesValues(fields.value(QLatin1String("key"))));
    // Only the extension's type and name are in the JSON, for example xt match "conntrack". What
    // it tests has to come from the text readPrinted collects.
    if (kind == QLatin1String("xt"))
        return QStringLiteral("xt ") + fields.value(QLatin1String("type")).toString()
            + QStringLiteral(" \"") + fields.value(QLatin1String("name")).toString()
            + QLatin1Char('"');
    if (kind == QLatin1String("mangle"))
        return text(fields.value(QLatin1String("key"))) + QStringLiteral(" set ")
            + text(fields.value(QLatin1String("value")));
    // Accept, drop, return and any statement without a case above print as their key.
    return kind;
}

QString ruleText(const QJsonArray &expr, const QString &comment)
{
    QStringList statements;
    for (const QJsonValue &statement : expr) {
        // Counters change with traffic and decide nothing, so they are skipped; the other
        // statements keep their order.
        if (kindOf(statement.toObject()) != QLatin1String("counter"))
            statements << statementText(statement.toObject());
    }
    if (!comment.isEmpty())
        statements << QStringLiteral("comment \"%1\"").arg(comment);
    return statements.join(QLatin1Char(' '));
}

Printed readPrinted(const QByteArray &printed)
{
    static const QRegularExpression tableLine(QStringLiteral("^table\\s+(\\S+)\\s+(\\S+)\\s*\\{"));
    static const QRegularExpression chainLine(QStringLiteral("^chain\\s+(\\S+)\\s*\\{"));
    static const QRegularExpression deviceList(
        QStringLiteral("\\bhook ingress (?:devices = |device )\\s*(\\{[^}]*\\}|\\S+)"));
    // The handle is looked for at the end of the line only. Table and chain headings can end in
    // one too, which is why they are matched before it in the loop.
    static const QRegularExpression handle(QStringLiteral("\\s*# handle (\\d+)$"));
    static const QRegularExpression counter(QStringLiteral("\\bcounter packets \\d+ bytes \\d+"));
    // Quotes are taken off so that keys and device lists hold bare names. The size check keeps a
    // lone quote from being taken for both ends.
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
    // The loop keeps its place in family, table and chain. A table heading sets the first two, a
    // chain heading the third, and a line with only a closing brace ends the chain. An empty chain
    // means outside of any chain, so the lines of sets and maps are skipped; the chain heading
    // must therefore be tested before that check.
    for (const QByteArray &raw : printed.split('\n')) {
        // nft indents its lines; trimming lets the anchored patterns and the comparison with "}"
        // work at any depth.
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
            // Only ingress chains name devices. Other chains get no entry at all, which differs
            // from an entry with an empty list.
            if (const auto match = deviceList.match(line); match.hasMatch()) {
                QStringList devices;
                QString list = match.captured(1);
                // A single device and a list in braces take the same path: "{ eth0, eth1 }" leaves
                // "eth0" and "eth1" once the marks are gone and each part is trimmed.
                list.remove(QLatin1Char('{')).remove(QLatin1Char('}')).remove(QLatin1Char(';'));
                for (const QString &device : list.split(QLatin1Char(','), Qt::SkipEmptyParts))
                    devices << unquoted(device.trimmed());
                result.devices.insert(chainKey(family, table, chain), devices);
            }
        } else if (const auto match = handle.match(line); match.hasMatch()) {
            // "udp dport 8003 counter packets 4 bytes 300 drop # handle 7" is stored under handle
            // 7 as "udp dport 8003 drop"; simplified() closes the gap the counter leaves. A line
            // without a handle is not stored, since nothing could tie it to a rule of the JSON.
            result.rules.insert(chainKey(family, table, chain) + QLatin1Char(' ')
                                    + match.captured(1),
                                line.left(match.capturedStart()).remove(counter).simplified());
        }
    }
    return result;
}

QStringList printedValues(const QString &values)
{
    QString list = values;
    list.remove(QLatin1Char('{')).remove(QLatin1Char('}'));
    // Commas and white space both separate, so "{ new, untracked }" and "new,untracked" give the
    // same two values. A port range such as "8000-8010" stays one value, which extensionMatch
    // splits itself.
    return list.split(QRegularExpression(QStringLiteral("[,\\s]+")), Qt::SkipEmptyParts);
}

} // namespace NftablesText
