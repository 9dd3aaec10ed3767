// SPDX-License-Identifier: MIT
#include "core/list/devicetracker.h"

#include <QStringList>

#include <algorithm>

// Compares each search with a map of the devices present and turns the differences into events.
// update() builds a key per record, handles the records in the order given, then ages the devices
// this search did not show; remember() keeps those that went, so that a later update() can tell
// them as Back. A key is in the present map or the gone map, not in both. The update number stored
// with a device tells whether the current search has seen it.
DeviceTracker::DeviceTracker(int goneAfter, int limit)
    : m_goneAfter(qBound(1, goneAfter, maxGoneAfter))
    , m_limit(limit)
{ }

// "00:1A-2b.3C" becomes "001a2b3c". Text made of separators alone becomes empty, which key() takes
// as no MAC.
QString DeviceTracker::macKey(const QString &mac)
{
    QString key = mac.toLower();
    key.remove(QLatin1Char(':')).remove(QLatin1Char('-')).remove(QLatin1Char('.'));
    return key;
}

// The interface comes first, so one MAC seen on two interfaces is followed as two devices.
QString DeviceTracker::key(const FoundDevice &found)
{
    const QString mac = macKey(found.device.devmac);
    return found.interfaceAddress
        + (mac.isEmpty() ? QStringLiteral(" ip ") + found.device.devaddr
                         : QStringLiteral(" mac ") + mac);
}

QList<DeviceTracker::Event> DeviceTracker::update(const QList<FoundDevice> &devices)
{
    const quint64 now = ++m_updates;
    m_untracked = 0;
    m_untrackedOn.clear();
    QStringList keys;
    keys.reserve(devices.size());
    // Keys under which this search lists more than one record, found by
    // sorting: ordered, so no crafted MACs can slow it down.
    QStringList ambiguous;
    {
        for (const FoundDevice &found : devices)
            keys << key(found);
        QStringList sorted = keys;
        // Equal keys now stand together: A, B, B, B notes B once. The result is sorted too, which
        // the binary search below needs.
        std::sort(sorted.begin(), sorted.end());
        for (int i = 1; i < sorted.size(); ++i) {
            if (sorted.at(i) == sorted.at(i - 1)
                && (ambiguous.isEmpty() || ambiguous.constLast() != sorted.at(i)))
                ambiguous << sorted.at(i);
        }
    }

    QList<Event> events;
    for (int i = 0; i < devices.size(); ++i) {
        const FoundDevice &found = devices.at(i);
        const QString &k = keys.at(i);
        auto it = m_tracked.find(k);
        if (it == m_tracked.end()) {
            // Checked before the gone devices, so one that returns to a full map stays remembered
            // and can be told as Back later.
            if (m_tracked.size() >= m_limit) {
                ++m_untracked;
                ++m_untrackedOn[found.interfaceAddress];
                continue;
            }
            const auto gone = m_gone.find(k);
            if (gone == m_gone.end()) {
                events << Event { DeviceChange::New, found, FoundDevice() };
            } else {
                events << Event { DeviceChange::Back, found, gone->device };
                m_goneOrder.remove(gone->seenIn);
                m_gone.erase(gone);
            }
            m_tracked.insert(k, Tracked { found, 0, now });
            continue;
        }
        if (it->seenIn == now)
            continue;
        it->seenIn = now;
        it->missed = 0;
        // Already marked as seen, so a conflict cannot make the device go.
        if (std::binary_search(ambiguous.cbegin(), ambiguous.cend(), k))
            continue;
        if (!isSameDevice(it->device.device, found.device))
            events << Event { DeviceChange::Changed, found, it->device };
        it->device = found;
    }
    for (auto it = m_tracked.begin(); it != m_tracked.end();) {
        // A miss is counted only when this search lacked the device: with goneAfter 3, the third
        // miss in a row removes it.
        if (it->seenIn != now && ++it->missed >= m_goneAfter) {
            events << Event { DeviceChange::Gone, it->device, FoundDevice() };
            remember(it.key(), it->device);
            it = m_tracked.erase(it);
        } else {
            ++it;
        }
    }
    return events;
}

void DeviceTracker::remember(const QString &key, const FoundDevice &device)
{
    // With no room at all, first() below would be called on an empty map.
    if (m_limit < 1)
        return;
    if (m_gone.size() >= m_limit) {
        m_gone.remove(m_goneOrder.first());
        m_goneOrder.erase(m_goneOrder.begin());
    }
    // seenIn holds the order it went in.
    const quint64 order = ++m_goneCount;
    m_gone.insert(key, Tracked { device, 0, order });
    m_goneOrder.insert(order, key);
}

QList<FoundDevice> DeviceTracker::devices() const
{
    QList<FoundDevice> present;
    present.reserve(m_tracked.size());
    for (const Tracked &tracked : m_tracked)
        present << tracked.device;
    return present;
}
