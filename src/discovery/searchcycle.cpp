// SPDX-License-Identifier: MIT
#include "widget.h"
#include "ui_widget.h"

#include "discoveryprotocol.h"
#include "requestsocket.h"
#include "searchnotices.h"
#include "winsocket.h"

#include <QMessageBox>
#include <QTimer>

void Widget::on_searchBtn_clicked()
{
    // Without an address a request would leave by the default route, on
    // whatever network that is, carrying no host id.
    if (localIp.isEmpty()) {
        showError(QStringLiteral("There is no usable network interface to search on: no "
                                 "IPv4 address of this computer is up and able to multicast."));
        return;
    }

    searchStarting();
    on_clearBtn_clicked();
    ui->searchBtn->setEnabled(false);
    // Every request of a cycle carries its host id from its address.
    ui->networkInterfaceComboBox->setEnabled(false);
    if (noticeBox) {
        noticeBox->hide();
        noticeBox->setText(QString());
    }

    // The old receiver must let go of port 8003 before the new one binds it.
    delete winSocket;
    winSocket = nullptr;
    winSocket = new WinSocket(receiverLimits);
    winSocket->initSocket(localIp, DiscoveryProtocol::replyPort);
    connect(winSocket, SIGNAL(sendRecvData(QByteArray, QString)), this,
            SLOT(parseSockDataSlot(QByteArray, QString)), Qt::AutoConnection);

    // An unbound socket sends nothing, so no request of this cycle leaves
    // from another address or port.
    QString error;
    if (!RequestSocket::rebind(sendSocket, localIp, &error))
        showError(error);
    sendRequest();

    QTimer::singleShot(2000, this, SLOT(timerOutSlot()));
    QTimer::singleShot(4000, this, SLOT(timerOutSlot()));
    QTimer::singleShot(6000, this, SLOT(timerOutSlot()));
    QTimer::singleShot(8000, this, SLOT(enableTimerOutSlot()));
}

void Widget::sendRequest()
{
    if (RequestSocket::send(sendSocket, buildRequest().toBase64()))
        ++requestsSent;
}

void Widget::timerOutSlot()
{
    sendRequest();
}

void Widget::enableTimerOutSlot()
{
    ui->searchBtn->setEnabled(true);
    ui->networkInterfaceComboBox->setEnabled(true);
    if (!winSocket)
        return;
    const QString lost = SearchNotices::lostReplies(
        winSocket->counters(), winSocket->receiveBufferSize(), winSocket->limits().receiveBuffer);
    if (!lost.isEmpty())
        showNotice(lost);
    cycleEnded();
}

void Widget::parseSockDataSlot(QByteArray ByteArray, QString recvIp)
{
    processReply(ByteArray, recvIp);
}
