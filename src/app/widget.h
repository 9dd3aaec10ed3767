// SPDX-License-Identifier: MIT
#ifndef WIDGET_H
#define WIDGET_H

#include "core/list/devicelist.h"
#include "core/output/subnetfix.h"
#include "core/list/devicetracker.h"
#include "core/list/warningindex.h"
#include "core/search/searchgroup.h"
#include "core/net/interfaceselection.h"
#include "interfaceentries.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QTimer>
#include <QVector>
#include <QWidget>

#include <memory>

class QAction;
class QMenu;
class QMessageBox;
class DeviceFilterProxy;
class ListComparison;
class DeviceWatch;
class DeviceTableModel;
class IpLinkDelegate;
class SurveyBar;
class RepeatBar;
class EventLogPane;
class WatchLog;

namespace Ui {
class Widget;
}

// The main window: the interface choice, and the table that shows what the
// search (SearchGroup: one DiscoverySearch on the chosen address, or one on
// each for "All interfaces"; they hold the sockets and the list) finds.
// Members named as in the window's design (localIp, hostId, deviceList, the
// on_ handlers, the ...Slot slots) keep those names so the design reads onto
// the code; each one does the work its name says, over the core.
class Widget : public QWidget
{
    Q_OBJECT

public:
    explicit Widget(QWidget *parent = nullptr);
    ~Widget() override;

    // Request text for the next request; raises the sequence number.
    QByteArray buildRequest();
    // One datagram, handed to the search as if received: decoded, checked,
    // listed unless a duplicate; sender is the address it came from, card
    // the index of the searched address that received it (0 with one).
    void processReply(const QByteArray &datagram, const QString &sender = QString(), int card = 0);
    // The formats Save offers; the devices' own JSON text comes first.
    enum SaveFormat { TextExport, Csv };
    // Writes the listed devices to path; shows an "Error" box on failure.
    bool saveDevices(const QString &path, SaveFormat format = TextExport);

    // For tests and benchmarks: a smaller list bound, and the receive
    // queue's bounds for the next searches.
    void setListLimit(int limit) { search->setListLimit(limit); }
    void setReceiverLimits(const ReceiverLimits &limits) { search->setReceiverLimits(limits); }

    // Read-only views for tools and tests.
    const QList<DEVICEINFO> &devices() const { return deviceList.records(); }
    int transmitterCount() const { return deviceList.count(DeviceClassifier::Transmitter); }
    int receiverCount() const { return deviceList.count(DeviceClassifier::Receiver); }
    int wallPlateCount() const { return deviceList.count(DeviceClassifier::WallPlateTransmitter); }
    QString localAddress() const { return localIp; }
    QString hostIdentifier() const { return hostId; }
    const ReplyReceiver *receiver() const { return search->receiver(); }
    IntakeCounters intakeCounters() const { return deviceList.counters(); }
    // The listed devices, each with the address it answered on, in row order.
    QList<FoundDevice> listedDevices() const { return search->listed(); }
    // The interface box's last entry, which searches every usable address.
    static QString allInterfacesText();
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
    bool isComparing() const;

    // The devices that a warning concerns: how many, and for a listed row
    // its tooltip (rich text, every outside text escaped; empty for a row
    // without warnings) and the command that adds an address of its subnet
    // to this computer (empty unless it lies outside the interface's).
    int attentionCount() const { return warningIndex.concerned(); }
    bool isWarned(int row) const;
    QString problemToolTip(int row) const;
    QString reachCommand(int row) const;

