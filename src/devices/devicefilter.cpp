// SPDX-License-Identifier: MIT
#include "devicefilter.h"

#include "devicecolumns.h"

namespace DeviceFilter {

bool matches(const DEVICEINFO &device, const QString &text)
{
    if (text.isEmpty())
        return true;
    for (int column = 0; column < DeviceColumns::Count; ++column) {
        if (DeviceColumns::text(device, column).contains(text, Qt::CaseInsensitive))
            return true;
    }
    return false;
}

bool narrows(const QString &previous, const QString &next)
{
    // A device text that holds the next filter also holds the previous one inside it, so going
    // from "10.0" to "10.0.1" can only drop devices; an empty previous text is held by every next
    // one.
    return next.contains(previous, Qt::CaseInsensitive);
}

QString shownText(int shown, int listed)
{
    return QStringLiteral("%1 of %2 shown").arg(shown).arg(listed);
}

} // namespace DeviceFilter
