// SPDX-License-Identifier: MIT
#ifndef NFTABLESWALK_H
#define NFTABLESWALK_H

#include "core/platform/nftablesrules.h"
#include "core/platform/nftablesverdict.h"

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QPair>
#include <QSet>
#include <QStringList>
#include <QVector>

// One datagram's ways through the rules, each followed to where it ends:
// the walk of the chains behind NftablesRules::follow(), which asks
// NftablesVerdict what each test is for the datagram.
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
    NftablesVerdict::Field field(const QJsonValue &left) const
    {
        return NftablesVerdict::field(left, m_datagram);
    }
    NftablesVerdict::Truth match(const QJsonObject &fields,
                                 const NftablesRules::Chain &chain) const;
    NftablesVerdict::Truth matchElements(const QJsonValue &left, const QJsonValue &right,
                                         const NftablesRules::Chain &chain) const;
    NftablesVerdict::Truth elementMatch(const QJsonValue &left, const QJsonValue &element) const;
    Step extensionTarget(const QString &name, Way &way, int ruleIndex, qint64 packets);

    const NftablesRules &m_rules;
    const NftablesRules::Datagram m_datagram;
    QVector<int> m_bases;
    NftablesRules::Outcome m_outcome;
    QSet<QPair<int, int>> m_places;
    QSet<QPair<int, int>> m_evaluated;
    // A match's truth from the datagram's facts, by its place in the rules.
    mutable QHash<quint64, NftablesVerdict::Truth> m_matches;
    int m_steps = 0;
    int m_ways = 1;
};

#endif // NFTABLESWALK_H
