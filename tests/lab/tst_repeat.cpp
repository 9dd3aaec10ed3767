// SPDX-License-Identifier: MIT
#include "application.h"
#include "eventlogpane.h"
#include "core/output/watchlog.h"
#include "core/platform/repeatmemory.h"
#include "core/platform/settingsstore.h"
#include "lab/fleetprocess.h"
#include "lab/labtest.h"
#include "modalcatcher.h"
#include "lab/netnslab.h"
#include "replyfactory.h"
#include "devicetablemodel.h"
#include "elidedlabel.h"
#include "tablecells.h"
#include "warningicon.h"
#include "widget.h"
#include "core/search/searchgroup.h"

#include <QCheckBox>
#include <QDateTime>
#include <QFile>
#include <QFont>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>
#include <QToolButton>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>

#include <memory>

using ReplyFactory::datagram;
using ReplyFactory::with;

namespace {

// Device n of the tests' site: "A" is device 1, "B" device 2 and so on.
QJsonObject site(int n)
{
    return ReplyFactory::device(n, QStringLiteral("AA:BB:00:00:00:%1").arg(n, 2, 10, QChar('0')),
                                QStringLiteral("10.77.0.%1").arg(100 + n));
}

// The log as "kind id[ changes]", the id from the device's MAC.
QStringList told(const WatchLog &log)
{
    QStringList lines;
    for (int i = 0; i < log.size(); ++i) {
        const WatchLog::Entry &entry = log.at(i);
        QString line = DeviceChange::name(entry.kind) + ' '
            + QString::number(entry.mac.right(2).toInt());
        if (!entry.changes.isEmpty())
            line += ' ' + WatchLog::changesText(entry);
        lines << line;
    }
    return lines;
}

} // namespace

// Repeat in the real window, in a lab of its own: the watch's searches
// driven one by one (Search while repeating is the next search, now), with
// datagrams handed in as the receiver would hand them, then against the
// fleet through real sockets.
class TestRepeat : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void aWatchKeepsRowsInPlace_data();
    void aWatchKeepsRowsInPlace();
    void searchClearAndOffWhileRepeating();
    void theLogIsSavedAsTextAndCsv();
    void settingsAreRememberedWithinBounds_data();
    void settingsAreRememberedWithinBounds();
    void theFleetLeavesComesBackAndChanges();
    void progressTellsTheSearchAndTheNext();
    void theLogTakesRoomOnlyWithEvents();

private:
    QTableView *table() const { return TableCells::table(m_widget.get()); }
    QCheckBox *repeatCheck() const { return m_widget->findChild<QCheckBox *>("repeatCheck"); }
    QPushButton *button(const char *name) const
    {
        return m_widget->findChild<QPushButton *>(QLatin1String(name));
    }
    // Turns Repeat on, lists the devices in its first search and waits for its end.
    bool startWatch(const QList<int> &devices, int goneAfter);
    // One more search of the watch, now: these devices answer it.
    bool watchSearch(const QList<QJsonObject> &answers);
    void answer(const QJsonObject &device)
    {
        m_widget->processReply(datagram(m_widget->hostIdentifier(), device), "10.77.0.2");
    }
    // The table's rows as "id:mark" in row order, mark being gone, new or the
    // changed columns' "Was:" tooltips; a plain row is its id alone.
    QStringList rows() const;

    std::unique_ptr<NetnsLab> m_lab;
    std::unique_ptr<ModalCatcher> m_catcher;
    std::unique_ptr<Widget> m_widget;
    QTemporaryDir m_dir;
};

void TestRepeat::initTestCase()
{
    setUpApplication();
    ENTER_LAB(m_lab);
}

void TestRepeat::init()
{
    RepeatMemory::remember(RepeatMemory::Settings());
    m_catcher.reset(new ModalCatcher);
    m_widget.reset(new Widget);
    QVERIFY(selectLabAddress(*m_widget));
    // Searches of a moment: each step of a test is one search.
    m_widget->findChild<SearchGroup *>()->setCycleMs(300);
    m_widget->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_widget.get()));
}

void TestRepeat::cleanup()
{
    m_widget.reset();
    m_catcher.reset();
}

void TestRepeat::cleanupTestCase() { m_lab.reset(); }

