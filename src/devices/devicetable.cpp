// SPDX-License-Identifier: MIT
#include "widget.h"
#include "ui_widget.h"

#include "devicecell.h"
#include "core/list/devicecolumns.h"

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
    for (int column = 0; column < DeviceColumns::Count; ++column) {
        const QString text = DeviceColumns::text(device, column);
        table->setItem(row, column,
                       column == DeviceColumns::Ip ? new DeviceAddressCell(text, device.httpport)
                                                   : new DeviceCell(text));
    }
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
    search->clearList();
    listCleared();
    // A watch starts over from what answers next; its log stays.
    if (isRepeating())
        resetWatch();
    updateCountLabel();
    // Emits sortIndicatorChanged(-1, ...) when the indicator stood elsewhere,
    // which rebuilds the (now empty) table.
    ui->tableWidget->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
}
