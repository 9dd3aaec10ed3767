// SPDX-License-Identifier: MIT
// The ruleset read, and the ways through it found by NftablesWalk
// (nftableswalk.cpp), which asks NftablesVerdict what each test is for the
// datagram; NftablesText prints and reads nft's text.
#include "core/platform/nftablesrules.h"

#include "core/platform/nftablestext.h"
#include "core/platform/nftableswalk.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>

using NftablesText::chainKey;
using NftablesText::kindOf;

// Turns nft's JSON listing into chains with their rules, and sets and maps with their elements,
// for follow() to walk. The items are taken in one pass in the order listed, and a rule is
// attached only to a chain already seen. What the printed text adds, devices and rule texts, is
// parsed first and joined by key. The object is reset at the start, so a failed read returns false
// with *error set and leaves an empty ruleset.
bool NftablesRules::read(const QByteArray &json, const QByteArray &printed, QString *error)
{
    *this = NftablesRules();
    // The size is checked before any parsing, so that oversized input costs no more than this
    // comparison.
    if (json.size() > maxJsonBytes || printed.size() > maxJsonBytes) {
        *error = QCoreApplication::translate("FirewallProbe", "the ruleset is larger than %1 MiB")
                     .arg(maxJsonBytes / (1024 * 1024));
        return false;
    }
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(json, &parseError);
    // After a failed parse the document's object is empty, so this lookup gives an undefined value
    // and the check below covers both cases.
    const QJsonValue items = document.object().value(QLatin1String("nftables"));
    if (parseError.error != QJsonParseError::NoError || !items.isArray()) {
        *error = QCoreApplication::translate("FirewallProbe",
                                             "\"nft -j list ruleset\" gave no ruleset");
        return false;
    }
    const NftablesText::Printed printedTexts = NftablesText::readPrinted(printed);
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
            // A chain that names a hook is a base chain; one without is entered only from other
            // chains.
            chain.base = !chain.hook.isEmpty();
            chain.priority = fields.value(QLatin1String("prio")).toInt();
            chain.policyDrop = fields.value(QLatin1String("policy")).toString()
                == QLatin1String("drop");
            const QString key = chainKey(family, table, chain.name);
            const QJsonValue devices = fields.value(QLatin1String("dev"));
            // "dev" may be a list, a single name or absent. A single value is wrapped in an array
            // so that one loop serves all three, and an absent one reads as an empty string and is
            // skipped.
            for (const QJsonValue &device :
                 devices.isArray() ? devices.toArray() : QJsonArray { devices }) {
                if (!device.toString().isEmpty())
                    chain.devices << device.toString();
            }
            // Where the JSON names no device, those found in the printed text for the same chain
            // are used.
            if (chain.devices.isEmpty())
                chain.devices = printedTexts.devices.value(key);
            // The first chain under a key is kept. m_chains only grows during the read, so the
            // stored positions stay valid.
            if (!m_chainIndex.contains(key)) {
                m_chainIndex.insert(key, int(m_chains.size()));
                m_chains << chain;
            }
        } else if (kind == QLatin1String("rule")) {
            const int chain = m_chainIndex.value(
                chainKey(family, table, fields.value(QLatin1String("chain")).toString()), -1);
            // A rule whose chain has not been listed before it has nowhere to go and does not
            // count towards maxRules.
            if (chain < 0)
                continue;
            // The loop goes on past the limit instead of ending, because chains, sets and maps
            // listed later are still needed by the rules already read.
            if (rules == maxRules) {
                m_truncated = true;
                continue;
            }
            ++rules;
            // The chain's key, a space and the rule's handle form the key under which the printed
            // text of the same rule is looked up; a rule not found there gets an empty value.
            const QString ruleKey = chainKey(family, table,
                                             fields.value(QLatin1String("chain")).toString())
                + QLatin1Char(' ') + QString::number(fields.value(QLatin1String("handle")).toInt());
            m_chains[chain].rules.append({ fields.value(QLatin1String("expr")).toArray(),
                                           fields.value(QLatin1String("comment")).toString(),
                                           printedTexts.rules.value(ruleKey) });
        } else if (kind == QLatin1String("set") || kind == QLatin1String("map")) {
            // Sets and maps share one table, keyed like chains by family, table and name.
            m_elements.insert(
                chainKey(family, table, fields.value(QLatin1String("name")).toString()),
                fields.value(QLatin1String("elem")).toArray());
        }
    }
    return true;
}

// Each call makes its own walk over the unchanged ruleset, so several datagrams can be followed
// after one read().
NftablesRules::Outcome NftablesRules::follow(const Datagram &datagram) const
{
    return NftablesWalk(*this, datagram).run();
}

QString NftablesRules::ruleText(const QJsonArray &expr, const QString &comment)
{
    return NftablesText::ruleText(expr, comment);
}
