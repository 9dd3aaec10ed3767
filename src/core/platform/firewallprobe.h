// SPDX-License-Identifier: MIT
#ifndef FIREWALLPROBE_H
#define FIREWALLPROBE_H

#include <QByteArray>
#include <QString>
#include <QStringList>

// What this computer's firewall shows about the reply port, read without
// changing anything: on Linux ufw's setting, a running firewalld, and the
// nftables ruleset (iptables' rules are in it on current systems) where it
// can be read. Each finding is one sentence for the operator; what it
// quotes from the rules is made safe for a terminal.
namespace FirewallProbe {

// The replies a search waits for, as the firewall sees them: UDP to port,
// arriving on interfaceName, sent to address (ours) or to group.
struct Replies
{
    int port = 0;
    QString interfaceName;
    QString address;
    QString group;
};

// Runs only when asked: a search that heard nothing at all. nft is given a
// short time to answer; past it, it is ended and not mentioned.
QStringList findings(const Replies &replies);

// The findings in an nftables ruleset as "nft -j list ruleset" gives it,
// with "nft -a list ruleset"'s text of it (printed, which may be empty):
// the replies followed from every chain on their way in as the kernel
// follows them, both those sent to our address and those sent to the
// group; where one is dropped or sent elsewhere, the rule (or the policy)
// that does it, else that nftables lets them in.
QStringList nftablesFindings(const QByteArray &rulesetJson, const QByteArray &printed,
                             const Replies &replies);

} // namespace FirewallProbe

#endif // FIREWALLPROBE_H
