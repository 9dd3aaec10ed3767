// SPDX-License-Identifier: MIT
#include "widget.h"
#include "filedialogs.h"

#include "core/output/deviceexport.h"
#include "core/output/deviceoutput.h"

void Widget::on_saveBtn_clicked()
{
    const QString csvFilter = tr("CSV File(*.csv)");
    QString chosenFilter;
    const QString fileName = FileDialogs::saveFileName(
        this, tr("save"), QStringLiteral("./deviceinfo.txt"),
        tr("txt File(*.txt)") + QStringLiteral(";;") + csvFilter, &chosenFilter);
    if (fileName.isEmpty())
        return;
    saveDevices(fileName, chosenFilter == csvFilter ? Csv : TextExport);
}

bool Widget::saveDevices(const QString &path, SaveFormat format)
{
    QString error;
    // Devices of several addresses are saved with the one each answered on,
    // as the command line's CSV has them; the devices' own text never changes.
    const bool saved = format == Csv
        ? (listsInterfaces() ? DeviceExport::writeBytes(
               path, DeviceOutput::csv(search->listed(), true), QIODevice::NotOpen, &error)
                             : DeviceExport::writeCsvFile(path, deviceList.records(), &error))
        : DeviceExport::writeFile(path, deviceList.records(), &error);
    if (saved)
        return true;
    showError(tr("Could not save the device list to %1: %2").arg(path, error));
    return false;
}
