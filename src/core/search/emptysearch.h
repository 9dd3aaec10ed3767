// SPDX-License-Identifier: MIT
#ifndef EMPTYSEARCH_H
#define EMPTYSEARCH_H

#include "core/search/intaketally.h"
#include "core/net/interfaceselection.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

// Why a search listed nothing, told from what it measured: whether anything
// reached the reply port at all, what it was, and what was refused.
namespace EmptySearch {

struct Facts
{
    InterfaceSelection::Entry entry;
    int requestsSent = 0;
    // Datagrams the receiver took from port 8003 during the search.
    quint64 received = 0;
    IntakeTally tally;
    // The computer's other usable addresses.
    QList<InterfaceSelection::Entry> others;
    // FirewallProbe::findings(), looked for only when nothing was received.
    QStringList firewall;
};

// The facts of a search on entry, completed with the other usable
// addresses and, where nothing at all arrived, the firewall's findings.
Facts measured(const InterfaceSelection::Entry &entry, int requestsSent, quint64 received,
               const IntakeTally &tally);

// Whether a search with this tally listed nothing, and so has something to explain.
bool isEmpty(const IntakeTally &tally);

// What was seen and the likely causes, most likely first; paragraphs apart
// by blank lines. The host ids of other computers and the interface's name
// are outside text, through OutsideText::escaped().
QString explanation(const Facts &facts);

// The same for machines: {"report": "empty search", "interface", "hostid",
// "requests", "datagrams", "senders", "refused": {reason: count},
// "other_hostids", "causes", "text"}, as the host ids were sent: written
// through OutsideText::jsonLine() like every JSON the tool prints.
QJsonObject report(const Facts &facts);

} // namespace EmptySearch

#endif // EMPTYSEARCH_H
