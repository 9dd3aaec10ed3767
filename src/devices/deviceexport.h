// SPDX-License-Identifier: MIT
#ifndef DEVICEEXPORT_H
#define DEVICEEXPORT_H

#include "deviceinfo.h"

namespace DeviceExport {

// One device's part of the export: its own JSON object, indented, keys in
// ascending order, ending in a line break.
QByteArray recordText(const DEVICEINFO &device);

// The export file's content: each device's part, back to back, in list order.
QByteArray text(const QList<DEVICEINFO> &devices);

// Writes the export to path. The old file is replaced only once the whole
// export is on disk, except where no new file can be made in its folder: an
// existing file the user may write is then written over in place, and a
// failure part-way leaves it cut short. On failure errorString says why.
bool writeFile(const QString &path, const QList<DEVICEINFO> &devices, QString *errorString);

} // namespace DeviceExport

#endif // DEVICEEXPORT_H
