// SPDX-License-Identifier: MIT
#include "widget.h"
#include "ui_widget.h"

#include "deviceclassifier.h"
#include "discoveryprotocol.h"

#include <QMutexLocker>

void Widget::processReply(const QByteArray &datagram)
{
    QJsonDocument document;
    if (!DiscoveryProtocol::decodeDatagram(datagram, &document))
        return;

    DEVICEINFO record;
    if (!parseReply(document, record))
        return;

    DeviceIdentity identity { record };
    if (listedDevices.contains(identity))
        return;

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
