// SPDX-License-Identifier: MIT
#ifndef DEVICECOLUMNS_H
#define DEVICECOLUMNS_H

#include "core/protocol/deviceinfo.h"

#include <QString>
#include <QStringList>

// The columns in which a device is shown: the window's table, the CSV
// export and the command line's table all read them from here, so a column
// is added or changed in one place.
namespace DeviceColumns {

enum Index { Id, Type, Name, Mac, Ip, Netmask, Gateway, Firmware, Count };

struct Column
{
    const char *title;
    // Pixels in the window; 0 leaves the form's default.
    int width;
    // Pixels while a site's location and note stand beside it, which the
    // wider columns give up room for; 0 keeps width.
    int siteWidth;
    // A header click sorts by it (DeviceSorter has the order); its header
    // carries the mark " *".
    bool sortable;
    // Its name in machine-readable output.
    const char *key;
};

const Column &at(int index);
// The window's header text: the title, marked when the column sorts.
QString header(int index);
QStringList headers();
QStringList titles();
// What a device shows in the column: the ID as decimal, the model label,
// the texts as reported; the address without its link.
QString text(const DEVICEINFO &device, int index);
// text() of every column, in column order.
QStringList texts(const DEVICEINFO &device);

} // namespace DeviceColumns

#endif // DEVICECOLUMNS_H
