// SPDX-License-Identifier: MIT
#include "widget.h"

#include "deviceexport.h"

#include <QFileDialog>

void Widget::on_saveBtn_clicked()
{
    const QString fileName = QFileDialog::getSaveFileName(this, QStringLiteral("save"),
                                                          QStringLiteral("./deviceinfo.txt"),
                                                          tr("txt File(*.txt)"));
    if (fileName.isEmpty())
        return;
    saveDevices(fileName);
}

bool Widget::saveDevices(const QString &path)
{
    QString error;
    if (DeviceExport::writeFile(path, deviceList.records(), &error))
        return true;
    showError(tr("Could not save the device list to %1: %2").arg(path, error));
    return false;
}
