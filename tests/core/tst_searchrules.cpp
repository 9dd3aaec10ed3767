// SPDX-License-Identifier: MIT
#include "core/search/discoverysearch.h"
#include "core/search/searchnotices.h"

#include <QtTest>

namespace {

// A receiver's counters after a search that took in 5000 datagrams.
ReceiverCounters counters(quint64 kernelDrops, quint64 pauses, bool dropsCounted, quint64 oversized)
{
    // The local takes the function's own name and hides it until the closing brace, so this
    // function can't call itself. The fields filled below are the facts a notice is drawn from.
    ReceiverCounters counters;
    counters.received = 5000;
    counters.kernelDrops = kernelDrops;
    counters.pauses = pauses;
    // False means that a kernelDrops of 0 says nothing, not that no datagram was lost.
    counters.dropsCounted = dropsCounted;
    counters.oversized = oversized;
    return counters;
}

} // namespace

// What a search decides without a socket: when it sends its requests, and
// what it tells of the datagrams it lost.
class TestSearchRules : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls the private slots in the order they stand here and runs each test once per row
    // of the slot with the same name plus _data. Rename one of a pair and the other must follow,
    // or QFETCH finds no data.
    void requestTimes_data();
    void requestTimes();
    void lostReplies_data();
    void lostReplies();
    void lostRepliesWhole_data();
    void lostRepliesWhole();
};

void TestSearchRules::requestTimes_data()
{
    QTest::addColumn<int>("duration");
    QTest::addColumn<QVector<int>>("times");
    // Four requests go out, a quarter of the duration apart: 8000 / 4 gives steps of 2000. The
    // last leaves a quarter of the time for its replies.
    QTest::newRow("the window's cycle") << 8000 << QVector<int> { 0, 2000, 4000, 6000 };
    // Past 8000 the step stops growing, so the extra time is spent listening and nothing is sent
    // after 6000.
    QTest::newRow("longer: the same requests") << 20000 << QVector<int> { 0, 2000, 4000, 6000 };
    QTest::newRow("shorter: spread") << 2000 << QVector<int> { 0, 500, 1000, 1500 };
}

void TestSearchRules::requestTimes()
{
    QFETCH(int, duration);
    QFETCH(QVector<int>, times);
    QCOMPARE(DiscoverySearch::requestTimes(duration), times);
}

void TestSearchRules::lostReplies_data()
{
    QTest::addColumn<quint64>("kernelDrops");
    QTest::addColumn<quint64>("pauses");
    QTest::addColumn<bool>("dropsCounted");
    QTest::addColumn<int>("grantedBuffer");
    QTest::addColumn<quint64>("oversized");
    QTest::addColumn<QString>("starts");
    QTest::addColumn<QString>("advice"); // a part of the text, empty for no notice

    // Must equal the size that lostReplies() passes as its last argument, since the rows below set
    // the granted buffer against it.
    const int asked = 4194304;
    const QString lost = QStringLiteral("1200 datagrams sent to port 8003 were lost");
    const QString raise = QStringLiteral("net.core.rmem_max=4194304");
    const QString flood = QStringLiteral("Another search on the same network, or a flood");
    // Qt Test checks each value against its column's type, so the counts need the quint64 cast; a
    // plain 0 would be an int and stop the run.
    QTest::newRow("nothing lost") << quint64(0) << quint64(0) << true << asked << quint64(0)
                                  << QString() << QString();
    // Pauses alone are no loss: the kernel counted and dropped nothing while the queue was full
    // three times.
    QTest::newRow("queue was full, the buffer held")
        << quint64(0) << quint64(3) << true << asked << quint64(0) << QString() << QString();
    // The grant of 425984 is below the 4194304 asked for, so a higher system limit can help and
    // the advice names it.
    QTest::newRow("a burst outran a capped buffer")
        << quint64(1200) << quint64(0) << true << 425984 << quint64(0) << lost << raise;
    // Linux doubles the size a socket asks for and reports the doubled figure, so 8388608 is the
    // request granted in full. Raising the limit would gain nothing, and the notice points to the
    // traffic.
    QTest::newRow("a burst outran the full buffer")
        << quint64(1200) << quint64(0) << true << 2 * asked << quint64(0) << lost << flood;
    // The buffer is capped here too, but a full queue decides first: the advice is about the
    // flood, not the limit.
    QTest::newRow("the queue was full")
        << quint64(1200) << quint64(2) << true << 425984 << quint64(0) << lost << flood;
    QTest::newRow("one datagram") << quint64(1) << quint64(0) << true << 425984 << quint64(0)
                                  << "1 datagram sent to port 8003 was lost" << raise;
    // Windows keeps no drop count: a full queue is all there is to tell.
    QTest::newRow("no drop count, queue was full")
        << quint64(0) << quint64(1) << false << asked << quint64(0) << "Replies may have been lost"
        << flood;
    QTest::newRow("no drop count, queue never full")
        << quint64(0) << quint64(0) << false << asked << quint64(0) << QString() << QString();
    // Oversized datagrams are told beside the losses, or alone.
    const QString skipped = QStringLiteral("longer than any reply (over 4096 bytes)");
    QTest::newRow("oversized only") << quint64(0) << quint64(0) << true << asked << quint64(3)
                                    << "3 datagrams longer than any reply" << skipped;
    QTest::newRow("oversized, no drop count")
        << quint64(0) << quint64(0) << false << asked << quint64(1) << "1 datagram longer"
        << "was skipped";
    // The text must begin with the loss, so the oversized datagrams come after it.
    QTest::newRow("oversized and lost")
        << quint64(1200) << quint64(0) << true << 425984 << quint64(2) << lost << skipped;
}