bool TestRepeat::startWatch(const QList<int> &devices, int goneAfter)
{
    m_widget->findChild<QSpinBox *>("goneAfterBox")->setValue(goneAfter);
    repeatCheck()->setChecked(true);
    if (!m_widget->isRepeating())
        return false;
    for (int n : devices)
        answer(site(n));
    return QTest::qWaitFor([this] { return m_widget->watchSearches() == 1; }, 5000);
}

bool TestRepeat::watchSearch(const QList<QJsonObject> &answers)
{
    const int before = m_widget->watchSearches();
    if (!button("searchBtn")->isEnabled())
        return false;
    button("searchBtn")->click();
    for (const QJsonObject &device : answers)
        answer(device);
    return QTest::qWaitFor([&] { return m_widget->watchSearches() == before + 1; }, 5000);
}

namespace {

// WCAG's contrast ratio of two colours.
double contrast(const QColor &a, const QColor &b)
{
    const auto luminance = [](const QColor &c) {
        const auto channel = [](double v) {
            return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF())
            + 0.0722 * channel(c.blueF());
    };
    const double la = luminance(a);
    const double lb = luminance(b);
    return (qMax(la, lb) + 0.05) / (qMin(la, lb) + 0.05);
}

} // namespace

QStringList TestRepeat::rows() const
{
    QStringList shown;
    for (int row = 0; row < TableCells::rows(table()); ++row) {
        QString line = TableCells::text(table(), row, 0);
        QStringList marks;
        for (int column = 0; column < table()->model()->columnCount(); ++column) {
            // The cell's own mark, which its tooltip shows after any warnings.
            const QString tip =
                TableCells::data(table(), row, column, DeviceTableModel::MarkToolTipRole).toString();
            if (!TableCells::data(table(), row, column, Qt::ToolTipRole).toString().contains(tip))
                marks << "hidden " + tip;
            const bool struck =
                TableCells::data(table(), row, column, Qt::FontRole).value<QFont>().strikeOut();
            // Gone by more than the grey and the line through it: a mark in
            // the first cell, readable grey, and words for a screen reader.
            const QString words =
                TableCells::data(table(), row, column, Qt::AccessibleDescriptionRole).toString();
            const bool goneMarked =
                TableCells::data(table(), row, 0, Qt::DecorationRole).value<QIcon>().cacheKey()
                == WarningIcon::goneIcon().cacheKey();
            const QColor grey =
                TableCells::data(table(), row, column, Qt::ForegroundRole).value<QColor>();
            const double readable = contrast(grey,
                                             table()->viewport()->palette().color(QPalette::Base));
            if (tip.startsWith("Gone:") && struck && goneMarked && readable >= 4.5
                && words.contains("gone since "))
                marks << "gone";
            else if (tip.startsWith("New:") && words.contains("New: "))
                marks << "new";
            else if (tip.contains("Was: "))
                marks << QString::number(column) + " was "
                        + tip.section("Was: ", 1).section('<', 0, 0);
            else if (!tip.isEmpty() || struck)
                marks << "odd " + tip;
        }
        marks.removeDuplicates();
        if (!marks.isEmpty())
            line += ':' + marks.join(',');
        shown << line;
    }
    return shown;
}

void TestRepeat::aWatchKeepsRowsInPlace_data()
{
    // The watch's first search lists devices 1 to 3, with gone after 2;
    // each later search is answered by the devices given ("2*name" is
    // device 2 with a new name, "2*ip" with a new address).
    QTest::addColumn<QStringList>("searches");
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QStringList>("log");
    QTest::newRow("quiet") << QStringList { "1 2 3", "3 2 1" } << QStringList { "1", "2", "3" }
                           << QStringList {};
    QTest::newRow("one miss is not gone")
        << QStringList { "1 3" } << QStringList { "1", "2", "3" } << QStringList {};
    QTest::newRow("gone after two, kept in its place")
        << QStringList { "1 3", "1 3" } << QStringList { "1", "2:gone", "3" }
        << QStringList { "gone 2" };
    QTest::newRow("back is shown plain again")
        << QStringList { "1 3", "1 3", "1 2 3" } << QStringList { "1", "2", "3" }
        << QStringList { "gone 2", "back 2" };
    QTest::newRow("a new device is marked, at the end")
        << QStringList { "4 1 2 3" } << QStringList { "1", "2", "3", "4:new" }
        << QStringList { "new 4" };
    QTest::newRow("a changed name stays in its row")
        << QStringList { "1 2*name 3" } << QStringList { "1", "2:2 was dev-2", "3" }
        << QStringList { "changed 2 name: dev-2 -> renamed" };
    QTest::newRow("changed twice: the last change shown")
        << QStringList { "1 2*name 3", "1 2*ip 3" }
        << QStringList { "1", "2:2 was renamed,4 was 10.77.0.102", "3" }
        << QStringList { "changed 2 name: dev-2 -> renamed",
                         "changed 2 name: renamed -> dev-2; ip: 10.77.0.102 -> 10.77.0.99" };
    QTest::newRow("back changed") << QStringList { "1 3", "1 3", "1 2*ip 3" }
                                  << QStringList { "1", "2:4 was 10.77.0.102", "3" }
                                  << QStringList { "gone 2",
                                                   "back 2 ip: 10.77.0.102 -> 10.77.0.99" };
    QTest::newRow("all gone, then all back")
        << QStringList { "", "", "3 2 1" } << QStringList { "1", "2", "3" }
        << QStringList { "gone 1", "gone 2", "gone 3", "back 3", "back 2", "back 1" };
}

