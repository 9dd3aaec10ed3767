// SPDX-License-Identifier: MIT
#ifndef INTERFACEENTRIES_H
#define INTERFACEENTRIES_H

#include "core/net/interfaceselection.h"

#include <QHash>
#include <QString>

// The interface box's entries, found by the text the box shows and by their
// local address (every row's tooltip and warning asks by address).
class InterfaceEntries
{
public:
    void clear()
    {
        m_byText.clear();
        m_byAddress.clear();
    }
    void insert(const QString &text, const InterfaceSelection::Entry &entry)
    {
        m_byText.insert(text, entry);
        m_byAddress.insert(entry.address, entry);
    }
    // Null when the box has no entry of that text.
    const InterfaceSelection::Entry *byText(const QString &text) const
    {
        const auto it = m_byText.constFind(text);
        return it == m_byText.constEnd() ? nullptr : &*it;
    }
    // An empty entry when no entry has that address.
    InterfaceSelection::Entry byAddress(const QString &address) const
    {
        return m_byAddress.value(address);
    }

private:
    QHash<QString, InterfaceSelection::Entry> m_byText;
    QHash<QString, InterfaceSelection::Entry> m_byAddress;
};

#endif // INTERFACEENTRIES_H
