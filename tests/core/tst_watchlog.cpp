// SPDX-License-Identifier: MIT
#include "core/list/devicetracker.h"
#include "core/output/watchlog.h"
#include "core/search/discoverysearch.h"
#include "devicerecords.h"
#include "replyfactory.h"

#include <QDateTime>
#include <QtTest>

using DeviceRecords::device;
using DeviceRecords::found;

namespace {

// "mac/address/name" as one device of a search.
FoundDevice parsed(const QString &entry)
{
    const QStringList parts = entry.split('/');
    return found(device(parts.at(0), "10.0.0." + parts.at(1), parts.at(2)));
}

QList<FoundDevice> searchOf(const QStringList &entries)
{
    QList<FoundDevice> list;
    for (const QString &entry : entries)
        list << parsed(entry);
    return list;
}

// The log's events as "kind mac[ changes]".
QStringList told(const WatchLog &log)
{
    QStringList lines;
    for (int i = 0; i < log.size(); ++i) {
        const WatchLog::Entry &entry = log.at(i);
        QString line = DeviceChange::name(entry.kind) + ' ' + entry.mac;
        if (!entry.changes.isEmpty())
            line += ' ' + WatchLog::changesText(entry);
        lines << line;
    }
    return lines;
}

} // namespace

// What a watch tells: the tracker's devices that come back, and the event
// log made of its events, bounded, as text and as CSV.
class TestWatchLog : public QObject
{
    Q_OBJECT

private slots:
    void comingBackIsTold_data();
    void comingBackIsTold();
    void goneMemoryIsBounded();
    void logKeepsItsLastEvents();
    void textAndCsvForms();
    void outsideTextIsHarmless_data();
    void outsideTextIsHarmless();
    void aKeptListTellsWhoAnswered();
};

void TestWatchLog::comingBackIsTold_data()
{
    // Each search a list of devices; the log as told() after all of them.
    QTest::addColumn<QList<QStringList>>("searches");
    QTest::addColumn<int>("goneAfter");
    QTest::addColumn<QStringList>("log");
    QTest::newRow("gone, then back as it was") << QList<QStringList> {
        { "A/1/a", "B/2/b" }, { "A/1/a" }, { "A/1/a" }, { "A/1/a", "B/2/b" }
    } << 2 << QStringList { "new A", "new B", "gone B", "back B" };
    QTest::newRow("back with a new address and name")
        << QList<QStringList> { { "B/2/b" }, {}, { "B/7/z" } } << 1
        << QStringList { "new B", "gone B", "back B name: b -> z; ip: 10.0.0.2 -> 10.0.0.7" };
    QTest::newRow("a miss short of gone tells nothing")
        << QList<QStringList> { { "B/2/b" }, {}, {}, { "B/2/b" } } << 3 << QStringList { "new B" };
    QTest::newRow("changed, gone and back twice")
        << QList<QStringList> { { "B/2/b" }, { "B/2/c" }, {}, { "B/2/c" }, {}, { "B/2/c" } }
        << 1 << QStringList { "new B", "changed B name: b -> c", "gone B", "back B", "gone B",
                              "back B" };
    QTest::newRow("MAC case and separators: the same device back")
        << QList<QStringList> { { "aa:bb/1/a" }, {}, { "AA-BB/1/a" } } << 1
        << QStringList { "new aa:bb", "gone aa:bb", "back AA-BB mac: aa:bb -> AA-BB" };
}

void TestWatchLog::comingBackIsTold()
{
    QFETCH(QList<QStringList>, searches);
    QFETCH(int, goneAfter);
    QFETCH(QStringList, log);
    DeviceTracker tracker(goneAfter);
    WatchLog watchLog;
    int backs = 0;
    for (const QStringList &search : searches) {
        const QList<DeviceTracker::Event> events = tracker.update(searchOf(search));
        for (const DeviceTracker::Event &event : events) {
            // A device back arrives for whatever counts arrivals (--watch, the
            // metrics), with how it was last seen beside it.
            if (event.change == DeviceChange::Back) {
                ++backs;
                DeviceChange::Counts counts;
                counts.add(event.change);
                QCOMPARE(counts.arrived(), 1);
                QCOMPARE(DeviceTracker::key(event.before), DeviceTracker::key(event.device));
            }
        }
        watchLog.add(0, events);
    }
    QCOMPARE(told(watchLog), log);
    QCOMPARE(backs, int(log.filter(QRegularExpression("^back ")).size()));
    QCOMPARE(tracker.goneRemembered(),
             int(log.filter(QRegularExpression("^gone ")).size()) - backs);
}

