// SPDX-License-Identifier: MIT
#ifndef DEVICETRACKER_H
#define DEVICETRACKER_H

#include "founddevice.h"

#include <QList>
#include <QMap>
#include <QString>

// Follows devices across repeated searches and tells what came, changed and
// went. A device is the same across searches when it was found on the same
// interface with the same MAC address (compared without case or separators);
// one that reports no MAC is known by its IP address instead. It has changed
// when any field of its identity (isSameDevice()) differs from the last
// search that saw it, and it is gone once it has missed goneAfter searches
// in a row.
class DeviceTracker
{
public:
    enum Change { New, Changed, Gone };
    struct Event
    {
        Change change;
        FoundDevice device;
        // For Changed: the device as the search before saw it.
        FoundDevice before;
    };

    explicit DeviceTracker(int goneAfter)
        : m_goneAfter(goneAfter)
    {
    }

    // A MAC address as compared: lower case, without ':', '-' or '.'.
    static QString macKey(const QString &mac);
    // What identifies a device across searches.
    static QString key(const FoundDevice &found);

    // One search's devices: the events, new and changed in the order found,
    // then the gone ones in key order.
    QList<Event> update(const QList<FoundDevice> &devices);

    // Devices present: seen and not yet gone.
    int size() const { return m_tracked.size(); }

    static QString changeName(Change change);

private:
    struct Tracked
    {
        FoundDevice device;
        int missed = 0;
    };
    QMap<QString, Tracked> m_tracked;
    int m_goneAfter;
};

#endif // DEVICETRACKER_H
