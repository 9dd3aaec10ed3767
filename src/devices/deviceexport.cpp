// SPDX-License-Identifier: MIT
#include "deviceexport.h"

#include <QJsonDocument>
#include <QSaveFile>

namespace DeviceExport {

QByteArray recordText(const DEVICEINFO &device)
{
    return QJsonDocument::fromJson(device.deviceJson).toJson(QJsonDocument::Indented);
}

QByteArray text(const QList<DEVICEINFO> &devices)
{
    QByteArray out;
    for (const DEVICEINFO &device : devices)
        out += recordText(device);
    return out;
}

bool writeFile(const QString &path, const QList<DEVICEINFO> &devices, QString *errorString)
{
    QSaveFile file(path);
    // A folder the user may not add files to still lets them save over a
    // file they may write, as a plain write would.
    file.setDirectWriteFallback(true);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text)) {
        if (errorString)
            *errorString = file.errorString();
        return false;
    }
    for (const DEVICEINFO &device : devices) {
        const QByteArray part = recordText(device);
        if (file.write(part) != part.size()) {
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