void TestRepeat::aWatchKeepsRowsInPlace()
{
    QFETCH(QStringList, searches);
    QFETCH(QStringList, rows);
    QFETCH(QStringList, log);
    QVERIFY(startWatch({ 1, 2, 3 }, 2));
    // The first search is what is there: nothing is marked or logged.
    QCOMPARE(this->rows(), QStringList({ "1", "2", "3" }));
    for (const QString &search : searches) {
        QList<QJsonObject> answers;
        for (const QString &device : search.split(' ', Qt::SkipEmptyParts)) {
            QJsonObject object = site(device.section('*', 0, 0).toInt());
            if (device.endsWith("*name"))
                object = with(object, "alias", "renamed");
            else if (device.endsWith("*ip"))
                object = with(object, "devaddr", "10.77.0.99");
            answers << object;
        }
        QVERIFY(watchSearch(answers));
    }
    QCOMPARE(this->rows(), rows);
    QCOMPARE(told(m_widget->watchLog()), log);
    // Row for record: what Save and the count see is what the table shows.
    QCOMPARE(m_widget->devices().size(), rows.size());
    for (int row = 0; row < rows.size(); ++row)
        QCOMPARE(QString::number(m_widget->devices().at(row).id),
                 TableCells::text(table(), row, 0));
    QCOMPARE(m_widget->transmitterCount(), rows.size());
    // A gone device's address is no link; a present one's is.
    for (int row = 0; row < rows.size(); ++row)
        QCOMPARE(TableCells::data(table(), row, 4, Qt::UserRole + 1).isValid(),
                 !rows.at(row).endsWith(":gone"));
}

void TestRepeat::searchClearAndOffWhileRepeating()
{
    QVERIFY(startWatch({ 1, 2 }, 1));
    // Search while repeating: the next search now, the list kept.
    QVERIFY(watchSearch({ site(1) }));
    QCOMPARE(rows(), QStringList({ "1", "2:gone" }));
    QVERIFY(!m_widget->findChild<QComboBox *>("networkInterfaceComboBox")->isEnabled());

    // Clear: table and watch start over; the next search lists what is
    // there again, unmarked, and the log keeps what it told.
    button("clearBtn")->click();
    QCOMPARE(TableCells::rows(table()), 0);
    QCOMPARE(m_widget->watchSearches(), 0);
    QVERIFY(watchSearch({ site(2), site(3) }));
    QCOMPARE(rows(), QStringList({ "2", "3" }));
    QVERIFY(watchSearch({ site(2), site(3), site(4) }));
    QCOMPARE(rows(), QStringList({ "2", "3", "4:new" }));
    QCOMPARE(told(m_widget->watchLog()), QStringList({ "gone 2", "new 4" }));

    // Off: the rows stay as they are, the interface can be chosen again,
    // and Search is a search as ever, the list emptied first.
    repeatCheck()->setChecked(false);
    QVERIFY(!m_widget->isRepeating());
    QVERIFY(m_widget->findChild<QComboBox *>("networkInterfaceComboBox")->isEnabled());
    QCOMPARE(rows(), QStringList({ "2", "3", "4:new" }));
    QVERIFY(m_widget->findChild<QLabel *>("eventLogStatus")->text().startsWith("Repeat stopped"));
    button("searchBtn")->click();
    QCOMPARE(TableCells::rows(table()), 0);
    answer(site(5));
    QTRY_VERIFY(button("searchBtn")->isEnabled());
    QCOMPARE(rows(), QStringList({ "5" }));
    QCOMPARE(m_widget->watchLog().size(), 2);

    // Off during a search: it ends as a search does, and tells the watch nothing.
    QVERIFY(startWatch({ 5 }, 1));
    button("searchBtn")->click();
    repeatCheck()->setChecked(false);
    QTRY_VERIFY(button("searchBtn")->isEnabled());
    QCOMPARE(rows(), QStringList({ "5" }));
    QCOMPARE(m_widget->watchLog().size(), 2);
}

