// SPDX-License-Identifier: MIT
#include "core/format/textformat.h"

#include "core/list/deviceclassifier.h"
#include "core/protocol/discoveryprotocol.h"

#include <QJsonDocument>

namespace TextFormat {

// Writes Save text from each device's kept deviceJson alone, so its other fields never reach the
// output, and rebuilds devices from parsed objects.
QByteArray recordText(const DEVICEINFO &device)
{
    // Bytes that do not parse give a null document, which adds nothing to the text.
    return QJsonDocument::fromJson(device.deviceJson).toJson(QJsonDocument::Indented);
}

QByteArray write(const QList<DEVICEINFO> &devices)
{
    QByteArray out;
    for (const DEVICEINFO &device : devices)
        out += recordText(device);
    return out;
}

bool isDevice(const QJsonObject &object)
{
    return object.contains(QLatin1String("devmac")) || object.contains(QLatin1String("devaddr"));
}

FoundDevice deviceFromObject(const QJsonObject &object)
{
    FoundDevice found;
    DiscoveryProtocol::readDevice(object, found.device);
    // The label depends on chip and devtype, so readDevice() must run first.
    found.device.typeName = DeviceClassifier::label(
        DeviceClassifier::classify(found.device.chip, found.device.devtype));
    return found;
}

FoundDevice fromObject(const QJsonObject &object)
{
    FoundDevice found = deviceFromObject(object);
    // With deviceJson empty, recordText() would write nothing for this device.
    found.device.deviceJson.clear();
    return found;
}

} // namespace TextFormat
