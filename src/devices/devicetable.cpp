// SPDX-License-Identifier: MIT
#include "widget.h"
#include "ui_widget.h"

#include "devicecell.h"

#include <QHeaderView>
#include <QMutexLocker>

QString Widget::countText(int tx, int rx, int wtx)
{
    return QString::asprintf("TVX100T(TX):%-5d   TVX100R(RX):%-5d   TVX100P(WTX):%-5d   ", tx, rx,
                             wtx);
}

void Widget::fillRow(int row, const DEVICEINFO &device)
{
    QTableWidget *table = ui->tableWidget;
    table->setItem(row, 0, new DeviceCell(QString::number(device.id)));
    table->setItem(row, 1, new DeviceCell(device.typeName));
    table->setItem(row, 2, new DeviceCell(device.alias));
    table->setItem(row, 3, new DeviceCell(device.devmac));
    table->setItem(row, 4, new DeviceAddressCell(device.devaddr, device.httpport));
    table->setItem(row, 5, new DeviceCell(device.devnetmask));
    table->setItem(row, 6, new DeviceCell(device.devgateway));
    table->setItem(row, 7, new DeviceCell(device.version));
}

void Widget::updateCountLabel()
{
    ui->countLabel->setText(countText(transmitterCount(), receiverCount(), wallPlateCount()));
}

void Widget::on_clearBtn_clicked()
{
    // Removing the rows deletes their items too; clearing the contents first
    // would only add a model reset.
    ui->tableWidget->setRowCount(0);
    deviceList.clear();
    updateCountLabel();
    // Emits sortIndicatorChanged(-1, ...) when the indicator stood elsewhere,
    // which rebuilds the (now empty) table.
    ui->tableWidget->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
}
