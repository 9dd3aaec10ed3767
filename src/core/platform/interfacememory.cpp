// SPDX-License-Identifier: MIT
#include "core/platform/interfacememory.h"

#include "core/platform/settingsstore.h"

namespace InterfaceMemory {

namespace {

// Stores the last chosen interface under three settings keys and finds it again among the current
// entries. remember() and rememberAllInterfaces() write, recalled() reads, and startIndex() works
// on its arguments alone.
const QString addressKey = QStringLiteral("interface/address");
const QString nameKey = QStringLiteral("interface/name");
const QString allKey = QStringLiteral("interface/all");

} // namespace

Recalled recalled()
{
    const auto stored = SettingsStore::open();
    return { stored->value(addressKey).toString(), stored->value(nameKey).toString(),
             stored->value(allKey, false).toBool() };
}

void remember(const InterfaceSelection::Entry &entry)
{
    const auto stored = SettingsStore::open();
    stored->setValue(addressKey, entry.address);
    stored->setValue(nameKey, entry.interfaceName);
    // Choosing one interface ends the choice of all; without the key, recalled() falls back to
    // false.
    stored->remove(allKey);
}

void rememberAllInterfaces()
{
    const auto stored = SettingsStore::open();
    stored->setValue(allKey, true);
}

int startIndex(const QList<InterfaceSelection::Entry> &entries, const Recalled &last)
{
    if (entries.isEmpty())
        return -1;
    int sameInterface = -1;
    for (int i = 0; i < entries.size(); ++i) {
        // An empty recalled name matches no entry, so with nothing stored the result is 0.
        if (entries.at(i).interfaceName != last.interfaceName || last.interfaceName.isEmpty())
            continue;
        if (entries.at(i).address == last.address)
            return i;
        if (sameInterface < 0)
            sameInterface = i;
    }
    return sameInterface >= 0 ? sameInterface : 0;
}

} // namespace InterfaceMemory
