// SPDX-License-Identifier: MIT
#include "widget.h"
#include "ui_widget.h"

#include "searchnotices.h"

#include <QMutexLocker>

void Widget::processReply(const QByteArray &datagram)
{
    DeviceList::Outcome outcome;
    {
        QMutexLocker locker(&deviceListMutex);
        outcome = deviceList.take(datagram, hostId);
        if (outcome == DeviceList::Listed) {
            ui->tableWidget->setRowCount(deviceList.size());
            fillRow(deviceList.size() - 1, deviceList.records().constLast());
        }
    }
    if (outcome == DeviceList::Listed)
        updateCountLabel();
    else if (outcome == DeviceList::Unlisted && deviceList.counters().unlisted == 1)
        showNotice(SearchNotices::listFull(deviceList.limit()));
}
