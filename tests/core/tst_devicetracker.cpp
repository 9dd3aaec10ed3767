// SPDX-License-Identifier: MIT
#include "devicerecords.h"
#include "core/list/devicetracker.h"

#include <QtTest>

#include <algorithm>

using DeviceRecords::device;
using DeviceRecords::found;

// A watch's memory: what came, changed and went, within a bound.
class TestDeviceTracker : public QObject
{
    Q_OBJECT

private slots:
    void tracker_data();
    void tracker();
    void followsAtMostItsLimit();
};

void TestDeviceTracker::tracker_data()
{
    // Each search is a list of "mac/address/name" devices; events as
    // "change mac" in their order.
    QTest::addColumn<QList<QStringList>>("searches");
    // How many searches in a row must miss a device before it is told as gone.
    QTest::addColumn<int>("goneAfter");
    QTest::addColumn<QList<QStringList>>("events");
    // The second search brings the same devices in reverse order, so their order within a search
    // must not count as a change.
    QTest::newRow("new once, then quiet")
        << QList<QStringList> { { "A/1/a", "B/2/b" }, { "B/2/b", "A/1/a" } } << 3
        << QList<QStringList> { { "new A", "new B" }, {} };
    QTest::newRow("changed by address and name")
        << QList<QStringList> { { "A/1/a" }, { "A/9/a" }, { "A/9/z" } } << 3
        << QList<QStringList> { { "new A" }, { "changed A" }, { "changed A" } };
    // Case and separator are both ignored when matching, but the new spelling is itself told as a
    // change: address and name are the same in both searches. The event carries the latest
    // spelling.
    QTest::newRow("MAC case does not make a new device")
        << QList<QStringList> { { "aa:bb/1/a" }, { "AA-BB/1/a" } } << 3
        << QList<QStringList> { { "new aa:bb" }, { "changed AA-BB" } };
    // B is missed by searches two, three and four, so the event comes with the fourth and not
    // before.
    QTest::newRow("gone after the third miss")
        << QList<QStringList> { { "A/1/a", "B/2/b" }, { "A/1/a" }, { "A/1/a" }, { "A/1/a" } } << 3
        << QList<QStringList> { { "new A", "new B" }, {}, {}, { "gone B" } };
    // B is missed three times in all, but its return in the third search restarts the count, and
    // the two misses after it stay below three. No "back" is told, since "gone" never was.
    QTest::newRow("a miss is forgiven when it comes back")
        << QList<QStringList> { { "B/2/b" }, {}, { "B/2/b" }, {}, {} } << 3
        << QList<QStringList> { { "new B" }, {}, {}, {}, {} };
    // The return is "back" and not "new", so a device must still be remembered after it was told
    // as gone.
    QTest::newRow("gone at once, then back")
        << QList<QStringList> { { "B/2/b" }, {}, { "B/2/b" } } << 1
        << QList<QStringList> { { "new B" }, { "gone B" }, { "back B" } };
    // The address takes the MAC's place as identity: /1 has a new name, /3 is new and /2 is
    // missing. The events end in a space because the MAC printed after it is empty.
    QTest::newRow("no MAC: known by address")
        << QList<QStringList> { { "/1/a", "/2/b" }, { "/1/z", "/3/c" } } << 1
        << QList<QStringList> { { "new ", "new " }, { "changed ", "new ", "gone " } };
    // A forger reusing a real device's MAC: one device, seen, never changed.
    QTest::newRow("two records under one MAC tell no change")
        << QList<QStringList> { { "A/1/real", "A/1/forged" },
                                { "A/1/forged", "A/1/real" },
                                { "A/1/real", "A/1/forged" },
                                { "A/1/real" } }
        << 1 << QList<QStringList> { { "new A" }, {}, {}, {} };
    // The second search has two names under one MAC and tells nothing; the third has one record
    // again, with a new address, and gives a single event.
    QTest::newRow("the conflict gone, a change is told once")
        << QList<QStringList> { { "A/1/real" }, { "A/1/real", "A/1/forged" }, { "A/2/real" } } << 3
        << QList<QStringList> { { "new A" }, {}, { "changed A" } };
}

void TestDeviceTracker::tracker()
{
    QFETCH(QList<QStringList>, searches);
    QFETCH(int, goneAfter);
    QFETCH(QList<QStringList>, events);
    // One tracker serves all searches of a row, since each result depends on what the earlier ones
    // left behind.
    DeviceTracker tracker(goneAfter);
    for (int s = 0; s < searches.size(); ++s) {
        QList<FoundDevice> list;
        // An empty search still reaches update() with an empty list, which is how a row makes
        // every followed device miss.
        for (const QString &entry : searches.at(s)) {
            // split() keeps empty parts, so "/1/a" still yields three, the first being an empty
            // MAC.
            const QStringList parts = entry.split('/');
            list << found(device(parts.at(0), "10.0.0." + parts.at(1), parts.at(2)));
        }
        QStringList seen;
        for (const DeviceTracker::Event &event : tracker.update(list))
            seen << DeviceChange::name(event.change) + ' ' + event.device.device.devmac;
        QCOMPARE(seen, events.at(s));
    }
}

void TestDeviceTracker::followsAtMostItsLimit()
{
    // Fresh forged MACs every search: memory stays at the limit, and what
    // is left out is counted.
    DeviceTracker tracker(DeviceTracker::maxGoneAfter + 5, 100);
    QCOMPARE(tracker.limit(), 100);
    for (int search = 0; search < 3; ++search) {
        QList<FoundDevice> list;
        for (int i = 0; i < 150; ++i)
            list << found(device(QStringLiteral("F%1-%2").arg(search).arg(i), "10.0.0.1"));
        const QList<DeviceTracker::Event> events = tracker.update(list);
        QCOMPARE(tracker.size(), 100);
        // Later searches bring 150 unknown MACs to a full tracker, so nothing is new; the hundred
        // followed are missed twice at most, too few for "gone".
        QCOMPARE(events.size(), search == 0 ? 100 : 0);
        // The count covers the latest search and is no running total: 150 - 100 = 50 at first,
        // then all 150 each time.
        QCOMPARE(tracker.untracked(), search == 0 ? 50 : 150);
        QCOMPARE(tracker.untracked(QStringLiteral("10.0.0.1")), tracker.untracked());
        QCOMPARE(tracker.untracked(QStringLiteral("10.0.1.1")), 0);
    }
    // The first search's first hundred, in key order.
    const QList<FoundDevice> present = tracker.devices();
    QCOMPARE(present.size(), 100);
    // The order is checked through key(), the tracker's own identity for a device, not through the
    // MAC text.
    QVERIFY(std::is_sorted(present.cbegin(), present.cend(),
                           [](const FoundDevice &a, const FoundDevice &b) {
                               return DeviceTracker::key(a) < DeviceTracker::key(b);
                           }));
    for (const FoundDevice &device : present)
        QVERIFY2(device.device.devmac.startsWith(QLatin1String("F0-")),
                 qPrintable(device.device.devmac));
    // The devices followed still come and go as usual.
    QList<FoundDevice> first;
    for (int i = 0; i < 100; ++i)
        first << found(device(QStringLiteral("F0-%1").arg(i), "10.0.0.1"));
    // No event and nothing untracked together show that exactly F0-0 to F0-99 were kept, the first
    // to arrive; any other would be counted as left out. Their two misses pass without a "back".
    QVERIFY(tracker.update(first).isEmpty());
    QCOMPARE(tracker.untracked(), 0);
}

QTEST_APPLESS_MAIN(TestDeviceTracker)
#include "tst_devicetracker.moc"
