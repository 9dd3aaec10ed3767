// SPDX-License-Identifier: MIT
#ifndef NFTABLESRULESET_H
#define NFTABLESRULESET_H

// Rulesets for the nftables tests: small ones built here, and the layouts
// tests/data/nftables/regenerate.sh saved from nftables (NFTABLES_DATA).
#include "core/platform/firewallprobe.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

namespace NftablesRuleset {

// The replies of a search on tool0, as the lab's tool namespace has them.
inline FirewallProbe::Replies replies(const QString &interfaceName = QStringLiteral("tool0"))
{
    return { 8003, interfaceName, QStringLiteral("10.77.0.1"), QStringLiteral("239.255.255.250") };
}

// A file that tests/data/nftables/regenerate.sh saved from nftables: the
// JSON of a layout, or its text with the rules' handles, which only the
// layouts made by iptables-nft need (an empty text where there is none).
inline QByteArray saved(const QString &name, const char *suffix)
{
    QFile file(QStringLiteral(NFTABLES_DATA "/%1.%2").arg(name, suffix));
    if (file.open(QIODevice::ReadOnly))
        return file.readAll();
    if (qstrcmp(suffix, "json") == 0)
        qFatal("no ruleset %s", qPrintable(file.fileName()));
    return QByteArray();
}

inline QStringList layoutFindings(const QString &name, const QString &interfaceName)
{
    return FirewallProbe::nftablesFindings(saved(name, "json"), saved(name, "nft"),
                                           replies(interfaceName));
}

inline QStringList findings(const QByteArray &json)
{
    return FirewallProbe::nftablesFindings(json, QByteArray(), replies());
}

inline QJsonObject rule(const QString &chain, const QJsonArray &expr)
{
    return {
        { "rule",
          QJsonObject {
              { "family", "inet" }, { "table", "t" }, { "chain", chain }, { "expr", expr } } }
    };
}

inline QJsonObject chain(const QString &name, const QString &hook = QString())
{
    QJsonObject fields { { "family", "inet" }, { "table", "t" }, { "name", name } };
    if (!hook.isEmpty()) {
        fields.insert("hook", hook);
        fields.insert("type", "filter");
        fields.insert("prio", 0);
        fields.insert("policy", "accept");
    }
    return { { "chain", fields } };
}

inline QJsonObject verdict(const QString &kind, const QString &target = QString())
{
    return {
        { kind, target.isEmpty() ? QJsonValue() : QJsonValue(QJsonObject { { "target", target } }) }
    };
}

inline const QJsonObject dport8003 {
    { "match",
      QJsonObject {
          { "op", "==" },
          { "left",
            QJsonObject {
                { "payload", QJsonObject { { "protocol", "udp" }, { "field", "dport" } } } } },
          { "right", 8003 } } }
};

inline QByteArray ruleset(const QJsonArray &items)
{
    return QJsonDocument(QJsonObject { { "nftables", items } }).toJson(QJsonDocument::Compact);
}

} // namespace NftablesRuleset

#endif // NFTABLESRULESET_H
