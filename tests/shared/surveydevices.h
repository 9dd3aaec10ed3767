// SPDX-License-Identifier: MIT
#ifndef SURVEYDEVICES_H
#define SURVEYDEVICES_H

#include "core/list/deviceclassifier.h"
#include "core/list/devicecolumns.h"
#include "core/list/founddevice.h"
#include "core/protocol/discoveryprotocol.h"
#include "core/survey/savedlist.h"
#include "replyfactory.h"

#include <QJsonArray>
#include <QStringList>

#include <algorithm>

// The devices the saved-list and comparison tests write, read back and
// compare: awkward for a spreadsheet, a CSV or a JSON reader, and hostile.
namespace SurveyDevices {

inline FoundDevice found(const QJsonObject &object, const QString &interfaceAddress = QString())
{
    FoundDevice device;
    DiscoveryProtocol::readDevice(object, device.device);
    device.device.typeName = DeviceClassifier::label(
        DeviceClassifier::classify(device.device.chip, device.device.devtype));
    device.interfaceAddress = interfaceAddress;
    return device;
}

// Devices whose fields a spreadsheet, a CSV or a JSON reader could trip on.
inline QList<FoundDevice> awkwardDevices(const QString &interfaceAddress = QString())
{
    using ReplyFactory::with;
    return {
        found(ReplyFactory::device(1712, "AA:BB:00:00:00:01", "10.0.0.1"), interfaceAddress),
        found(
            with(ReplyFactory::device(3, "AA:BB:00:00:00:02", "10.0.0.2", "lq7100a_16m", "decoder"),
                 "alias", "=HYPERLINK(\"x\"), \"quoted\"\r\nsecond line"),
            interfaceAddress),
        found(with(with(ReplyFactory::device(-7, "aa-bb-00-00-00-03", "", "lq8200awx_32m"), "alias",
                        QString::fromUtf8("Salle d\u2019\u00e9t\u00e9 -1")),
                   "version", "+V2"),
              interfaceAddress),
        found(with(ReplyFactory::device(4, "AA:BB:00:00:00:04", "10.0.0.4"), "alias",
                   "'=not a formula"),
              interfaceAddress),
    };
}

// What a device may send that a terminal would obey or a file could not
// carry as it is: control characters, blanks at the ends, backslashes that
// look like escapes, a value as deep as a reply can nest.
inline FoundDevice hostileDevice(const QString &interfaceAddress = QString())
{
    using ReplyFactory::with;
    QJsonValue deep = QJsonArray { 1 };
    for (int level = 2; level < SavedList::maxDepth - 1; ++level)
        deep = QJsonArray { deep };
    QJsonObject device = ReplyFactory::device(5, "AA:BB:00:00:00:05", "10.0.0.5");
    device = with(device, "alias",
                  QString::fromUtf8(" bell\a esc\x1b[2J nul") + QChar(0)
                      + QStringLiteral("\\x41 \\u202e tab\tend  "));
    device = with(device, "version", QString::fromUtf8("V1\x7f\u202e\u009b"));
    device = with(device, "nested", deep);
    return found(device, interfaceAddress);
}

inline QList<FoundDevice> everyDevice(const QString &interfaceAddress = QString())
{
    return awkwardDevices(interfaceAddress) << hostileDevice(interfaceAddress);
}

// Each device's columns and interface, as they are or as every form keeps them.
inline QStringList columnsOf(const QList<FoundDevice> &devices, bool kept = false)
{
    QStringList texts;
    for (const FoundDevice &device : devices) {
        QStringList columns = DeviceColumns::texts(device.device);
        if (kept)
            std::transform(columns.begin(), columns.end(), columns.begin(), SavedList::keptText);
        texts << columns.join(QLatin1Char('|')) + QLatin1Char('@') + device.interfaceAddress;
    }
    return texts;
}

} // namespace SurveyDevices

#endif // SURVEYDEVICES_H
