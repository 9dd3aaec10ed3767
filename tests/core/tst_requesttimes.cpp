// SPDX-License-Identifier: MIT
#include "core/search/discoverysearch.h"

#include <QtTest>

// When a search sends its requests.
class TestRequestTimes : public QObject
{
    Q_OBJECT

private slots:
    void requestTimes_data();
    void requestTimes();
};

void TestRequestTimes::requestTimes_data()
{
    QTest::addColumn<int>("duration");
    QTest::addColumn<QVector<int>>("times");
    QTest::newRow("the window's cycle") << 8000 << QVector<int> { 0, 2000, 4000, 6000 };
    // Past 8000 ms the step stops growing: 20000 / 4 would be 5000, but it stays 2000 and the last
    // request still goes at 6000.
    QTest::newRow("longer: the same requests") << 20000 << QVector<int> { 0, 2000, 4000, 6000 };
    // Below 8000 all four remain and share the duration: 2000 / 4 = 500 apart.
    QTest::newRow("shorter: spread") << 2000 << QVector<int> { 0, 500, 1000, 1500 };
}

void TestRequestTimes::requestTimes()
{
    QFETCH(int, duration);
    QFETCH(QVector<int>, times);
    QCOMPARE(DiscoverySearch::requestTimes(duration), times);
}

QTEST_GUILESS_MAIN(TestRequestTimes)
#include "tst_requesttimes.moc"
