// SPDX-License-Identifier: MIT
#include "widget.h"
#include "ui_widget.h"

#include "core/output/outsidetext.h"
#include "elidedlabel.h"
#include "devicetablemodel.h"

#include <QHeaderView>
#include <QMutexLocker>

QString Widget::countText(int tx, int rx, int wtx)
{
    return tr("TVX100T(TX):%1   TVX100R(RX):%2   TVX100P(WTX):%3   ")
        .arg(tx, -5)
        .arg(rx, -5)
        .arg(wtx, -5);
}

void Widget::updateCountLabel()
{
    ui->countLabel->setText(countText(transmitterCount(), receiverCount(), wallPlateCount()));
    ui->countLabel->setAccessibleName(
        CountLabel::sentence(transmitterCount(), receiverCount(), wallPlateCount()));
}

void Widget::on_clearBtn_clicked()
{
    // The rows go before the records they read.
    tableModel->clear();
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
