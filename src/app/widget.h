// SPDX-License-Identifier: MIT
#ifndef WIDGET_H
#define WIDGET_H

#include "devicecomparison.h"
#include "devicelist.h"
#include "intaketally.h"
#include "interfaceselection.h"
#include "winsocket.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QMutex>
#include <QString>
#include <QTimer>
#include <QVector>
#include <QWidget>

class QAction;
class QMessageBox;
class QUdpSocket;
class IpLinkDelegate;
class SurveyBar;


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
    // One received datagram: decode, check, drop duplicates, classify, list;
    // sender is the address it came from, for telling what a search saw.
    void processReply(const QByteArray &datagram, const QString &sender = QString());
    // The formats Save offers; the devices' own JSON text comes first.
    enum SaveFormat { TextExport, Csv };
    // Writes the listed devices to path; shows an "Error" box on failure.
    bool saveDevices(const QString &path, SaveFormat format = TextExport);

    // For tests and benchmarks: a smaller list bound, and the receive
    // queue's bounds for the next searches.
    void setListLimit(int limit) { deviceList.setLimit(limit); }
    void setReceiverLimits(const ReceiverLimits &limits) { receiverLimits = limits; }

    // Read-only views for tools and tests.
    const QList<DEVICEINFO> &devices() const { return deviceList.records(); }
    int transmitterCount() const { return deviceList.count(DeviceClassifier::Transmitter); }
    int receiverCount() const { return deviceList.count(DeviceClassifier::Receiver); }
    int wallPlateCount() const { return deviceList.count(DeviceClassifier::WallPlateTransmitter); }
    QString localAddress() const { return localIp; }
    QString hostIdentifier() const { return hostId; }
    const WinSocket *receiver() const { return winSocket; }
    IntakeCounters intakeCounters() const { return deviceList.counters(); }
    // What the notice box tells (lost replies, a full list), each notice of
    // this search in turn; empty when there was none.
    QString noticeText() const;

    // The count label's text for the given counters.
    static QString countText(int tx, int rx, int wtx);

    // Compares the devices listed now, and every search from now on, with
    // the list saved at path. False, with an "Error" box that names the file
    // and its first bad line or object, when it holds no list this tool
    // saves; nothing changes then.
    bool compareWith(const QString &path);
    void stopComparing();
    bool isComparing() const { return !comparedList.isEmpty(); }

public slots:
    void hearSortChange(int index, Qt::SortOrder order);
    void parseSockDataSlot(QByteArray ByteArray, QString recvIp = QString());

#if QT_VERSION < QT_VERSION_CHECK(6, 0, 0)
private slots:
#else
private:
#endif
    // The interface box's choice. Qt 5 connects it by name to
    // currentIndexChanged(QString); Qt 6 lacks that signal, so there it is a
    // plain member that the constructor connects, and no by-name slot is left
    // for setupUi to warn about.
    void on_networkInterfaceComboBox_currentIndexChanged(const QString &arg1);

private slots:
    void on_searchBtn_clicked();
    void on_clearBtn_clicked();
    void timerOutSlot();
    void enableTimerOutSlot();
    void tableMenuRequestedSlot(const QPoint &pos);
    void on_saveBtn_clicked();
    void compareSlot();
    void findSlot();
    void filterChangedSlot(const QString &text);
    void updateComparisonSlot();

private:
    void fillInterfaceList();
    // Starts on the interface searched on last time, where it is still there.
    void selectRememberedInterface();
    void rememberInterface();
    // A search begins: where it runs is remembered, what it hears is counted afresh.
    void searchStarting();
    // After a search that listed nothing: what it heard, and the likely cause.
    void explainEmptySearch();
    void fillRow(int row, const DEVICEINFO &device);
    void updateCountLabel();
    void sendRequest();
    void loadStyleSheet();
    void showNotice(const QString &text);
    void showError(const QString &text);
    // Finding a device and comparing with a saved list.
    void setUpSurvey();
    // After a device was listed in row: its marks, and the filter.
    void rowListed(int row);
    void listCleared();
    void cycleEnded();
    FoundDevice foundAt(int row) const;
    void markRow(int row, const DeviceComparison::Entry &entry);
    void showMissingRows();
    void removeMissingRows();
    void refilter(bool onlyShown);
    void indexForFilter();
    void updateShownCount();
    void repaintRows();

    Ui::Widget *ui;
    // The interface box's entries by their text.
    QMap<QString, InterfaceSelection::Entry> interfaceMap;
    QString localIp;
    QUdpSocket *sendSocket = nullptr;
    qint32 requestSeq = 0;
    QString hostId;
    // The listed devices with their model counts.
    DeviceList deviceList;
    QMutex deviceListMutex;
    WinSocket *winSocket = nullptr;
    IpLinkDelegate *ipLinkDelegate = nullptr;

    ReceiverLimits receiverLimits;
    // What this search sent and heard.
    int requestsSent = 0;
    IntakeTally searchTally;
    // Where the search runs: the box may change meanwhile.
    InterfaceSelection::Entry searchEntry;
    // Non-modal, so that intake goes on while the operator reads it.
    QMessageBox *noticeBox = nullptr;

    SurveyBar *surveyBar = nullptr;
    QAction *compareAction = nullptr;
    QAction *stopComparingAction = nullptr;
    // The saved list's file name and the comparison with it; empty when
    // not comparing.
    QString comparedList;
    DeviceComparison comparison;
    // Whether the comparison's counts stand for a whole search; a search
    // that runs tells them when it ends.
    bool comparisonSettled = false;
    // The saved devices shown, greyed, after the listed ones.
    QList<FoundDevice> missingRows;
    QTimer comparisonTimer;
    QString filterText;
    // DeviceFilter::haystack() of each listed device, in list order, while
    // the filter field is open.
    QVector<QString> filterIndex;
    // Listed rows the filter shows.
    int shownRows = 0;
};

#endif // WIDGET_H
