// SPDX-License-Identifier: MIT
#ifndef FIREWALLPROBE_H
#define FIREWALLPROBE_H

#include <QString>
#include <QStringList>

// What this computer's firewall shows about the reply port, read without
// changing anything: on Linux ufw's setting, a running firewalld, and the
// nftables ruleset (iptables' rules are in it on current systems) where it
// can be read. Each finding is one sentence for the operator.
namespace FirewallProbe {

// Runs only when asked: a search that heard nothing at all. nft is given a
// short time to answer; past it, it is ended and not mentioned.
QStringList findings(int port);

// The findings in an nftables ruleset as "nft list ruleset" prints it: a
// rule on the input path that drops or rejects port, an input chain whose
// policy drops, else how many rules the input path has.
QStringList nftablesFindings(const QString &ruleset, int port);

} // namespace FirewallProbe

#endif // FIREWALLPROBE_H
