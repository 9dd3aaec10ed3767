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
            // After the listed rows: a comparison's missing rows stay last.
            ui->tableWidget->insertRow(deviceList.size() - 1);
            fillRow(deviceList.size() - 1, deviceList.records().constLast());
        }
    }
    if (outcome == DeviceList::Listed) {
        updateCountLabel();
        rowListed(deviceList.size() - 1);
    }
    else if (outcome == DeviceList::Unlisted && deviceList.counters().unlisted == 1)
        showNotice(SearchNotices::listFull(deviceList.limit()));
}
