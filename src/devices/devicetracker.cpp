// SPDX-License-Identifier: MIT
#include "devicetracker.h"

#include <QSet>

// Turns successive search results into new, changed and gone events by keeping the last sighting
// of each device in a map. update() files devices under key(), which builds on macKey(), reports
// differences from the stored record, then counts a miss for those not seen. Call it once per
// finished search, because each call counts as one.
QString DeviceTracker::macKey(const QString &mac)
{
    QString key = mac.toLower();
    key.remove(QLatin1Char(':')).remove(QLatin1Char('-')).remove(QLatin1Char('.'));
    return key;
}

QString DeviceTracker::key(const FoundDevice &found)
{
    const QString mac = macKey(found.device.devmac);
    return found.interfaceAddress
        + (mac.isEmpty() ? QStringLiteral(" ip ") + found.device.devaddr : QStringLiteral(" mac ") + mac);
}

QList<DeviceTracker::Event> DeviceTracker::update(const QList<FoundDevice> &devices)
{
    QList<Event> events;
    QSet<QString> seen;
    for (const FoundDevice &found : devices) {
        const QString k = key(found);
        seen.insert(k);
        auto it = m_tracked.find(k);
        if (it == m_tracked.end()) {
            m_tracked.insert(k, Tracked { found, 0 });
            events << Event { New, found, FoundDevice() };
            continue;
        }
        it->missed = 0;
        if (!isSameDevice(it->device.device, found.device))
            events << Event { Changed, found, it->device };
        // Stored after the event, which needs the old record as its before.
        it->device = found;
    }
    for (auto it = m_tracked.begin(); it != m_tracked.end();) {
        // With m_goneAfter at 3, two misses pass silently and the third reports Gone; a sighting
        // in between sets the count back to 0.
        if (!seen.contains(it.key()) && ++it->missed >= m_goneAfter) {
            events << Event { Gone, it->device, FoundDevice() };
            it = m_tracked.erase(it);
        } else {
            ++it;
        }
    }
    return events;
}

QString DeviceTracker::changeName(Change change)
{
    switch (change) {
    case New:
        return QStringLiteral("new");
    case Changed:
        return QStringLiteral("changed");
    case Gone:
        break;
    }
    return QStringLiteral("gone");
}
