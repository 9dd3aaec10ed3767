// SPDX-License-Identifier: MIT
#include "widget.h"
#include "ui_widget.h"

#include "devicetablemodel.h"

void Widget::processReply(const QByteArray &datagram, const QString &sender, int card)
{
    search->take(datagram, sender, card);
}

void Widget::deviceListedSlot(int row)
{
    // After the listed rows: a comparison's missing rows stay last.
    Q_ASSERT(row == tableModel->listedRows());
    tableModel->appendListed();
    updateCountLabel();
    problemsListed(row);
    rowListed(row);
}