void TestWatchLog::goneMemoryIsBounded()
{
    // Forged MACs that answer once each: the gone ones remembered stay at
    // the tracker's limit, the longest gone forgotten first.
    DeviceTracker tracker(1, 10);
    for (int search = 0; search < 5; ++search) {
        QList<FoundDevice> list;
        for (int i = 0; i < 5; ++i)
            list << found(device(QStringLiteral("F%1-%2").arg(search).arg(i), "10.0.0.1"));
        tracker.update(list);
        QVERIFY(tracker.goneRemembered() <= tracker.limit());
    }
    QCOMPARE(tracker.goneRemembered(), 10);
    tracker.update({});
    QCOMPARE(tracker.goneRemembered(), 10);
    // F3 remembered, F0 long forgotten: one is back, the other new.
    const QList<DeviceTracker::Event> events = tracker.update(
        { found(device("F3-0", "10.0.0.1")), found(device("F0-0", "10.0.0.1")) });
    QCOMPARE(events.size(), 2);
    QCOMPARE(events.at(0).change, DeviceChange::Back);
    QCOMPARE(events.at(1).change, DeviceChange::New);
    QVERIFY(tracker.goneRemembered() <= tracker.limit());
}

void TestWatchLog::logKeepsItsLastEvents()
{
    WatchLog log(3);
    DeviceTracker tracker(1);
    tracker.update(searchOf({ "A/1/a" }));
    for (int i = 0; i < 5; ++i)
        log.add(i, tracker.update(searchOf({ QStringLiteral("A/1/%1").arg(i) })));
    QCOMPARE(log.size(), 3);
    QCOMPARE(log.dropped(), quint64(2));
    QCOMPARE(log.at(0).msSinceEpoch, qint64(2));
    QCOMPARE(log.at(2).msSinceEpoch, qint64(4));
    // The drop is told in the text; CSV has its header and the three.
    QVERIFY(log.text().startsWith("# 2 older events were dropped: the log keeps the last 3.\n"));
    QCOMPARE(log.text().count('\n'), 4);
    QCOMPARE(log.csv().count("\r\n"), 4);
    log.clear();
    QCOMPARE(log.size(), 0);
    QCOMPARE(log.dropped(), quint64(0));
    QCOMPARE(log.text(), QByteArray());
}

void TestWatchLog::textAndCsvForms()
{
    DeviceTracker tracker(1);
    WatchLog log;
    tracker.update(searchOf({ "A/1/a", "B/2/b" }));
    const qint64 at = QDateTime(QDate(2027, 1, 2), QTime(23, 4, 5)).toMSecsSinceEpoch();
    log.add(at, tracker.update(searchOf({ "A/1/z" })));
    log.add(at + 1000, tracker.update(searchOf({ "A/1/z", "B/2/b" })));
    const QString time = WatchLog::timeText(at);
    QVERIFY2(
        QRegularExpression("^2027-01-02T23:04:05([+-]\\d\\d:\\d\\d|Z)$").match(time).hasMatch(),
        qPrintable(time));
    const QString later = WatchLog::timeText(at + 1000);
    QCOMPARE(log.text(),
             (time + "\tchanged\t10.0.0.1\tA\t10.0.0.1\tTVX100T(TX)\tz\tname: a -> z\n" + time
              + "\tgone\t10.0.0.1\tB\t10.0.0.2\tTVX100T(TX)\tb\n" + later
              + "\tback\t10.0.0.1\tB\t10.0.0.2\tTVX100T(TX)\tb\n")
                 .toUtf8());
    QCOMPARE(log.csv(),
             ("Time,Event,Interface,MAC Address,IP Address,Type,Name,Field,Before,After\r\n" + time
              + ",changed,10.0.0.1,A,10.0.0.1,TVX100T(TX),z,name,a,z\r\n" + time
              + ",gone,10.0.0.1,B,10.0.0.2,TVX100T(TX),b,,,\r\n" + later
              + ",back,10.0.0.1,B,10.0.0.2,TVX100T(TX),b,,,\r\n")
                 .toUtf8());
}

void TestWatchLog::outsideTextIsHarmless_data()
{
    // A device's name, as it becomes a changed value in each form; its own
    // cell in the text, which a spreadsheet may open, guarded as in the CSV.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("inText");
    QTest::addColumn<QByteArray>("inCsv");
    QTest::addColumn<QByteArray>("cellInText");
    QTest::newRow("a formula") << "=HYPERLINK(\"x\")" << QByteArray("=HYPERLINK(\"x\")")
                               << QByteArray("\"'=HYPERLINK(\"\"x\"\")\"")
                               << QByteArray("'=HYPERLINK(\"x\")");
    QTest::newRow("a terminal's escape")
        << QString("a\x1b[2Jb") << QByteArray("a\\x1b[2Jb") << QByteArray("a\xe2\x90\x9b[2Jb")
        << QByteArray("a\\x1b[2Jb");
    QTest::newRow("a line break") << "two\nlines" << QByteArray("two\\x0alines")
                                  << QByteArray("\"two\nlines\"") << QByteArray("two\\x0alines");
    QTest::newRow("a tab") << "a\tb" << QByteArray("a\\x09b") << QByteArray("a\tb")
                           << QByteArray("a\\x09b");
}

