// SPDX-License-Identifier: MIT
#ifndef WIDGET_H
#define WIDGET_H

#include "core/list/devicelist.h"
#include "core/search/searchgroup.h"
#include "interfaceentries.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QWidget>

#include <memory>

class QMenu;
class DeviceFilterProxy;
class DeviceProblems;
class DeviceTableModel;
class ListComparison;
class NoticeBox;
class RepeatPanel;
class SiteSession;
class SurveyBar;
class WatchLog;

namespace HandoverReport {
struct Input;
}

namespace Ui {
class Widget;
}

// The main window: the interface choice, and the table that shows what the
// search (SearchGroup: one DiscoverySearch on the chosen address, or one on
// each for "All interfaces"; they hold the sockets and the list) finds.
// Members named as in the window's design (localIp, hostId, deviceList, the
// on_ handlers, the ...Slot slots) keep those names so the design reads onto
// the code; each one does the work its name says, over the core. The search
// the window shows is its one SearchGroup child: tools and tests set its
// bounds and its searches' length there (findChild<SearchGroup *>()).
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
    int attentionCount() const;
    bool isWarned(int row) const;
    QString problemToolTip(int row) const;
    QString reachCommand(int row) const;

    // A site's record (src/devices/siteview.cpp): opened from a site file or
    // a saved list, whose devices the comparison then runs against; saved
    // with each device's location and note and, where takeSearch, this
    // search as its expected devices; the report of what the table shows.
    // Each false with an "Error" box that says why.
    bool openSite(const QString &path);
    bool saveSite(const QString &path, bool takeSearch);
    void closeSite();
    bool writeReport(const QString &path, bool pdf);
    HandoverReport::Input reportInput() const;
    // The "Location and note" dialog for a row's device.
    void editPlace(int row);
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
    void updateCountLabel();
    void loadStyleSheet();
    // Finding a device and comparing with a saved list.
    void setUpSurvey();
    // After a device was listed in row: its marks, and the filter.
    void rowListed(int row);
    void listCleared();
    void cycleEnded();
    FoundDevice foundAt(int row) const;
    void updateShownCount();
    void repaintRows();
    // The devices that need attention (DeviceProblems): their marks drawn
    // anew, the bar's count and showing only them (src/devices/problemsview.cpp).
    void setUpProblems();
    void problemsListed(int row);
    void problemsReordered();
    void problemsCleared();
    void showAttentionOnly(bool only);
    void addProblemActions(QMenu *menu, int row);

    void setUpSite();
    void siteChanged();
    void addSiteActions(QMenu *menu, int row);
    // Compares with saved from now on, shown as name.
    void compareWithDevices(const QList<FoundDevice> &saved, const QString &name);
    // Repeat (src/discovery/searchrepeat.cpp): the watch drives the search
    // through startWatchCycle(), watchCycleEnded() and the devices that
    // answered the cycle; RepeatPanel shows its events.
    void setUpRepeat();
    void repeatToggledSlot(bool on);
    void repeatTimerSlot();
    void startWatchCycle();
    void watchCycleEnded();
    void resetWatch();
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

    // The notice box, which gathers what a search tells, and the error box.
    NoticeBox *notices = nullptr;
    // The line under the table: the filter, the comparison's and the site's
    // texts and buttons, the count of devices that need attention.
    SurveyBar *surveyBar = nullptr;
    // The comparison with a saved list: its marks, missing rows, line and actions.
    ListComparison *comparison = nullptr;
    // The open site: its record, the places typed, its firmware marks.
    SiteSession *siteSession = nullptr;
    // Which listed rows draw a warning, what is told of them, and the lines
    // a row's tooltips begin with.
    std::unique_ptr<DeviceProblems> problems;
    // Repeat's bar, progress and log, the watch they show and its marks.
    RepeatPanel *repeat = nullptr;
};

#endif // WIDGET_H
