// SPDX-License-Identifier: MIT
// Systems whose firewall the tool does not read: nothing to tell.
#include "core/platform/firewallprobe.h"

namespace FirewallProbe {

QStringList findings(const Replies &) { return {}; }

} // namespace FirewallProbe
