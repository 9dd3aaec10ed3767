// SPDX-License-Identifier: MIT
// A watch's events in the device table, without a network: a changed
// device's new record takes its old row's place (told before any row is
// marked), a gone row greys and strikes through, and a new row and a
// changed cell are marked only after the watch's first search and where no
// comparison marks them; the log takes every search's events but the first.
#include "application.h"
#include "core/output/outsidetext.h"
#include "core/search/searchgroup.h"
#include "devicerecords.h"
#include "devicetablemodel.h"
#include "eventlogpane.h"
#include "repeatpanel.h"

#include <QDateTime>
#include <QFont>
#include <QSignalSpy>
#include <QTextDocument>
#include <QWidget>
#include <QtTest>

class TestRepeatPanel : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { setUpApplication(); }
    void eventsMarkTheTable_data();
    void eventsMarkTheTable();
    void logTipShowsTheDeviceAsItCame_data();
    void logTipShowsTheDeviceAsItCame();
};

namespace {

const InterfaceSelection::Entry ours { QStringLiteral("10.77.0.1"), QStringLiteral("lab0"),
                                       QStringLiteral("h0"),
                                       QHostAddress(QStringLiteral("255.255.255.0")) };

} // namespace

void TestRepeatPanel::eventsMarkTheTable_data()
{
    QTest::addColumn<bool>("firstSearch");
    QTest::addColumn<bool>("marksNews");

    QTest::newRow("a later search") << false << true;
    QTest::newRow("a later search, comparing") << false << false;
    QTest::newRow("the watch's first search") << true << true;
}

void TestRepeatPanel::eventsMarkTheTable()
{
    QFETCH(bool, firstSearch);
    QFETCH(bool, marksNews);

    QWidget window;
    SearchGroup search({ ours });
    DeviceTableModel model(search.list());
    RepeatPanel panel(search, &model, &window);
    const auto add = [&](const DEVICEINFO &device) {
        search.list().append(device, 0, device.devaddr);
        model.appendListed();
    };
    add(DeviceRecords::device(QStringLiteral("AA:01"), "10.77.0.5", "Hall"));
    add(DeviceRecords::device(QStringLiteral("AA:02"), "10.77.0.6", "Lobby"));
    // The lobby's device answered with a new name: listed anew, at the end;
    // then a device that was not there before.
    add(DeviceRecords::device(QStringLiteral("AA:02"), "10.77.0.6", "Foyer"));
    add(DeviceRecords::device(QStringLiteral("AA:03"), "10.77.0.7", "Stage"));
    const QList<FoundDevice> listed = search.listed();
    const QList<DeviceTracker::Event> events {
        { DeviceChange::Changed, listed.at(2), listed.at(1) },
        { DeviceChange::New, listed.at(3), {} },
        { DeviceChange::Gone, listed.at(0), {} },
    };

    // Told while the rows are moved and before any is marked, so that the
    // warnings the marks are read with follow the rows first.
    QStringList order;
    connect(&panel, &RepeatPanel::rowsMoved, this,
            [&] { order << QStringLiteral("moved %1").arg(model.listedRows()); });
    connect(&model, &QAbstractItemModel::dataChanged, this,
            [&] { order << QStringLiteral("changed"); });
    const qint64 atMs = QDateTime::currentMSecsSinceEpoch();
    panel.showEvents(events, atMs, firstSearch, marksNews);
    // The moved row's own change, then the move, then every cell's.
    QCOMPARE(order, (QStringList { "changed", "moved 3", "changed" }));

    // The foyer's record in the lobby's row; the stage's row after it.
    QCOMPARE(search.list().size(), 3);
    QCOMPARE(model.listedRows(), 3);
    QCOMPARE(search.list().records().at(1).alias, QStringLiteral("Foyer"));
    QCOMPARE(search.list().records().at(2).alias, QStringLiteral("Stage"));

    // Gone whatever else marks the rows.
    const QFont gone = model.index(0, 1).data(Qt::FontRole).value<QFont>();
    QVERIFY(gone.strikeOut());
    QVERIFY(
        model.index(0, 1).data(DeviceTableModel::MarkToolTipRole).toString().startsWith("Gone"));
    const bool marked = marksNews && !firstSearch;
    QCOMPARE(model.index(2, 1)
                 .data(DeviceTableModel::MarkToolTipRole)
                 .toString()
                 .startsWith(QStringLiteral("New: first answered")),
             marked);
    // The changed name's cell, with what it showed.
    const QString was =
        model.index(1, DeviceColumns::Name).data(DeviceTableModel::MarkToolTipRole).toString();
    QCOMPARE(was.contains(QStringLiteral("Was: Lobby")), marksNews);
    QVERIFY(!model.index(1, 1).data(Qt::FontRole).value<QFont>().strikeOut());

    QCOMPARE(panel.logPane()->log().size(), firstSearch ? 0 : events.size());
}

void TestRepeatPanel::logTipShowsTheDeviceAsItCame_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("plain") << "Hall";
    QTest::newRow("an ampersand") << "Sound & Light";
    QTest::newRow("markup") << "<b>Foyer</b>";
    QTest::newRow("an entity") << "Stage &amp; Pit";
    QTest::newRow("a control") << QString("Lobby\x1b[2J") + QChar(0x202e);
}

// The log's tooltip reads as the cell does, whatever the name holds: no
// entity left for the operator to decode, no markup obeyed.
void TestRepeatPanel::logTipShowsTheDeviceAsItCame()
{
    QFETCH(QString, name);
    DEVICEINFO d = DeviceRecords::device(QStringLiteral("AA:01"), "10.77.0.5", name);
    WatchLogModel model;
    model.add(1000, { DeviceTracker::Event { DeviceChange::New, DeviceRecords::found(d), {} } });
    const QModelIndex cell = model.index(0, WatchLogModel::Device);
    const QString tip = cell.data(Qt::ToolTipRole).toString();
    // What a tooltip shows of its text.
    QTextDocument shown;
    if (Qt::mightBeRichText(tip))
        shown.setHtml(tip);
    else
        shown.setPlainText(tip);
    QCOMPARE(shown.toPlainText(), cell.data(Qt::DisplayRole).toString());
}

QTEST_MAIN(TestRepeatPanel)
#include "tst_repeatpanel.moc"
