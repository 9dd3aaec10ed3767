// SPDX-License-Identifier: MIT
// The search both programs run, in the lab: a cycle's requests on their
// schedule, its end, its list and its notices.
#include "application.h"
#include "core/protocol/discoveryprotocol.h"
#include "core/search/discoverysearch.h"
#include "core/search/searchnotices.h"
#include "lab/datagrams.h"
#include "lab/fleetprocess.h"
#include "lab/labtest.h"
#include "lab/netnslab.h"
#include "replyfactory.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <unistd.h>

#include <memory>

class TestDiscoverySearch : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void cycleSendsOnScheduleAndLists();
    void endingEarlyEndsOnce();
    void fullListIsToldOnce();
    void lossesAreCountedPerCycle();
    void refusedAsReadAreCountedInTheCycle();
    void reopeningReleasesThePort();

private:
    static InterfaceSelection::Entry labEntry();

    std::unique_ptr<NetnsLab> m_lab;
    QTemporaryDir m_dir;
};

InterfaceSelection::Entry TestDiscoverySearch::labEntry()
{
    for (const InterfaceSelection::Entry &entry : InterfaceSelection::usableEntries()) {
        if (entry.address == QLatin1String(NetnsLab::toolAddress))
            return entry;
    }
    return InterfaceSelection::Entry();
}

void TestDiscoverySearch::initTestCase()
{
    setUpApplication();
    ENTER_LAB(m_lab);
    QCOMPARE(labEntry().address, QString::fromLatin1(NetnsLab::toolAddress));
}

void TestDiscoverySearch::cleanupTestCase() { m_lab.reset(); }

void TestDiscoverySearch::cycleSendsOnScheduleAndLists()
{
    const InterfaceSelection::Entry entry = labEntry();
    DiscoverySearch search(entry);
    QString error;
    QVERIFY2(search.open(&error), qPrintable(error));
    QSignalSpy listed(&search, &DiscoverySearch::deviceListed);
    QSignalSpy ended(&search, &DiscoverySearch::cycleEnded);

    const QString expectFile = m_dir.filePath(QStringLiteral("cycle.expect"));
    FleetProcess fleet(*m_lab);
    QVERIFY2(fleet.start({ "--count", "12", "--mix", "2,1,1", "--seed", "3", "--bad", "all",
                           "--exit-after", "30000", "--expect-file", expectFile },
                         &error),
             qPrintable(error));
    const int durationMs = 1600;
    const QVector<int> times = DiscoverySearch::requestTimes(durationMs);
    fleet.clock.restart();
    search.startCycle(durationMs);
    QVERIFY(search.isRunning());
    QVERIFY(ended.wait(durationMs + 2000));
    const qint64 endedAt = fleet.clock.elapsed();
    QVERIFY2(qAbs(endedAt - durationMs) < 500, qPrintable(QString::number(endedAt)));
    QVERIFY(!search.isRunning());

    // Four requests from the chosen address and port, each with the next seq.
    QTRY_COMPARE(fleet.requests.size(), DiscoverySearch::requestsPerCycle);
    for (int i = 0; i < fleet.requests.size(); ++i) {
        const FleetProcess::Request &request = fleet.requests.at(i);
        QCOMPARE(request.from, QStringLiteral("10.77.0.1:8002"));
        QCOMPARE(request.text, DiscoveryProtocol::requestText(entry.hostId, i + 1));
        QVERIFY2(qAbs(request.atMs - times.at(i)) < 300, qPrintable(QString::number(request.atMs)));
    }
    QCOMPARE(search.requestsSent(), DiscoverySearch::requestsPerCycle);
    // None after the end.
    QTest::qWait(500);
    QCOMPARE(fleet.requests.size(), DiscoverySearch::requestsPerCycle);

    // Every valid device once, in the order deviceListed() told; the fleet's
    // bad replies are refused.
    QVERIFY(fleet.stop());
    const QList<QJsonObject> expected = FleetProcess::expectedDevices(expectFile);
    QCOMPARE(search.list().size(), expected.size());
    QCOMPARE(listed.size(), expected.size());
    for (int i = 0; i < listed.size(); ++i)
        QCOMPARE(listed.at(i).at(0).toInt(), i);
    QVERIFY(search.list().counters().refused > 0);
    const QList<FoundDevice> found = search.found();
    QCOMPARE(found.size(), expected.size());
    for (const FoundDevice &device : found) {
        QCOMPARE(device.interfaceAddress, QString::fromLatin1(NetnsLab::toolAddress));
        QCOMPARE(device.sender, QString::fromLatin1(NetnsLab::deviceAddress));
        QVERIFY(expected.contains(QJsonDocument::fromJson(device.device.deviceJson).object()));
    }
    QCOMPARE(search.cycleCounters().received, search.receiver()->counters().received);
}

