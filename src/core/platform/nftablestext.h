// SPDX-License-Identifier: MIT
#ifndef NFTABLESTEXT_H
#define NFTABLESTEXT_H

#include <QByteArray>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>

// The text of a ruleset: its JSON objects printed as nft prints them, and
// what nft's own text adds to the JSON, read back.
namespace NftablesText {

// "family table name", the key of chains, sets and maps.
QString chainKey(const QString &family, const QString &table, const QString &name);

// The one key of a statement or expression object ("match", "payload").
QString kindOf(const QJsonObject &object);

// How nft prints a value or an expression; quoted for interface names.
QString text(const QJsonValue &value, bool quoted = false);
// A verdict ("accept", "jump name").
QString verdictText(const QJsonValue &value);
QString statementText(const QJsonObject &statement);
// A rule's statements, counters left out, and its comment.
QString ruleText(const QJsonArray &expr, const QString &comment = QString());

// What nft's text ("nft -a list ruleset") adds to its JSON: each rule's text
// by "family table chain handle", counters and handles left out, and the
// devices of ingress chains by "family table chain" (nft's JSON has them
// only from version 1.0.7 on).
struct Printed
{
    QHash<QString, QString> rules;
    QHash<QString, QStringList> devices;
};

Printed readPrinted(const QByteArray &printed);

// The values after a test in nft's text ("{ new, untracked }", "new,invalid",
// "local").
QStringList printedValues(const QString &values);

} // namespace NftablesText

#endif // NFTABLESTEXT_H
