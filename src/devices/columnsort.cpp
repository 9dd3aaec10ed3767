// SPDX-License-Identifier: MIT
#include "widget.h"
#include "ui_widget.h"

#include "devicesorter.h"

#include <QMutexLocker>

void Widget::hearSortChange(int index, Qt::SortOrder order)
{
    QTableWidget *table = ui->tableWidget;
    table->clearContents();
    table->setRowCount(0);

    QMutexLocker locker(&deviceListMutex);
    DeviceSorter::sort(deviceList, index, order);
    table->setRowCount(deviceList.size());
    for (int i = 0; i < table->rowCount(); ++i)
        fillRow(i, deviceList.at(i));
}
