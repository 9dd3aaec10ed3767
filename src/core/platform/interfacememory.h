// SPDX-License-Identifier: MIT
#ifndef INTERFACEMEMORY_H
#define INTERFACEMEMORY_H

#include "core/net/interfaceselection.h"

#include <QList>
#include <QString>

// The interface a search last ran on, kept between runs of the window
// (SettingsStore), so that it starts where the operator left off.
namespace InterfaceMemory {

struct Recalled
{
    QString address;
    QString interfaceName;
    // The search ran on every usable address ("All interfaces"); address and
    // name are then the last one chosen alone, for a computer left with one.
    bool allInterfaces = false;
};

Recalled recalled();
void remember(const InterfaceSelection::Entry &entry);
void rememberAllInterfaces();

// The entry to start on: the one recalled when it is still there, else the
// first address of the recalled interface (its address changed), else the
// first entry; -1 when there is none.
int startIndex(const QList<InterfaceSelection::Entry> &entries, const Recalled &last);

} // namespace InterfaceMemory

#endif // INTERFACEMEMORY_H
