// SPDX-License-Identifier: MIT
#include "core/list/devicecolumns.h"

#include <QCoreApplication>

namespace DeviceColumns {

namespace {

// The titles stay English in files (CSV, the Save text, saved lists read
// back); only the window's header shows them translated.
const Column columns[Count] = {
    { QT_TRANSLATE_NOOP("DeviceColumns", "ID"), 0, 0, true, "id" },
    { QT_TRANSLATE_NOOP("DeviceColumns", "Type"), 0, 0, true, "type" },
    { QT_TRANSLATE_NOOP("DeviceColumns", "Name"), 0, 0, false, "name" },
    { QT_TRANSLATE_NOOP("DeviceColumns", "MAC Address"), 200, 150, true, "mac" },
    { QT_TRANSLATE_NOOP("DeviceColumns", "IP Address"), 160, 130, true, "ip" },
    { QT_TRANSLATE_NOOP("DeviceColumns", "Netmask"), 160, 110, false, "netmask" },
    { QT_TRANSLATE_NOOP("DeviceColumns", "Gateway"), 160, 110, false, "gateway" },
    { QT_TRANSLATE_NOOP("DeviceColumns", "Firmware"), 0, 0, false, "firmware" },
};

} // namespace

// The index is not checked: it must run from 0 to Count - 1, since Count itself is one past the
// table. Rows are found by position, so the table must keep the order of Index.
const Column &at(int index) { return columns[index]; }

QString header(int index)
{
    // The title doubles as the translation key, in the same context the table marks it with. The
    // mark is added after the lookup, so no translation carries it: "ID" shows as "ID *", "Name"
    // stays bare.
    const Column &column = at(index);
    return QCoreApplication::translate("DeviceColumns", column.title)
        + QLatin1String(column.sortable ? " *" : "");
}

QStringList headers()
{
    QStringList list;
    for (int i = 0; i < Count; ++i)
        list << header(i);
    return list;
}

QStringList titles()
{
    // Neither translated nor marked, so the titles read the same under every interface language.
    QStringList list;
    for (const Column &column : columns)
        list << QLatin1String(column.title);
    return list;
}

QString text(const DEVICEINFO &device, int index)
{
    // An index outside the columns falls through to an empty string, where at() would read beyond
    // the table.
    switch (index) {
    case Id:
        return QString::number(device.id);
    case Type:
        return device.typeName;
    case Name:
        return device.alias;
    case Mac:
        return device.devmac;
    case Ip:
        return device.devaddr;
    case Netmask:
        return device.devnetmask;
    case Gateway:
        return device.devgateway;
    case Firmware:
        return device.version;
    }
    return QString();
}

QStringList texts(const DEVICEINFO &device)
{
    QStringList list;
    // Walking the indices keeps entry i in line with entry i of headers() and titles().
    for (int i = 0; i < Count; ++i)
        list << text(device, i);
    return list;
}

} // namespace DeviceColumns
