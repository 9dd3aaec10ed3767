// SPDX-License-Identifier: MIT
#include "widget.h"
#include "ui_widget.h"

#include "searchnotices.h"

#include <QMutexLocker>

void Widget::processReply(const QByteArray &datagram, const QString &sender)
{
    DeviceList::Outcome outcome;
    ReplyRefusal::Verdict refusal;
    {
        QMutexLocker locker(&deviceListMutex);
        outcome = deviceList.take(datagram, hostId, &refusal);
        if (outcome == DeviceList::Listed) {
            // After the listed rows: a comparison's missing rows stay last.
            ui->tableWidget->insertRow(deviceList.size() - 1);
            fillRow(deviceList.size() - 1, deviceList.records().constLast());
        }
    }
    searchTally.count(outcome, refusal, sender);
    if (outcome == DeviceList::Listed) {
        updateCountLabel();
        rowListed(deviceList.size() - 1);
    }
    else if (outcome == DeviceList::Unlisted && deviceList.counters().unlisted == 1)
        showNotice(SearchNotices::listFull(deviceList.limit()));
}
