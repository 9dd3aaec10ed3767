// SPDX-License-Identifier: MIT
#ifndef JSONLINESFORMAT_H
#define JSONLINESFORMAT_H

#include "core/list/devicetracker.h"
#include "core/list/founddevice.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QVector>

// The command line's JSON lines: one DeviceOutput::object() per device and
// line through OutsideText::jsonLine(), safe on a terminal; and what the
// reader takes of each object (JsonObjects::read() walks the file),
// events of a watch included.
namespace JsonLinesFormat {

QByteArray write(const QList<FoundDevice> &devices);

// Whether object is a device's line: it has the keys every one has.
bool isDevice(const QJsonObject &object);
// The device of such a line, with the interface it was found on.
FoundDevice fromObject(const QJsonObject &object);

// A watch's JSON lines are events: the list they leave is what the last
// event of each device says, without those gone.
class WatchReplay
{
public:
    static bool isEvent(const QJsonObject &object)
    {
        return object.contains(QLatin1String("event"));
    }

    // False when the event would make more than maxDevices devices present.
    bool apply(const QJsonObject &object, FoundDevice found, int maxDevices)
    {
        const bool gone = object.value(QLatin1String("event")).toString()
            == DeviceChange::name(DeviceChange::Gone);
        const QString key = DeviceTracker::key(found);
        // Ordered, as the tracker's: crafted MACs cannot slow the reading down.
        const auto it = m_slots.constFind(key);
        if (gone) {
            if (it != m_slots.constEnd() && m_present.at(*it)) {
                m_present[*it] = false;
                --m_count;
            }
            return true;
        }
        if (it != m_slots.constEnd()) {
            if (!m_present.at(*it)) {
                if (m_count >= maxDevices)
                    return false;
                m_present[*it] = true;
                ++m_count;
            }
            m_devices[*it] = found;
            return true;
        }
        if (m_count >= maxDevices)
            return false;
        m_slots.insert(key, int(m_devices.size()));
        m_devices << found;
        m_present << true;
        ++m_count;
        return true;
    }

    // The devices present, in the order each was first told.
    QList<FoundDevice> devices() const
    {
        QList<FoundDevice> result;
        for (int i = 0; i < m_devices.size(); ++i) {
            if (m_present.at(i))
                result << m_devices.at(i);
        }
        return result;
    }

private:
    QMap<QString, int> m_slots;
    QList<FoundDevice> m_devices;
    QVector<bool> m_present;
    int m_count = 0;
};

} // namespace JsonLinesFormat

#endif // JSONLINESFORMAT_H