void TestWatchLog::outsideTextIsHarmless()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, inText);
    QFETCH(QByteArray, inCsv);
    QFETCH(QByteArray, cellInText);
    DeviceTracker tracker(1);
    WatchLog log;
    tracker.update(searchOf({ "A/1/plain" }));
    log.add(0, tracker.update({ found(device("A", "10.0.0.1", name)) }));
    const QByteArray text = log.text();
    // One event, one line, whatever the name holds; both names on it.
    QCOMPARE(text.count('\n'), 1);
    QVERIFY2(text.contains("\t" + cellInText + "\tname: plain -> " + inText + "\n"),
             text.constData());
    const QByteArray csv = log.csv();
    QVERIFY2(csv.endsWith("," + inCsv + ",name,plain," + inCsv + "\r\n"), csv.constData());
}

void TestWatchLog::aKeptListTellsWhoAnswered()
{
    // A search that keeps its list across cycles, as a watch runs it; no
    // socket is opened, so nothing is sent.
    InterfaceSelection::Entry entry;
    entry.address = QStringLiteral("10.0.0.1");
    entry.netmask = QHostAddress(QStringLiteral("255.255.255.0"));
    entry.hostId = QStringLiteral("AABBCCDDEEFF");
    DiscoverySearch search(entry);
    search.setKeepsList(true);
    const auto reply = [&](int id, const QString &name) {
        return ReplyFactory::datagram(
            entry.hostId,
            ReplyFactory::with(ReplyFactory::device(id,
                                                    QStringLiteral("AA:00:00:00:00:0%1").arg(id),
                                                    QStringLiteral("10.0.0.%1").arg(10 + id)),
                               "alias", name));
    };
    const auto answered = [&] {
        QStringList names;
        // Kept without its JSON; on the search's interface.
        for (const FoundDevice &found : search.answered())
            names << found.device.alias + '@' + found.sender
                    + (found.device.deviceJson.isEmpty() ? "" : " with JSON")
                    + (found.interfaceAddress == entry.address ? "" : " elsewhere");
        return names;
    };
    const auto listed = [&] {
        QStringList names;
        for (const DEVICEINFO &device : search.list().records())
            names << device.alias;
        return names;
    };
    QCOMPARE(search.take(reply(1, "a"), "10.0.0.11"), DeviceList::Listed);
    QCOMPARE(search.take(reply(2, "b"), "10.0.0.12"), DeviceList::Listed);
    QCOMPARE(search.take(reply(1, "a"), "10.0.0.11"), DeviceList::Duplicate);
    QCOMPARE(answered(), QStringList({ "a@10.0.0.11", "b@10.0.0.12" }));

    // The next cycle keeps the list; who answers is told afresh, each once,
    // a repeat of a listed device as well as a new one.
    search.startCycle(60000);
    QCOMPARE(answered(), QStringList());
    QCOMPARE(search.take(reply(2, "b"), "10.0.0.12"), DeviceList::Duplicate);
    QCOMPARE(search.take(reply(3, "c"), "10.0.0.13"), DeviceList::Listed);
    QCOMPARE(search.take(reply(2, "b"), "10.0.0.12"), DeviceList::Duplicate);
    QCOMPARE(answered(), QStringList({ "b@10.0.0.12", "c@10.0.0.13" }));
    QCOMPARE(listed(), QStringList({ "a", "b", "c" }));

    // Device 2 renamed is listed anew; it takes its old row's place.
    QCOMPARE(search.take(reply(2, "B"), "10.0.0.12"), DeviceList::Listed);
    search.moveOnto(3, 1);
    QCOMPARE(listed(), QStringList({ "a", "B", "c" }));
    QCOMPARE(search.list().count(DeviceClassifier::Transmitter), 3);
    QCOMPARE(search.found().at(1).sender, QStringLiteral("10.0.0.12"));
    // The old name is no longer listed, so it may come back; the new one repeats.
    QCOMPARE(search.take(reply(2, "B"), "10.0.0.12"), DeviceList::Duplicate);
    QCOMPARE(search.take(reply(2, "b"), "10.0.0.12"), DeviceList::Listed);
    search.endCycle();

    // A search that does not keep its list gathers nothing of the kind.
    search.setKeepsList(false);
    search.startCycle(60000);
    QCOMPARE(search.list().size(), 0);
    QCOMPARE(search.take(reply(1, "a"), "10.0.0.11"), DeviceList::Listed);
    QCOMPARE(answered(), QStringList());
    search.endCycle();
}

QTEST_GUILESS_MAIN(TestWatchLog)
#include "tst_watchlog.moc"
