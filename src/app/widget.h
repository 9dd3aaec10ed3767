// SPDX-License-Identifier: MIT
#ifndef WIDGET_H
#define WIDGET_H

#include "deviceinfo.h"
#include "winsocket.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QMutex>
#include <QNetworkInterface>
#include <QSet>
#include <QString>
#include <QWidget>

class QMessageBox;
class QUdpSocket;
class IpLinkDelegate;

// What became of the replies handed to the intake since the list was last
// emptied, beyond those listed.
struct IntakeCounters
{
    // Not an answer to our request: not decodable, foreign, refused.
    quint64 refused = 0;
    // A device already listed.
    quint64 duplicates = 0;
    // A new device that was not listed because the list was full.
    quint64 unlisted = 0;
};

namespace Ui {
class Widget;
}

// The main window: owns the interface choice, the search cycle's sockets,
// the device list and the table that shows it.
class Widget : public QWidget
{
    Q_OBJECT

public:
    explicit Widget(QWidget *parent = nullptr);
    ~Widget() override;

    // Request text for the next request; raises the sequence number.
    QByteArray buildRequest();
    // True when doc answers our request; record then holds the device.
    bool parseReply(const QJsonDocument &doc, DEVICEINFO &record) const;
    // One received datagram: decode, check, drop duplicates, classify, list.
    void processReply(const QByteArray &datagram);
    // Writes the export of the listed devices; shows an "Error" box on failure.
    bool saveDevices(const QString &path);

    // The most devices one list holds: enough for any real site, and a
    // bound on what forged replies can make the window keep.
    static constexpr int maxListedDevices = 50000;

    // For tests and benchmarks: a smaller list bound, and the receive
    // queue's bounds for the next searches.
    void setListLimit(int limit) { listLimit = limit; }
    void setReceiverLimits(const ReceiverLimits &limits) { receiverLimits = limits; }

    // Read-only views for tools and tests.
    const QList<DEVICEINFO> &devices() const { return deviceList; }
    int transmitterCount() const { return txCount; }
    int receiverCount() const { return rxCount; }
    int wallPlateCount() const { return wtxCount; }
    QString localAddress() const { return localIp; }
    QString hostIdentifier() const { return hostId; }
    const WinSocket *receiver() const { return winSocket; }
    IntakeCounters intakeCounters() const { return intake; }
    // What the notice box tells (lost replies, a full list), each notice of
    // this search in turn; empty when there was none.
    QString noticeText() const;

    // The count label's text for the given counters.
    static QString countText(int tx, int rx, int wtx);

public slots:
    void hearSortChange(int index, Qt::SortOrder order);
    void parseSockDataSlot(QByteArray ByteArray);

private slots:
    void on_networkInterfaceComboBox_currentIndexChanged(const QString &arg1);
    void on_searchBtn_clicked();
    void on_clearBtn_clicked();
    void timerOutSlot();
    void enableTimerOutSlot();
    void on_saveBtn_clicked();

private:
    void fillInterfaceList();
    void fillRow(int row, const DEVICEINFO &device);
    void updateCountLabel();
    void sendRequest();
    void loadStyleSheet();
    void showNotice(const QString &text);
    void showError(const QString &text);

    Ui::Widget *ui;
    QMap<QString, QNetworkInterface> interfaceMap;
    QNetworkInterface currentInterface;
    QString localIp;
    QUdpSocket *sendSocket = nullptr;
    qint32 requestSeq = 0;
    QString hostId;
    qint32 txCount = 0;
    qint32 rxCount = 0;
    qint32 wtxCount = 0;
    QList<DEVICEINFO> deviceList;
    QMutex deviceListMutex;
    WinSocket *winSocket = nullptr;

    // Identities of the listed devices, so a repeated reply is found without
    // walking the whole list.
    QSet<DeviceIdentity> listedDevices;
    IpLinkDelegate *ipLinkDelegate = nullptr;

    int listLimit = maxListedDevices;
    ReceiverLimits receiverLimits;
    IntakeCounters intake;
    // Non-modal, so that intake goes on while the operator reads it.
    QMessageBox *noticeBox = nullptr;
};

#endif // WIDGET_H
