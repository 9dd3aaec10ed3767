// SPDX-License-Identifier: MIT
#ifndef DEVICEEXPORT_H
#define DEVICEEXPORT_H

#include "deviceinfo.h"

namespace DeviceExport {

// The export file's content: each device's own JSON, back to back, in list order.
QByteArray text(const QList<DEVICEINFO> &devices);

// Writes the export to path. The old file is replaced only once the whole
// export is on disk; on failure errorString says why.
bool writeFile(const QString &path, const QList<DEVICEINFO> &devices, QString *errorString);

} // namespace DeviceExport

#endif // DEVICEEXPORT_H
