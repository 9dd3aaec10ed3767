// SPDX-License-Identifier: MIT
#include "core/format/formatreader.h"

#include "core/output/deviceoutput.h"

namespace FormatReader {

QString controlText(char c)
{
    // The cast to uchar keeps a byte of 0x80 or more from being sign-extended. Two hex digits are
    // filled with zeros, so a bell shows as 0x07.
    return QCoreApplication::translate("SavedList", "a control character (byte 0x%1)")
        .arg(uint(uchar(c)), 2, 16, QLatin1Char('0'));
}

QString tooLongText()
{
    return QCoreApplication::translate("SavedList", "a field or text longer than %1 KiB")
        .arg(maxFieldBytes / 1024);
}

QString tooMany(int maxDevices)
{
    return QCoreApplication::translate("SavedList", "more than %1 devices, the most a list holds")
        .arg(maxDevices);
}

QString tooManyRecordsText(int maxDevices)
{
    // Widened before doubling so that a large maxDevices cannot overflow an int; the figure
    // matches the bound in tooManyRecords().
    return QCoreApplication::translate("SavedList",
                                       "more than %1 records (devices, missing devices, reports), "
                                       "twice the most a list holds")
        .arg(2 * qint64(maxDevices));
}

QString notAListText()
{
    return QCoreApplication::translate("SavedList",
                                       "not a list this tool saves (expected the Save text, "
                                       "the CSV, JSON lines or the table)");
}

bool layoutOf(const QStringList &header, const Words &words, Layout *layout)
{
    const QStringList columns = DeviceColumns::titles();
    const QStringList optional { DeviceOutput::interfaceColumnTitle(),
                                 DeviceOutput::locationColumnTitle(),
                                 DeviceOutput::noteColumnTitle(), words.statusTitle,
                                 words.previousTitle };
    // A header shorter than the table's columns fails here too, as mid() then returns a shorter
    // list.
    if (header.mid(0, columns.size()) != columns)
        return false;
    Layout result;
    result.columns = header.size();
    // Each search starts after the last title found, which enforces the order and refuses repeats.
    // Location then Status matches at 1 and 3; Note then Location matches at 2, then searches from
    // 3 and fails.
    for (int i = columns.size(), next = 0; i < header.size(); ++i) {
        const int which = optional.indexOf(header.at(i), next);
        if (which < 0)
            return false;
        next = which + 1;
        // Only the Interface and Status positions are kept. The other optional columns still count
        // towards the layout's columns, but their cells are not read into the device.
        if (which == 0)
            result.interfaceAt = i;
        else if (optional.at(which) == words.statusTitle)
            result.statusAt = i;
    }
    *layout = result;
    return true;
}

// The cells must number layout.columns, since they are taken by index without a check;
// readRecords() makes sure of that before calling.
bool deviceOf(const QStringList &cells, const Layout &layout, FoundDevice *found, QString *why)
{
    DEVICEINFO &d = found->device;
    bool ok = false;
    d.id = cells.at(DeviceColumns::Id).toInt(&ok);
    // An empty ID fails as well. At most 40 characters of the cell are quoted, escaped, to keep
    // the message short.
    if (!ok) {
        *why = QCoreApplication::translate("SavedList", "the ID \"%1\" is no whole number")
                   .arg(OutsideText::escaped(cells.at(DeviceColumns::Id).left(40)));
        return false;
    }
    d.typeName = cells.at(DeviceColumns::Type);
    d.alias = cells.at(DeviceColumns::Name);
    d.devmac = cells.at(DeviceColumns::Mac);
    d.devaddr = cells.at(DeviceColumns::Ip);
    d.devnetmask = cells.at(DeviceColumns::Netmask);
    d.devgateway = cells.at(DeviceColumns::Gateway);
    d.version = cells.at(DeviceColumns::Firmware);
    // Stays -1 when the header has no Interface column, and the address is then left as it was.
    if (layout.interfaceAt >= 0)
        found->interfaceAddress = cells.at(layout.interfaceAt);
    return true;
}

} // namespace FormatReader
