// SPDX-License-Identifier: MIT
#include "widget.h"

#include "core/output/deviceexport.h"

#include <QFileDialog>

void Widget::on_saveBtn_clicked()
{
    const QString csvFilter = tr("CSV File(*.csv)");
    QString chosenFilter;
    const QString fileName = QFileDialog::getSaveFileName(
        this, tr("save"), QStringLiteral("./deviceinfo.txt"),
        tr("txt File(*.txt)") + QStringLiteral(";;") + csvFilter, &chosenFilter);
    if (fileName.isEmpty())
        return;
    saveDevices(fileName, chosenFilter == csvFilter ? Csv : TextExport);
}

bool Widget::saveDevices(const QString &path, SaveFormat format)
{
    QString error;
    const bool saved = format == Csv
        ? DeviceExport::writeCsvFile(path, deviceList.records(), &error)
        : DeviceExport::writeFile(path, deviceList.records(), &error);
    if (saved)
        return true;
    showError(tr("Could not save the device list to %1: %2").arg(path, error));
    return false;
}
