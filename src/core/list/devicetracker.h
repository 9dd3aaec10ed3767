// SPDX-License-Identifier: MIT
#ifndef DEVICETRACKER_H
#define DEVICETRACKER_H

#include "core/list/devicechange.h"
#include "core/list/devicelist.h"
#include "core/list/founddevice.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QString>

// Follows devices across repeated searches and tells what came, changed and
// went. A device is the same across searches when it was found on the same
// interface with the same MAC address (compared without case or separators);
// one that reports no MAC is known by its IP address instead. It has changed
// when any field of its identity (isSameDevice()) differs from the last
// search that saw it, and it is gone once it has missed goneAfter searches
// in a row. A gone device is remembered (as many as are followed, the
// longest gone forgotten first), so that one which answers again is told as
// Back, with how it was last seen.
//
// Two different records under one key in one search (a MAC that two
// devices report, or a forger reusing a real device's MAC) tell nothing
// about change: the key counts as seen, and the device stays as last known
// (the conflict is a warning, DeviceWarnings::conflicts()).
//
// Forged replies can bring fresh MACs every search, so at most limit
// devices are followed; those beyond are left out and counted.
class DeviceTracker
{
public:
    // New, Changed, Gone or Back.
    using Change = DeviceChange::Kind;
    struct Event
    {
        Change change;
        FoundDevice device;
        // For Changed: the device as the search before saw it; for Back: as
        // it was last seen before it went.
        FoundDevice before;
    };

    // The most searches a device may miss before it is gone: with every
    // device followed up to the limit, a longer memory buys nothing.
    static constexpr int maxGoneAfter = 1000;

    explicit DeviceTracker(int goneAfter, int limit = DeviceList::defaultLimit);

    // A MAC address as compared: lower case, without ':', '-' or '.'.
    static QString macKey(const QString &mac);
    // What identifies a device across searches.
    static QString key(const FoundDevice &found);

    // One search's devices: the events, new and changed in the order found,
    // then the gone ones in key order.
    QList<Event> update(const QList<FoundDevice> &devices);

    // Devices present: seen and not yet gone.
    int size() const { return m_tracked.size(); }
    int limit() const { return m_limit; }
    // Devices of the last update() left out because limit were followed.
    int untracked() const { return m_untracked; }
    // Those of them found on the local address interfaceAddress.
    int untracked(const QString &interfaceAddress) const
    {
        return m_untrackedOn.value(interfaceAddress);
    }
    // The devices present, as last seen, in key order.
    QList<FoundDevice> devices() const;
    // Gone devices remembered, to tell them back: at most limit().
    int goneRemembered() const { return m_gone.size(); }

private:
    void remember(const QString &key, const FoundDevice &device);

    struct Tracked
    {
        FoundDevice device;
        int missed = 0;
        // The update() that last saw it; for a gone device, its place in
        // m_goneOrder.
        quint64 seenIn = 0;
    };
    QMap<QString, Tracked> m_tracked;
    int m_goneAfter;
    int m_limit;
    int m_untracked = 0;
    // By local address: ours, not the network's.
    QHash<QString, int> m_untrackedOn;
    quint64 m_updates = 0;
    // Gone devices by key, and their keys in the order they went.
    QMap<QString, Tracked> m_gone;
    QMap<quint64, QString> m_goneOrder;
    quint64 m_goneCount = 0;
};

#endif // DEVICETRACKER_H
