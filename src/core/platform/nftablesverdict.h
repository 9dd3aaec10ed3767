// SPDX-License-Identifier: MIT
#ifndef NFTABLESVERDICT_H
#define NFTABLESVERDICT_H

#include "core/platform/nftablesrules.h"

#include <QJsonValue>
#include <QRegularExpressionMatch>
#include <QString>

// What a rule's tests are for one datagram: each field a rule reads, as the
// datagram has it, compared as the kernel compares; what the datagram's
// facts cannot decide stays undecided.
namespace NftablesVerdict {

// What a match is for one datagram: true, false, or not to be told from
// the datagram's facts.
enum Truth { False, True, Unknown };

// Both true, either true, and not, with Unknown as the kernel would
// have it for some datagrams and not others.
Truth both(Truth a, Truth b);
Truth either(Truth a, Truth b);
Truth negated(Truth a);
Truth truth(bool value);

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

Field known(Field::Kind kind, const QJsonValue &value, qint64 number = -1);
Field absent();

// What the datagram is in the field an expression reads.
Field field(const QJsonValue &left, const NftablesRules::Datagram &datagram);
// A field against one element of a comparison's right side.
Truth compare(const Field &field, const QJsonValue &element);
// One test of nft's text against a value the datagram has: "!= " in the
// first capture, the values in the second.
Truth printedTest(const QRegularExpressionMatch &match, const QString &value);
// An iptables extension's test, read from nft's text of its rule.
Truth extensionMatch(const QString &name, const QString &printed,
                     const NftablesRules::Datagram &datagram);

} // namespace NftablesVerdict

#endif // NFTABLESVERDICT_H
