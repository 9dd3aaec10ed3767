// SPDX-License-Identifier: MIT
#ifndef NFTABLESRULES_H
#define NFTABLESRULES_H

#include <QByteArray>
#include <QHash>
#include <QJsonArray>
#include <QString>
#include <QStringList>
#include <QVector>

// An nftables ruleset as "nft -j list ruleset" gives it, and the ways a
// datagram can take through it: from every base chain on its way in
// (ingress, prerouting, input), in the order of their hooks and priorities,
// through the rules in order, following jumps, gotos, returns, verdicts
// and verdict maps as the kernel does. An accept ends one base chain and
// the datagram goes on to the next; a drop or a reject ends its way. What
// the datagram's facts cannot decide (its sender, a rate limit) is followed
// both ways.
//
// The rules iptables-nft makes (ufw's, Docker's) hold iptables extensions
// that the JSON names but does not spell out (conntrack, addrtype, DNAT);
// nft's text, which translates them, gives what they test where it can.
//
// The work is done in three parts: NftablesText prints the JSON as nft
// does and reads nft's text, NftablesWalk follows the chains, and
// NftablesVerdict says what each test is for the datagram.
class NftablesRules
{
public:
    // Bounds on what is read and followed.
    static constexpr qsizetype maxJsonBytes = 32 * 1024 * 1024;
    static constexpr int maxRules = 100000;
    // The kernel's own bound on nested jumps; it also ends a loop of
    // jumps that a ruleset the kernel would refuse may hold.
    static constexpr int maxJumpDepth = 16;
    // Rules evaluated for one datagram over all its ways, and the ways.
    static constexpr int maxSteps = 200000;
    static constexpr int maxWays = 1024;

    // A UDP datagram to port on interfaceName (empty: not known), sent to
    // destination, the discovery group or an address of this computer.
    struct Datagram
    {
        int port = 0;
        QString interfaceName;
        QString destination;
        bool toGroup = false;
    };

    // Where a way ends other than accepted.
    struct Place
    {
        enum Kind { Dropped, Rejected, Policy, Redirected, Queued };
        Kind kind = Dropped;
        QString family;
        QString table;
        QString chain;
        // The chains the way came through to this one, from its base chain.
        QStringList via;
        // The rule as nft prints it, without its counter and handle; empty
        // for Policy.
        QString ruleText;
        // The rule's counter, -1 where it has none.
        qint64 packets = -1;
        int chainIndex = -1;
        int ruleIndex = -1;
    };

    struct Outcome
    {
        // Each place once, in the order the ways reached them.
        QVector<Place> places;
        // Some way ends accepted by every base chain.
        bool someAccepted = false;
        // A bound was reached: not every way was followed to its end.
        bool cut = false;
        // Rules evaluated on some way.
        int rulesEvaluated = 0;
    };

    // Reads a ruleset: json from "nft -j list ruleset", printed (which may
    // be empty) from "nft -a list ruleset", whose rules carry the handles
    // that tie them to the JSON's. False with *error for what is not a
    // ruleset. More than maxRules rules: the rest is left out, and
    // truncated() says so.
    bool read(const QByteArray &json, const QByteArray &printed, QString *error);
    bool truncated() const { return m_truncated; }
    Outcome follow(const Datagram &datagram) const;

    // A rule's statements as nft prints them ("udp dport 8003 drop"),
    // without counters.
    static QString ruleText(const QJsonArray &expr, const QString &comment = QString());

private:
    struct Rule
    {
        QJsonArray expr;
        QString comment;
        // nft's text of the rule, without its counter and handle; empty
        // where it was not given.
        QString printed;
    };
    struct Chain
    {
        QString family;
        QString table;
        QString name;
        QString hook;
        int priority = 0;
        bool base = false;
        bool policyDrop = false;
        QStringList devices;
        QVector<Rule> rules;
    };
    friend class NftablesWalk;

    QVector<Chain> m_chains;
    // "family table name" of chains, sets and maps.
    QHash<QString, int> m_chainIndex;
    QHash<QString, QJsonArray> m_elements;
    bool m_truncated = false;
};

#endif // NFTABLESRULES_H