void TestRepeat::theLogIsSavedAsTextAndCsv()
{
    QVERIFY(startWatch({ 1, 2 }, 1));
    const QJsonObject hostile = with(site(3), "alias", "=cmd|' /C calc'!A0");
    QVERIFY(watchSearch({ site(1), hostile }));
    QCOMPARE(told(m_widget->watchLog()), QStringList({ "new 3", "gone 2" }));
    auto *pane = m_widget->findChild<EventLogPane *>("eventLogPane");
    QVERIFY(pane && pane->isVisible());
    QVERIFY(m_widget->findChild<QPushButton *>("saveLogBtn")->isEnabled());

    // The core's forms, written whole by its writer.
    const QString text = m_dir.filePath("events.txt");
    const QString csv = m_dir.filePath("events.csv");
    QVERIFY(pane->saveLog(text, false));
    QVERIFY(pane->saveLog(csv, true));
    QFile textFile(text);
    QVERIFY(textFile.open(QIODevice::ReadOnly | QIODevice::Text));
    QCOMPARE(textFile.readAll(), m_widget->watchLog().text());
    QFile csvFile(csv);
    QVERIFY(csvFile.open(QIODevice::ReadOnly));
    const QByteArray csvBytes = csvFile.readAll();
    QCOMPARE(csvBytes, m_widget->watchLog().csv());
    // A name that a spreadsheet would run is text there.
    QVERIFY2(csvBytes.contains(",'=cmd|' /C calc'!A0,"), csvBytes.constData());

    // A file that cannot be written: the box says which and why.
    QVERIFY(!pane->saveLog(m_dir.filePath("no/such/folder/events.csv"), true));
    QCOMPARE(m_catcher->seen.size(), 1);
    QVERIFY2(m_catcher->seen.constFirst().startsWith("Error: Cannot save the event log to "),
             qPrintable(m_catcher->seen.constFirst()));
    QVERIFY(m_catcher->seen.constFirst().contains("no/such/folder/events.csv"));

    // In the pane, a device's text is shown, never obeyed: controls escaped,
    // markup as text, and escaped again for the rich-text tooltip.
    QVERIFY(watchSearch({ site(1), hostile, with(site(4), "alias", "\x1b[2J<b>x</b>") }));
    auto *view = m_widget->findChild<QTableView *>("eventLogView");
    const QModelIndex device = view->model()->index(view->model()->rowCount() - 1, 2);
    QVERIFY2(device.data().toString().endsWith("\\x1b[2J<b>x</b>"),
             qPrintable(device.data().toString()));
    QVERIFY2(
        device.data(Qt::ToolTipRole).toString().endsWith("\\x1b[2J&lt;b&gt;x&lt;/b&gt;</p></qt>"),
        qPrintable(device.data(Qt::ToolTipRole).toString()));

    // Clear log empties the pane; the watch goes on.
    m_widget->findChild<QPushButton *>("clearLogBtn")->click();
    QCOMPARE(m_widget->watchLog().size(), 0);
    QVERIFY(!m_widget->findChild<QPushButton *>("saveLogBtn")->isEnabled());
    QVERIFY(watchSearch({ site(1), site(2), hostile }));
    QCOMPARE(told(m_widget->watchLog()), QStringList({ "back 2", "gone 4" }));
}