void TestDiscoverySearch::endingEarlyEndsOnce()
{
    DiscoverySearch search(labEntry());
    QString error;
    QVERIFY2(search.open(&error), qPrintable(error));
    FleetProcess fleet(*m_lab);
    QVERIFY2(fleet.start({ "--count", "1", "--exit-after", "30000" }, &error), qPrintable(error));
    QSignalSpy ended(&search, &DiscoverySearch::cycleEnded);

    search.startCycle();
    QTRY_COMPARE(fleet.requests.size(), 1);
    search.endCycle();
    QCOMPARE(ended.size(), 1);
    search.endCycle();
    // The ended cycle's timers send nothing and end nothing.
    QTest::qWait(2600);
    QCOMPARE(fleet.requests.size(), 1);
    QCOMPARE(ended.size(), 1);

    // A new cycle starts afresh, its seq going on from the last.
    search.startCycle(400);
    QVERIFY(ended.wait(2000));
    QCOMPARE(ended.size(), 2);
    QTRY_COMPARE(fleet.requests.size(), 1 + DiscoverySearch::requestsPerCycle);
    QCOMPARE(fleet.requests.last().text,
             DiscoveryProtocol::requestText(search.entry().hostId,
                                            1 + DiscoverySearch::requestsPerCycle));
    QCOMPARE(search.requestsSent(), DiscoverySearch::requestsPerCycle);
    QVERIFY(fleet.stop());
}

void TestDiscoverySearch::fullListIsToldOnce()
{
    DiscoverySearch search(labEntry());
    search.setListLimit(2);
    QString error;
    QVERIFY2(search.open(&error), qPrintable(error));
    QSignalSpy full(&search, &DiscoverySearch::listFull);
    FleetProcess fleet(*m_lab);
    QVERIFY2(fleet.start({ "--count", "6", "--exit-after", "30000" }, &error), qPrintable(error));

    search.startCycle(800);
    QSignalSpy ended(&search, &DiscoverySearch::cycleEnded);
    QVERIFY(ended.wait(3000));
    QVERIFY(fleet.stop());
    QCOMPARE(search.list().size(), 2);
    // The four left out, each time they answered a request.
    QCOMPARE(search.list().counters().unlisted, quint64(4 * fleet.requests.size()));
    QCOMPARE(full.size(), 1);
    QCOMPARE(search.listFullNotice(), SearchNotices::listFull(2));

    // A new cycle forgets the devices and the notice with them.
    search.startCycle(200);
    QVERIFY(search.list().isEmpty());
    QVERIFY(search.listFullNotice().isEmpty());
    QVERIFY(ended.wait(2000));
}

