// SPDX-License-Identifier: MIT
// The one watch the window's Repeat and --watch drive: what its searches
// saw, counted from its start, and when the next search is due.
#include "core/search/devicewatch.h"
#include "devicerecords.h"

#include <QSignalSpy>
#include <QtTest>

class TestDeviceWatch : public QObject
{
    Q_OBJECT

private slots:
    void countsWhatItsSearchesSaw_data();
    void countsWhatItsSearchesSaw();
    void startingOverForgetsTheDevices();
    void aSearchIsDueAPeriodAfterEachStart();
    void startingOverKeepsTheNextSearchDue();
    void aHeldSearchIsTakenOnce();
};

namespace {

QList<FoundDevice> searchOf(const QStringList &macs)
{
    QList<FoundDevice> found;
    for (const QString &mac : macs)
        found << DeviceRecords::found(DeviceRecords::device(mac, QStringLiteral("10.0.0.5")));
    return found;
}

} // namespace

void TestDeviceWatch::countsWhatItsSearchesSaw_data()
{
    QTest::addColumn<int>("goneAfter");
    QTest::addColumn<QList<QStringList>>("searches");
    // Counts of new, changed, gone, back; and the devices present at the end.
    QTest::addColumn<QList<int>>("counts");
    QTest::addColumn<int>("present");
    QTest::newRow("two, one goes, it comes back")
        << 1 << QList<QStringList> { { "AA:01", "AA:02" }, { "AA:01" }, { "AA:01", "AA:02" } }
        << QList<int> { 2, 0, 1, 1 } << 2;
    QTest::newRow("a miss forgiven")
        << 2 << QList<QStringList> { { "AA:01", "AA:02" }, { "AA:01" }, { "AA:01", "AA:02" } }
        << QList<int> { 2, 0, 0, 0 } << 2;
    QTest::newRow("nothing answers")
        << 1 << QList<QStringList> { {}, {} } << QList<int> { 0, 0, 0, 0 } << 0;
}

void TestDeviceWatch::countsWhatItsSearchesSaw()
{
    QFETCH(int, goneAfter);
    QFETCH(QList<QStringList>, searches);
    QFETCH(QList<int>, counts);
    QFETCH(int, present);
    DeviceWatch watch;
    watch.start(0, goneAfter);
    QVERIFY(watch.isWatching());
    int told = 0;
    for (const QStringList &search : searches) {
        watch.searchStarted();
        told += watch.searchEnded(searchOf(search)).size();
    }
    QCOMPARE(watch.searches(), searches.size());
    const QList<int> seen { int(watch.counts().of(DeviceChange::New)),
                            int(watch.counts().of(DeviceChange::Changed)),
                            int(watch.counts().of(DeviceChange::Gone)),
                            int(watch.counts().of(DeviceChange::Back)) };
    QCOMPARE(seen, counts);
    QCOMPARE(told, counts.at(0) + counts.at(1) + counts.at(2) + counts.at(3));
    // A device back is new to whoever counts arrivals.
    QCOMPARE(int(watch.counts().arrived()), counts.at(0) + counts.at(3));
    QCOMPARE(watch.tracker().size(), present);
}

void TestDeviceWatch::startingOverForgetsTheDevices()
{
    DeviceWatch watch;
    watch.start(0, 1);
    watch.searchEnded(searchOf({ "AA:01" }));
    const qint64 since = watch.sinceMs();
    QTest::qWait(5);
    // Clear while repeating: what answers next is the watch's first search.
    watch.restart();
    QCOMPARE(watch.searches(), 0);
    QCOMPARE(int(watch.counts().arrived()), 0);
    QVERIFY(watch.sinceMs() > since);
    const QList<DeviceTracker::Event> events = watch.searchEnded(searchOf({ "AA:01" }));
    QCOMPARE(events.size(), 1);
    QCOMPARE(events.constFirst().change, DeviceChange::New);
}

void TestDeviceWatch::aSearchIsDueAPeriodAfterEachStart()
{
    DeviceWatch watch;
    QSignalSpy due(&watch, &DeviceWatch::searchDue);
    watch.start(40, 1);
    // Nothing is due before a search started.
    QTest::qWait(80);
    QCOMPARE(due.count(), 0);
    watch.searchStarted();
    QVERIFY(due.wait(2000));
    QCOMPARE(due.count(), 1);
    // Once a period, from the search's start, not again by itself.
    QTest::qWait(80);
    QCOMPARE(due.count(), 1);
    watch.searchStarted();
    watch.stop();
    QTest::qWait(80);
    QCOMPARE(due.count(), 1);
    QVERIFY(!watch.isWatching());
    // A period of 0 (one search, followed for its metrics) makes none due.
    watch.start(0, 1);
    watch.searchStarted();
    QTest::qWait(40);
    QCOMPARE(due.count(), 1);
}

void TestDeviceWatch::startingOverKeepsTheNextSearchDue()
{
    // Clear while repeating starts the watch over between two searches: the
    // next is still due, once, or Repeat would stop until searched by hand.
    DeviceWatch watch;
    QSignalSpy due(&watch, &DeviceWatch::searchDue);
    watch.start(40, 1);
    watch.searchStarted();
    watch.restart();
    QVERIFY(watch.nextSearch().isActive());
    QVERIFY(due.wait(2000));
    QTest::qWait(80);
    QCOMPARE(due.count(), 1);
}

void TestDeviceWatch::aHeldSearchIsTakenOnce()
{
    DeviceWatch watch;
    watch.start(1000, 1);
    QVERIFY(!watch.takeHeld());
    watch.holdDue();
    QVERIFY(watch.takeHeld());
    QVERIFY(!watch.takeHeld());
    // A search that starts is the one that was due.
    watch.holdDue();
    watch.searchStarted();
    QVERIFY(!watch.takeHeld());
    watch.holdDue();
    watch.restart();
    QVERIFY(!watch.takeHeld());
}

QTEST_GUILESS_MAIN(TestDeviceWatch)
#include "tst_devicewatch.moc"