void TestRepeat::settingsAreRememberedWithinBounds_data()
{
    QTest::addColumn<QVariant>("seconds");
    QTest::addColumn<QVariant>("goneAfter");
    QTest::addColumn<int>("shownSeconds");
    QTest::addColumn<int>("shownGoneAfter");
    QTest::newRow("as set") << QVariant(60) << QVariant(5) << 60 << 5;
    QTest::newRow("none kept: the defaults") << QVariant() << QVariant() << 15 << 3;
    QTest::newRow("too small") << QVariant(1) << QVariant(0) << RepeatMemory::minSeconds << 1;
    QTest::newRow("too large") << QVariant(1 << 30) << QVariant(100000) << 3600
                               << RepeatMemory::maxGoneAfter;
    QTest::newRow("not numbers") << QVariant("soon") << QVariant("x") << 15 << 3;
}

void TestRepeat::settingsAreRememberedWithinBounds()
{
    QFETCH(QVariant, seconds);
    QFETCH(QVariant, goneAfter);
    QFETCH(int, shownSeconds);
    QFETCH(int, shownGoneAfter);
    {
        const auto stored = SettingsStore::open();
        stored->remove("repeat");
        if (seconds.isValid())
            stored->setValue("repeat/seconds", seconds);
        if (goneAfter.isValid())
            stored->setValue("repeat/goneAfter", goneAfter);
    }
    Widget widget;
    QCOMPARE(widget.findChild<QSpinBox *>("repeatSecondsBox")->value(), shownSeconds);
    QCOMPARE(widget.findChild<QSpinBox *>("goneAfterBox")->value(), shownGoneAfter);
    // Off at every start, whatever was kept.
    QVERIFY(!widget.isRepeating());
    QVERIFY(!widget.findChild<QCheckBox *>("repeatCheck")->isChecked());
    // What the operator sets is kept for the next start.
    widget.findChild<QSpinBox *>("repeatSecondsBox")->setValue(42);
    QCOMPARE(RepeatMemory::recalled().seconds, 42);
    QCOMPARE(RepeatMemory::recalled().goneAfter, shownGoneAfter);
}

void TestRepeat::theFleetLeavesComesBackAndChanges()
{
    // Through real sockets: a fleet of 5, then the same site as a later
    // visit finds it (its first device gone, the next on newer firmware),
    // then as it was again.
    m_widget->findChild<SearchGroup *>()->setCycleMs(1500);
    const qint64 startedMs = QDateTime::currentMSecsSinceEpoch();
    QString error;
    auto fleet = std::make_unique<FleetProcess>(*m_lab);
    QVERIFY2(fleet->start({ "--count", "5", "--seed", "3" }, &error), qPrintable(error));
    m_widget->findChild<QSpinBox *>("goneAfterBox")->setValue(1);
    repeatCheck()->setChecked(true);
    QTRY_COMPARE_WITH_TIMEOUT(m_widget->watchSearches(), 1, 5000);
    const QStringList first = rows();
    QCOMPARE(first.size(), 5);

    const QList<QStringList> visits { { "--change", "remove=1,firmware=1" }, {} };
    for (const QStringList &visit : visits) {
        fleet.reset(new FleetProcess(*m_lab));
        QVERIFY2(fleet->start(QStringList { "--count", "5", "--seed", "3" } + visit, &error),
                 qPrintable(error));
        const int searches = m_widget->watchSearches();
        QTRY_VERIFY_WITH_TIMEOUT(button("searchBtn")->isEnabled(), 5000);
        button("searchBtn")->click();
        QTRY_COMPARE_WITH_TIMEOUT(m_widget->watchSearches(), searches + 1, 5000);
        if (!visit.isEmpty())
            QCOMPARE(rows().filter(":gone").size(), 1);
    }
    const qint64 endedMs = QDateTime::currentMSecsSinceEpoch();

    // Five rows, each in its place; the one that was upgraded and back
    // shows the firmware it had meanwhile, the one back is plain.
    const QStringList now = rows();
    QCOMPARE(now.size(), 5);
    int changedRows = 0;
    for (int row = 0; row < 5; ++row) {
        QCOMPARE(now.at(row).section(':', 0, 0), first.at(row));
        changedRows += now.at(row).contains(":7 was ") ? 1 : 0;
    }
    QCOMPARE(changedRows, 1);

    // The log: each event with its time, within the test's and in order.
    const WatchLog &log = m_widget->watchLog();
    QStringList kinds;
    for (int i = 0; i < log.size(); ++i) {
        kinds << DeviceChange::name(log.at(i).kind);
        QVERIFY(log.at(i).msSinceEpoch >= startedMs && log.at(i).msSinceEpoch <= endedMs);
        QVERIFY(i == 0 || log.at(i).msSinceEpoch >= log.at(i - 1).msSinceEpoch);
    }
    QCOMPARE(kinds.size(), 4);
    QCOMPARE(kinds.mid(0, 2), QStringList({ "changed", "gone" }));
    QCOMPARE(QSet<QString>(kinds.cbegin() + 2, kinds.cend()), QSet<QString>({ "back", "changed" }));
    QVERIFY(log.at(0).msSinceEpoch < log.at(2).msSinceEpoch);
    const int back = kinds.lastIndexOf("back");
    const int changedBack = kinds.lastIndexOf("changed");
    QCOMPARE(log.at(back).mac, log.at(1).mac);
    QVERIFY(log.at(back).changes.isEmpty());
    QCOMPARE(log.at(0).changes.size(), 1);
    QCOMPARE(log.at(0).changes.at(0).key, QStringLiteral("firmware"));
    QCOMPARE(log.at(changedBack).changes.at(0).before, log.at(0).changes.at(0).after);
    QCOMPARE(log.at(changedBack).changes.at(0).after, log.at(0).changes.at(0).before);
    // The times as the log's text gives them, to the second.
    QVERIFY(log.text().startsWith(WatchLog::timeText(log.at(0).msSinceEpoch).toUtf8()
                                  + "\tchanged\t10.77.0.1\t"));
    QVERIFY(fleet->stop());
}

