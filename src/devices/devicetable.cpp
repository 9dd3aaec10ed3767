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

QString Widget::rowToolTip(int row) const
{
    if (row < 0 || row >= deviceList.size())
        return QString();
    QString tip;
    // Devices of several addresses name the one each answered on.
    if (listsInterfaces()) {
        const InterfaceSelection::Entry &entry = search->listedOn(row);
        const int addresses = search->listedOnCardOf(row);
        // A card of several addresses lists a device once, by the address
        // whose subnet holds it: the card is what it answered on.
        const QString where = addresses > 1
            ? tr("Answered on %1 (%2, one of its %3 addresses)")
                  .arg(entry.address, OutsideText::escaped(entry.interfaceName))
                  .arg(addresses)
            : tr("Answered on %1 (%2)")
                  .arg(entry.address, OutsideText::escaped(entry.interfaceName));
        tip = QStringLiteral("<p style=\"white-space:pre\">%1</p>").arg(OutsideText::html(where));
    }
    return tip + problemLines(row);
}