    // For tests and benchmarks: how long each search runs, from the next on.
    void setCycleMs(int ms) { cycleMs = ms; }
    // Whether Repeat is on, and the searches its watch has ended since it
    // started or was cleared.
    bool isRepeating() const;
    int watchSearches() const;
    const WatchLog &watchLog() const;

public slots:
    void hearSortChange(int index, Qt::SortOrder order);
    // Each datagram the search's receivers take: handed to processReply().
    void parseSockDataSlot(const QByteArray &ByteArray, const QString &recvIp = QString(),
                           int card = 0);

private:
    // The form's handlers keep their on_<object>_<signal> names but are plain
    // members that the constructor connects, checked by the compiler on both
    // Qts (Qt 6's box has no currentIndexChanged(QString) to connect by name).
    void on_networkInterfaceComboBox_currentIndexChanged(const QString &arg1);
    void on_searchBtn_clicked();
    void on_clearBtn_clicked();
    void on_saveBtn_clicked();

private slots:
    // The search's cycle has ended: Search is given back.
    void enableTimerOutSlot();
    // The search listed a device at row: the table shows it.
    void deviceListedSlot(int row);
    void tableMenuRequestedSlot(const QPoint &pos);
    void compareSlot();
    void findSlot();
    void filterChangedSlot(const QString &text);

private:
    void fillInterfaceList();
    // Starts on the interface searched on last time, where it is still there.
    void selectRememberedInterface();
    void rememberInterface();
    // After a search that listed nothing: what it heard, and the likely cause.
    void explainEmptySearch();
    // Whether the devices listed came from several addresses, which their
    // rows then name (tooltip, copy, CSV).
    bool listsInterfaces() const { return search->listsSeveral(); }
    // The rich text a listed row's tooltips begin with: the address it
    // answered on when several were searched, then its warnings; empty for
    // neither.
    QString rowToolTip(int row) const;
    void updateCountLabel();
    void loadStyleSheet();
    // The window's boxes: plain text through PlainText, whatever they quote.
    void showNotice(const QString &text);
    void showError(const QString &text);
    // Finding a device and comparing with a saved list.
    void setUpSurvey();
    // After a device was listed in row: its marks, and the filter.
    void rowListed(int row);
    void listCleared();
    void cycleEnded();
    FoundDevice foundAt(int row) const;
    void updateShownCount();
    void repaintRows();
    // The devices that need attention: marks, tooltips, the bar's count and
    // showing only them (src/devices/deviceproblems.cpp).
    void setUpProblems();
    void problemsListed(int row);
    void problemsReordered();
    void problemsCleared();
    void showAttentionOnly(bool only);
    void addProblemActions(QMenu *menu, int row);
    // problemToolTip() without its <qt> frame, to stand among other lines.
    QString problemLines(int row) const;
    // The interface box's entry of a local address; an empty one if none.
    InterfaceSelection::Entry entryOf(const QString &address) const;
    QString attentionSummary() const;
    SubnetFix::Suggestion reachSuggestion(const DEVICEINFO &device) const;

    // Repeat (src/discovery/searchrepeat.cpp): the watch drives the search
    // through startWatchCycle(), watchCycleEnded() and the devices that
    // answered the cycle; the table shows its events (src/devices/watchview.cpp).
    void setUpRepeat();
    void repeatToggledSlot(bool on);
    void repeatTimerSlot();
    void startWatchCycle();
    void watchCycleEnded();
    void resetWatch();
    void showWatchEvents(const QList<DeviceTracker::Event> &events, qint64 atMs, bool firstSearch);
    void updateWatchStatus();

    Ui::Widget *ui;
    // The interface box's entries by their text and by their address.
    InterfaceEntries interfaceMap;
    // The chosen entry's; empty for "All interfaces", where each search has its own.
    QString localIp;
    QString hostId;
    // The sockets, the request schedules, the receivers and the list; a
    // child of the window, deleted first by its destructor.
    SearchGroup *search;
    // The listed devices with their model counts: the search's list, which
    // the table shows row for row.
    DeviceList &deviceList;
    // The table's rows, read from deviceList; the comparison's missing rows
    // follow the listed ones.
    DeviceTableModel *tableModel = nullptr;
    // The rows the view shows: those the filter and "attention only" let through.
    DeviceFilterProxy *shownRows = nullptr;
    IpLinkDelegate *ipLinkDelegate = nullptr;

    // Non-modal, so that intake goes on while the operator reads it.
    QMessageBox *noticeBox = nullptr;

    SurveyBar *surveyBar = nullptr;
    QAction *compareAction = nullptr;
    QAction *stopComparingAction = nullptr;
    // The comparison with a saved list: its marks, missing rows and line.
    ListComparison *comparison = nullptr;
    // Which listed rows draw a warning, in list order.
    WarningIndex warningIndex;

    int cycleMs = DiscoverySearch::cycleMs;
    RepeatBar *repeatBar = nullptr;
    EventLogPane *eventLogPane = nullptr;
    // What Repeat's searches saw, and when the next is due.
    DeviceWatch *watch = nullptr;
};

#endif // WIDGET_H