// Beside the counts: the seconds the running search has left, then, with
// Repeat on, the seconds to the next search; nothing once Repeat is off.
void TestRepeat::progressTellsTheSearchAndTheNext()
{
    auto *progress = m_widget->findChild<ElidedLabel *>("searchProgressLabel");
    QVERIFY(progress);
    QCOMPARE(progress->wholeText(), QString());
    m_widget->findChild<SearchGroup *>()->setCycleMs(2500);
    repeatCheck()->setChecked(true);
    QVERIFY(m_widget->isRepeating());
    QCOMPARE(progress->wholeText(), QStringLiteral("Searching: 3 s left"));
    QCOMPARE(progress->accessibleName(), progress->wholeText());
    QTRY_COMPARE(progress->wholeText(), QStringLiteral("Searching: 2 s left"));
    QVERIFY(QTest::qWaitFor([this] { return m_widget->watchSearches() == 1; }, 5000));
    const QString next = progress->wholeText();
    QVERIFY2(next.startsWith("Next search in ") && next.endsWith(" s"), qPrintable(next));
    const int seconds = next.section(' ', 3, 3).toInt();
    QVERIFY2(seconds >= 7 && seconds <= RepeatMemory::Settings().seconds, qPrintable(next));
    QTRY_COMPARE_WITH_TIMEOUT(progress->wholeText(),
                              QStringLiteral("Next search in %1 s").arg(seconds - 1), 1500);
    repeatCheck()->setChecked(false);
    QCOMPARE(progress->wholeText(), QString());
}

// The event log is its title line until its first event, then its table,
// which its title folds away and brings back.
void TestRepeat::theLogTakesRoomOnlyWithEvents()
{
    auto *pane = m_widget->findChild<EventLogPane *>("eventLogPane");
    auto *view = m_widget->findChild<QTableView *>("eventLogView");
    auto *title = m_widget->findChild<QToolButton *>("eventLogTitle");
    QVERIFY(pane && view && title);
    QVERIFY(startWatch({ 1, 2 }, 1));
    QVERIFY(pane->isVisible());
    QCOMPARE(m_widget->watchLog().size(), 0);
    QVERIFY(!view->isVisible());
    QVERIFY2(pane->height() <= 2 * title->sizeHint().height(),
             qPrintable(QString::number(pane->height())));
    QVERIFY(watchSearch({ site(1) }));
    QCOMPARE(told(m_widget->watchLog()), QStringList({ "gone 2" }));
    QVERIFY(view->isVisible());
    title->click();
    QVERIFY(!pane->isExpanded());
    QVERIFY(!view->isVisible());
    title->click();
    QVERIFY(view->isVisible());
}

QTEST_MAIN(TestRepeat)
#include "tst_repeat.moc"
