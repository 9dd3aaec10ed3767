// SPDX-License-Identifier: MIT
#include "deviceexport.h"

#include <QSaveFile>

namespace DeviceExport {

QByteArray text(const QList<DEVICEINFO> &devices)
{
    QByteArray out;
    for (const DEVICEINFO &device : devices)
        out += device.deviceJson;
    return out;
}

bool writeFile(const QString &path, const QList<DEVICEINFO> &devices, QString *errorString)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text)) {
        if (errorString)
            *errorString = file.errorString();
        return false;
    }
    for (const DEVICEINFO &device : devices) {
        if (file.write(device.deviceJson) != device.deviceJson.size()) {
            if (errorString)
                *errorString = file.errorString();
            file.cancelWriting();
            return false;
        }
    }
    if (!file.commit()) {
        if (errorString)
            *errorString = file.errorString();
        return false;
    }
    return true;
}

} // namespace DeviceExport
