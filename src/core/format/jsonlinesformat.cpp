// SPDX-License-Identifier: MIT
#include "core/format/jsonlinesformat.h"

#include "core/list/devicecolumns.h"
#include "core/list/devicetracker.h"
#include "core/output/deviceoutput.h"
#include "core/output/outsidetext.h"

namespace JsonLinesFormat {

namespace {

// Lets a field be given as a number or a string: 12 and "12" both become "12". Any other kind of
// value, or a missing one, becomes an empty string.
QString textOf(const QJsonValue &value)
{
    return value.isDouble() ? QString::number(value.toDouble()) : value.toString();
}

} // namespace

QByteArray write(const QList<FoundDevice> &devices)
{
    QByteArray out;
    for (const FoundDevice &found : devices)
        out += OutsideText::jsonLine(DeviceOutput::object(found));
    return out;
}

// Only the presence of the two keys counts, not their values, so a device with an empty address
// still qualifies.
bool isDevice(const QJsonObject &object)
{
    const QString mac = QString::fromLatin1(DeviceColumns::at(DeviceColumns::Mac).key);
    const QString ip = QString::fromLatin1(DeviceColumns::at(DeviceColumns::Ip).key);
    return object.contains(mac) && object.contains(ip);
}

// Never refuses an object, unlike FormatReader::deviceOf(): a missing text field is left empty, so
// callers check isDevice() first.
FoundDevice fromObject(const QJsonObject &object)
{
    const auto field = [&](int column) {
        return textOf(object.value(QLatin1String(DeviceColumns::at(column).key)));
    };
    FoundDevice found;
    DEVICEINFO &d = found.device;
    bool ok = false;
    // toInt() sets the result to 0 on failure, which would read as a real ID, so -1 replaces it.
    d.id = field(DeviceColumns::Id).toInt(&ok);
    if (!ok)
        d.id = -1;
    d.typeName = field(DeviceColumns::Type);
    d.alias = field(DeviceColumns::Name);
    d.devmac = field(DeviceColumns::Mac);
    d.devaddr = field(DeviceColumns::Ip);
    d.devnetmask = field(DeviceColumns::Netmask);
    d.devgateway = field(DeviceColumns::Gateway);
    d.version = field(DeviceColumns::Firmware);
    // Gives -1 when the port is missing or is not a JSON number; a string such as "80" is not
    // converted.
    d.httpport = object.value(QLatin1String("httpport")).toInt(-1);
    d.chip = object.value(QLatin1String("chip")).toString();
    d.devtype = object.value(QLatin1String("devtype")).toString();
    found.interfaceAddress = object.value(QLatin1String("interface")).toString();
    return found;
}

} // namespace JsonLinesFormat
