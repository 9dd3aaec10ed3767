// SPDX-License-Identifier: MIT
#ifndef LISTFORMATS_H
#define LISTFORMATS_H

#include "core/list/founddevice.h"
#include "core/output/deviceoutput.h"

#include <QByteArray>
#include <QList>

// The command line's forms of a device list, each written by its format:
// the table (TableFormat), JSON lines (JsonLinesFormat), CSV (CsvFormat) and
// the window's Save text (TextFormat), byte for byte as the window saves.
namespace ListFormats {

// The devices in the chosen format; with an Interface column in the table
// and CSV when withInterface (the JSON lines always tell it), and a site's
// Location and Note columns when withPlace (the JSON lines tell a device's
// where it has them).
QByteArray render(DeviceOutput::Format format, const QList<FoundDevice> &devices,
                  bool withInterface, bool withPlace = false);

} // namespace ListFormats

#endif // LISTFORMATS_H
