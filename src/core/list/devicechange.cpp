// SPDX-License-Identifier: MIT
#include "core/list/devicechange.h"

// Turns a kind into its fixed word; Missing leaves the switch, so a value outside the enum also
// comes out as "missing", never empty.
QString DeviceChange::name(Kind kind)
{
    switch (kind) {
    case Same:
        return QStringLiteral("same");
    case New:
        return QStringLiteral("new");
    case Changed:
        return QStringLiteral("changed");
    case Gone:
        return QStringLiteral("gone");
    case Back:
        return QStringLiteral("back");
    case Missing:
        break;
    }
    return QStringLiteral("missing");
}