void TestSearchRules::lostReplies()
{
    QFETCH(quint64, kernelDrops);
    QFETCH(quint64, pauses);
    QFETCH(bool, dropsCounted);
    QFETCH(int, grantedBuffer);
    QFETCH(quint64, oversized);
    QFETCH(QString, starts);
    QFETCH(QString, advice);

    const QString text = SearchNotices::lostReplies(
        counters(kernelDrops, pauses, dropsCounted, oversized), grantedBuffer, 4194304);
    // Every string starts with and contains the empty one, so rows without a notice pass these two
    // checks whatever the text is. The comparison of the isEmpty() results is what holds them to
    // silence.
    QVERIFY2(text.startsWith(starts), qPrintable(text));
    QVERIFY2(text.contains(advice), qPrintable(text));
    QCOMPARE(text.isEmpty(), starts.isEmpty());
}

// Whole notices, the reply port and the figures each in its place.
void TestSearchRules::lostRepliesWhole_data()
{
    QTest::addColumn<quint64>("kernelDrops");
    QTest::addColumn<quint64>("pauses");
    QTest::addColumn<bool>("dropsCounted");
    QTest::addColumn<quint64>("oversized");
    QTest::addColumn<QString>("text");

    QTest::newRow("no drop count, queue was full")
        << quint64(0) << quint64(1) << false << quint64(0)
        << "Replies may have been lost in this search: more datagrams reached port 8003 than the "
           "tool could take in. Another search on the same network, or a flood, may be the "
           "cause; search again once it has passed.";
    // The buffer appears in KiB, 425984 / 1024 = 416, while the sysctl value stays in bytes.
    QTest::newRow("one datagram lost")
        << quint64(1) << quint64(0) << true << quint64(0)
        << "1 datagram sent to port 8003 was lost in this search, so a device may be missing: "
           "they came faster than the system's receive buffer (416 KiB) could hold them. Raise "
           "its limit, for example with \"sysctl -w net.core.rmem_max=4194304\", and search "
           "again.";
    QTest::newRow("one oversized") << quint64(0) << quint64(0) << true << quint64(1)
                                   << "1 datagram longer than any reply (over 4096 bytes) reached "
                                      "port 8003 and was skipped.";
    QTest::newRow("three oversized") << quint64(0) << quint64(0) << true << quint64(3)
                                     << "3 datagrams longer than any reply (over 4096 bytes) "
                                        "reached port 8003 and were skipped.";
}

void TestSearchRules::lostRepliesWhole()
{
    QFETCH(quint64, kernelDrops);
    QFETCH(quint64, pauses);
    QFETCH(bool, dropsCounted);
    QFETCH(quint64, oversized);
    QFETCH(QString, text);

    // Both sizes are fixed here, with the grant below the request, so a counted loss without
    // pauses gets the advice to raise the limit.
    QCOMPARE(SearchNotices::lostReplies(counters(kernelDrops, pauses, dropsCounted, oversized),
                                        425984, 4194304),
             text);
}

// No application object is created, so what these tests call must work without an event loop.
QTEST_APPLESS_MAIN(TestSearchRules)
#include "tst_searchrules.moc"
