// SPDX-License-Identifier: MIT
#include "widget.h"
#include "ui_widget.h"

#include "discoveryprotocol.h"
#include "winsocket.h"

#include <QHostAddress>
#include <QTimer>
#include <QUdpSocket>

void Widget::on_searchBtn_clicked()
{
    on_clearBtn_clicked();
    ui->searchBtn->setEnabled(false);

    // The old receiver must let go of port 8003 before the new one binds it.
    delete winSocket;
    winSocket = nullptr;
    winSocket = new WinSocket;
    winSocket->initSocket(localIp, DiscoveryProtocol::replyPort);
    connect(winSocket, SIGNAL(sendRecvData(QByteArray, QString)), this,
            SLOT(parseSockDataSlot(QByteArray)), Qt::AutoConnection);

    sendSocket->close();
    sendSocket->open(QIODevice::ReadWrite);
    sendSocket->bind(QHostAddress(localIp), DiscoveryProtocol::requestPort,
                     QAbstractSocket::ShareAddress);
    sendRequest();

    QTimer::singleShot(2000, this, SLOT(timerOutSlot()));
    QTimer::singleShot(4000, this, SLOT(timerOutSlot()));
    QTimer::singleShot(6000, this, SLOT(timerOutSlot()));
    QTimer::singleShot(8000, this, SLOT(enableTimerOutSlot()));
}

void Widget::sendRequest()
{
    sendSocket->writeDatagram(buildRequest().toBase64(),
                              QHostAddress(QLatin1String(DiscoveryProtocol::multicastGroup())),
                              DiscoveryProtocol::requestPort);
}

void Widget::timerOutSlot()
{
    sendRequest();
}

void Widget::enableTimerOutSlot()
{
    ui->searchBtn->setEnabled(true);
}

void Widget::parseSockDataSlot(QByteArray ByteArray)
{
    processReply(ByteArray);
}
