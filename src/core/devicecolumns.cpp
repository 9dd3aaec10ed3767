// SPDX-License-Identifier: MIT
#include "devicecolumns.h"

namespace DeviceColumns {

namespace {

// Rows are found by position: the index that picks a row here is the same one text() switches on,
// so a row that moves must move together with its constant.
const Column columns[Count] = {
    { "ID", 0, true, "id" },
    { "Type", 0, true, "type" },
    { "Name", 0, false, "name" },
    { "MAC Address", 200, true, "mac" },
    { "IP Address", 160, true, "ip" },
    { "Netmask", 160, false, "netmask" },
    { "Gateway", 160, false, "gateway" },
    { "Firmware", 0, false, "firmware" },
};

} // namespace

// The index is not checked and must lie between 0 and Count - 1; text() instead answers an index
// it doesn't know with an empty string.
const Column &at(int index)
{
    return columns[index];
}

// A sortable column is marked with " *", so the first row gives "ID *" while "Name" stays bare;
// titles() gives the same words without the mark.
QString header(int index)
{
    const Column &column = at(index);
    return QLatin1String(column.title) + QLatin1String(column.sortable ? " *" : "");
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
    QStringList list;
    for (const Column &column : columns)
        list << QLatin1String(column.title);
    return list;
}

QString text(const DEVICEINFO &device, int index)
{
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

// Cells come in the order of headers() and titles(), so cell i belongs under header i.
QStringList texts(const DEVICEINFO &device)
{
    QStringList list;
    for (int i = 0; i < Count; ++i)
        list << text(device, i);
    return list;
}

} // namespace DeviceColumns
