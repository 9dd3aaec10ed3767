// SPDX-License-Identifier: MIT
#include "widget.h"
#include "ui_widget.h"

#include "deviceclassifier.h"
#include "discoveryprotocol.h"
#include "searchnotices.h"

#include <QMutexLocker>

void Widget::processReply(const QByteArray &datagram)
{
    // Another operator's search fills the network with replies to its own
    // host id: they are turned away before the parse, which costs far more.
    const QByteArray text = DiscoveryProtocol::datagramText(datagram);
    QJsonDocument document;
    DEVICEINFO record;
    if (!DiscoveryProtocol::mayAnswer(text, hostId)
        || !DiscoveryProtocol::parseText(text, &document) || !parseReply(document, record)) {
        ++intake.refused;
        return;
    }

    DeviceIdentity identity { record };
    if (listedDevices.contains(identity)) {
        ++intake.duplicates;
        return;
    }
    if (deviceList.size() >= listLimit) {
        // Everything listed stays; the operator learns why nothing is added.
        if (intake.unlisted++ == 0)
            showNotice(SearchNotices::listFull(listLimit));
        return;
    }

    const DeviceModel::Kind kind = DeviceModel::classify(record.chip, record.devtype);
    record.typeName = DeviceModel::label(kind);
    switch (kind) {
    case DeviceModel::Transmitter:
        ++txCount;
        break;
    case DeviceModel::Receiver:
        ++rxCount;
        break;
    case DeviceModel::WallPlateTransmitter:
        ++wtxCount;
        break;
    case DeviceModel::Unknown:
        break;
    }
    listedDevices.insert(identity);

    {
        QMutexLocker locker(&deviceListMutex);
        deviceList.append(record);
        ui->tableWidget->setRowCount(deviceList.size());
        fillRow(deviceList.size() - 1, deviceList.constLast());
    }
    updateCountLabel();
}