void TestDiscoverySearch::lossesAreCountedPerCycle()
{
    ReceiverLimits limits;
    limits.maxDatagrams = 8;
    limits.receiveBuffer = 1;
    DiscoverySearch search(labEntry(), limits);
    QString error;
    QVERIFY2(search.open(&error), qPrintable(error));
    const int device = m_lab->deviceSocket(NetnsLab::deviceAddress, 0);
    QVERIFY(device >= 0);
    QSignalSpy ended(&search, &DiscoverySearch::cycleEnded);

    search.startCycle(1000);
    // This thread takes in nothing meanwhile, as a long stall would.
    // Datagrams that hold our host id: the receiver queues them, so the queue fills.
    const int sent = overflowReceiver(*search.receiver(), device, NetnsLab::toolAddress, 200,
                                      labEntry().hostId.toUtf8());
    ::close(device);
    QVERIFY(sent > limits.maxDatagrams);
    QVERIFY(ended.wait(3000));
    const ReceiverCounters cycle = search.cycleCounters();
    QCOMPARE(cycle.received + cycle.kernelDrops, quint64(sent));
    QVERIFY(cycle.kernelDrops > 0);
    // None of the numbered datagrams is a reply, and every one is told.
    QCOMPARE(search.tally().datagrams(), cycle.received);
    QCOMPARE(search.lostNotice(),
             SearchNotices::lostReplies(cycle, search.receiver()->receiveBufferSize(),
                                        limits.receiveBuffer));
    QVERIFY(!search.lostNotice().isEmpty());

    // The next cycle on the same receiver starts from nothing lost.
    search.startCycle(200);
    QVERIFY(ended.wait(2000));
    QCOMPARE(search.cycleCounters().kernelDrops, quint64(0));
    QVERIFY(search.lostNotice().isEmpty());
}

void TestDiscoverySearch::refusedAsReadAreCountedInTheCycle()
{
    DiscoverySearch search(labEntry());
    QString error;
    QVERIFY2(search.open(&error), qPrintable(error));
    const int device = m_lab->deviceSocket(NetnsLab::deviceAddress, 0);
    QVERIFY(device >= 0);
    QSignalSpy ended(&search, &DiscoverySearch::cycleEnded);
    const QString theirs = QStringLiteral("665544332211");
    const QByteArray foreign = ReplyFactory::datagram(
        theirs, ReplyFactory::device(3, "00:11:22:33:44:55", NetnsLab::deviceAddress));

    search.startCycle(800);
    for (int i = 0; i < 50; ++i)
        QVERIFY(sendTo(device, foreign, NetnsLab::toolAddress, 8003));
    for (int i = 0; i < 30; ++i)
        QVERIFY(sendTo(device, numberedPayload(i), NetnsLab::toolAddress, 8003));
    QVERIFY(ended.wait(3000));

    // Refused by the receiver, never handed to the list, and told as if the
    // list had refused them.
    QCOMPARE(search.cycleCounters().screened, quint64(80));
    QCOMPARE(search.cycleCounters().received, quint64(80));
    QCOMPARE(search.list().counters().refused, quint64(0));
    const IntakeTally &tally = search.tally();
    QCOMPARE(tally.datagrams(), quint64(80));
    QCOMPARE(tally.refused(ReplyRefusal::OtherHost), quint64(50));
    QCOMPARE(tally.refused(ReplyRefusal::NotReply), quint64(30));
    QCOMPARE(tally.otherHostIds(), QStringList { theirs });
    QCOMPARE(tally.senders(), QStringList { QString::fromLatin1(NetnsLab::deviceAddress) });
    QCOMPARE(search.emptySearchFacts().received, quint64(80));

    // The next cycle counts its own.
    search.startCycle(300);
    QVERIFY(sendTo(device, foreign, NetnsLab::toolAddress, 8003));
    QVERIFY(ended.wait(2000));
    ::close(device);
    QCOMPARE(search.tally().refused(ReplyRefusal::OtherHost), quint64(1));
    QCOMPARE(search.tally().datagrams(), quint64(1));
}

void TestDiscoverySearch::reopeningReleasesThePort()
{
    DiscoverySearch search(labEntry());
    QString error;
    // Each opening replaces the receiver: the old one lets go of the port first.
    for (int round = 0; round < 3; ++round)
        QVERIFY2(search.openReceiver(&error), qPrintable(error));

    // Another search on the same address cannot have it meanwhile, and says so.
    DiscoverySearch other(labEntry());
    QVERIFY(!other.openReceiver(&error));
    QCOMPARE(error, QStringLiteral("Error in binding IP and port"));
    QVERIFY(!other.open(&error));
    QCOMPARE(
        error,
        QStringLiteral("Cannot receive replies on 10.77.0.1:8003: Error in binding IP and port"));
}

QTEST_MAIN(TestDiscoverySearch)
#include "tst_discoverysearch.moc"
