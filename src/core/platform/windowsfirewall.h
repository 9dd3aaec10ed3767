// SPDX-License-Identifier: MIT
#ifndef WINDOWSFIREWALL_H
#define WINDOWSFIREWALL_H

#include <QList>
#include <QString>
#include <QtGlobal>

// Whether Windows Firewall lets the devices' replies reach this program, and
// what to tell the operator when it does not. Only reading the firewall is
// Windows code; judging what was read is plain code, tested everywhere.
namespace WindowsFirewall {

// Network profiles, numbered as Windows numbers them (NET_FW_PROFILE2_*).
enum Profile { Domain = 1, Private = 2, Public = 4 };
// A rule's IP protocol: a protocol number, or Windows' value for any.
enum Protocol { Udp = 17, AnyProtocol = 256 };

// One firewall rule, as far as it decides about our replies.
struct Rule
{
    bool enabled = true;
    bool inbound = true;
    bool allow = true;
    int protocol = AnyProtocol;
    // The program's full path; empty for every program.
    QString program;
    // "8003", "8000-8010,9000", "*"; empty for every port.
    QString localPorts;
    int profiles = Domain | Private | Public;
};

// The firewall as it stands for the networks the computer is on now; each
// profile field is a set of Profile bits.
struct State
{
    int activeProfiles = 0;
    int enabledProfiles = 0;
    // Profiles that drop all inbound traffic, whatever the rules say.
    int blockAllProfiles = 0;
    // Profiles that let in what no rule blocks.
    int allowByDefaultProfiles = 0;
    QList<Rule> rules;
};

// The active profiles on which the firewall drops UDP datagrams to port on
// program (its full path): block rules win over allow rules, as in Windows.
// In *overruled, if given, those of them that no allow rule would open: a
// block rule covers the port there, or the profile blocks all inbound traffic.
int blockedProfiles(const State &state, const QString &program, quint16 port,
                    int *overruled = nullptr);

// What the operator reads about the blocked profiles, with the fix for each
// kind, as one clause of the explanation of a search that heard nothing;
// empty when there are none. overruled is what blockedProfiles() gave;
// programFile is the program's file name.
QString finding(int blockedProfiles, int overruled, const QString &programFile);

// The finding for this program and port now: empty when the replies get
// through, when the firewall is off, on systems other than Windows, and
// whenever the firewall cannot be read (as under Wine).
QString currentFinding(quint16 port);

} // namespace WindowsFirewall

#endif // WINDOWSFIREWALL_H
