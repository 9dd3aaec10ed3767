// SPDX-License-Identifier: MIT
// The firewall on Windows: Windows Firewall's rules for the reply port.
#include "core/platform/firewallprobe.h"

#include "core/platform/windowsfirewall.h"

namespace FirewallProbe {

QStringList findings(const Replies &replies)
{
    const QString finding = WindowsFirewall::currentFinding(quint16(replies.port));
    return finding.isEmpty() ? QStringList() : QStringList { finding };
}

} // namespace FirewallProbe
