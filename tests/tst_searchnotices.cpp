// SPDX-License-Identifier: MIT
#include "searchnotices.h"

#include <QtTest>

// Checks, row by row, the text that SearchNotices::lostReplies builds from the receiver's counters
// and the granted buffer size. The data method supplies the cases and Qt Test runs the check once
// for each row. Rows share nothing, since each run fills its own counters.
class TestSearchNotices : public QObject
{
    Q_OBJECT

private slots:
    void lostReplies_data();
    void lostReplies();
};

void TestSearchNotices::lostReplies_data()
{
    QTest::addColumn<quint64>("kernelDrops");
    QTest::addColumn<quint64>("pauses");
    QTest::addColumn<bool>("dropsCounted");
    QTest::addColumn<int>("grantedBuffer");
    QTest::addColumn<QString>("starts");
    QTest::addColumn<QString>("advice"); // a part of the text, empty for no notice

    const int asked = 4194304;
    const QString lost = QStringLiteral("1200 datagrams sent to port 8003 were lost");
    const QString raise = QStringLiteral("net.core.rmem_max=4194304");
    const QString flood = QStringLiteral("Another search on the same network, or a flood");
    QTest::newRow("nothing lost") << quint64(0) << quint64(0) << true << asked << QString()
                                  << QString();
    // Where drops are counted and none were found, 3 pauses alone are no reason for a notice.
    QTest::newRow("queue was full, the buffer held") << quint64(0) << quint64(3) << true << asked
                                                     << QString() << QString();
    QTest::newRow("a burst outran a capped buffer")
        << quint64(1200) << quint64(0) << true << 425984 << lost << raise;
    // The grant of 8388608 is above the 4194304 asked for, so a higher limit would not help and
    // the advice turns to other traffic.
    QTest::newRow("a burst outran the full buffer")
        << quint64(1200) << quint64(0) << true << 2 * asked << lost << flood;
    // The buffer is as capped as in the first burst row, but with 2 pauses the flood advice is
    // expected instead of the limit.
    QTest::newRow("the queue was full") << quint64(1200) << quint64(2) << true << 425984 << lost
                                        << flood;
    QTest::newRow("one datagram") << quint64(1) << quint64(0) << true << 425984
                                  << "1 datagram sent to port 8003 was lost" << raise;
    // Windows keeps no drop count: a full queue is all there is to tell.
    QTest::newRow("no drop count, queue was full")
        << quint64(0) << quint64(1) << false << asked << "Replies may have been lost" << flood;
    QTest::newRow("no drop count, queue never full")
        << quint64(0) << quint64(0) << false << asked << QString() << QString();
}

void TestSearchNotices::lostReplies()
{
    QFETCH(quint64, kernelDrops);
    QFETCH(quint64, pauses);
    QFETCH(bool, dropsCounted);
    QFETCH(int, grantedBuffer);
    QFETCH(QString, starts);
    QFETCH(QString, advice);

    ReceiverCounters counters;
    counters.received = 5000;
    counters.kernelDrops = kernelDrops;
    counters.pauses = pauses;
    counters.dropsCounted = dropsCounted;
    const QString text = SearchNotices::lostReplies(counters, grantedBuffer, 4194304);
    QVERIFY2(text.startsWith(starts), qPrintable(text));
    QVERIFY2(text.contains(advice), qPrintable(text));
    // startsWith and contains both accept an empty argument, so in a row that expects no notice
    // only this comparison catches an unwanted text.
    QCOMPARE(text.isEmpty(), starts.isEmpty());
}

QTEST_APPLESS_MAIN(TestSearchNotices)
#include "tst_searchnotices.moc"
