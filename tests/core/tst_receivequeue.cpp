// SPDX-License-Identifier: MIT
#include "core/net/datagramdelivery.h"
#include "core/net/receivequeue.h"

#include <QSignalSpy>
#include <QtEndian>
#include <QtTest>

#include <atomic>
#include <thread>

namespace {

// The largest datagram the queues below keep room for, and its cost.
constexpr int largest = 1000;
constexpr qint64 largestCost = largest + 64;

ReceiverLimits limitsOf(int maxDatagrams, qint64 maxBytes)
{
    ReceiverLimits limits;
    limits.maxDatagrams = maxDatagrams;
    limits.maxBytes = maxBytes;
    return limits;
}

QByteArray numbered(int i, int size)
{
    QByteArray bytes = QByteArray::number(i) + '.';
    return bytes + QByteArray(qMax(0, size - bytes.size()), 'x');
}

int numberOf(const QByteArray &bytes) { return bytes.left(bytes.indexOf('.')).toInt(); }

// 10.77.0.2 as the system gives it.
const quint32 device = qToBigEndian(quint32(0x0A4D0002));

// Adds datagrams of size bytes while the batch has room, from number first;
// returns how many it added.
int fill(ReceiveQueue &queue, int size, int first = 0)
{
    ReceiveQueue::Batch batch = queue.startBatch();
    while (batch.hasRoom())
        batch.add(numbered(first + batch.size(), size), device);
    const int added = batch.size();
    queue.push(std::move(batch));
    return added;
}

qint64 costOf(const QVector<ReceivedDatagram> &datagrams)
{
    qint64 bytes = 0;
    for (const ReceivedDatagram &datagram : datagrams)
        bytes += ReceiveQueue::cost(datagram.bytes);
    return bytes;
}

} // namespace

// The receiver's bounded queue and its delivery to the thread it reports
// on, with no socket: what the receiving thread may add, when it must stop
// reading and resume, what is counted, and how the queue is handed over.
class TestReceiveQueue : public QObject
{
    Q_OBJECT

private slots:
    void boundStopsTheReader_data();
    void boundStopsTheReader();
    void readingResumesAtHalf_data();
    void readingResumesAtHalf();
    void countsWhatItReadsAndSkips();
    void refusedAsReadTakeNoRoom();
    void tellsTheDeliveringSideOnce();
    void twoThreadsKeepOrderAndBound();

    void deliveryGathersAndKeepsOrder();
    void aLongBurstIsDeliveredInSlices();
    void deliveryResumesAPausedReader();
    void deliverAllTakesWhatWaits();
};

void TestReceiveQueue::boundStopsTheReader_data()
{
    QTest::addColumn<int>("maxDatagrams");
    QTest::addColumn<qint64>("maxBytes");
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("expected");

    QTest::newRow("datagrams") << 8 << qint64(1 << 20) << 100 << 8;
    // 164 bytes each, and room kept for the largest: 18 * 164 + 1064 > 4000.
    QTest::newRow("bytes") << 1000 << qint64(4000) << 100 << 18;
    QTest::newRow("room for the largest once") << 10 << largestCost << 100 << 1;
    QTest::newRow("datagrams of the largest size") << 1000 << 10 * largestCost << largest << 10;
    // 74 bytes each: 101 * 74 + 1064 > 8464.
    QTest::newRow("small datagrams") << 1000 << qint64(74 * 100 + largestCost) << 10 << 101;
}

void TestReceiveQueue::boundStopsTheReader()
{
    QFETCH(int, maxDatagrams);
    QFETCH(qint64, maxBytes);
    QFETCH(int, size);
    QFETCH(int, expected);

    ReceiveQueue queue(limitsOf(maxDatagrams, maxBytes), largest);
    QVERIFY(!queue.isPaused());
    // In two batches: the second starts from what the queue already holds.
    ReceiveQueue::Batch first = queue.startBatch();
    for (int i = 0; i < expected / 2; ++i)
        first.add(numbered(i, size), device);
    queue.push(std::move(first));
    QVERIFY(!queue.isPaused() || expected / 2 == expected);
    QCOMPARE(expected / 2 + fill(queue, size, expected / 2), expected);

    const ReceiveQueue::Held held = queue.held();
    QCOMPARE(held.datagrams, expected);
    QVERIFY(held.datagrams <= maxDatagrams);
    QVERIFY(held.bytes <= maxBytes);
    QVERIFY(queue.isPaused());
    QVERIFY(!queue.startBatch().hasRoom());
    const ReceiverCounters counters = queue.counters();
    QCOMPARE(counters.received, quint64(expected));
    QCOMPARE(counters.pauses, quint64(1));
    // A reader woken while paused finds no room, and no new pause is counted.
    QCOMPARE(fill(queue, size), 0);
    QCOMPARE(queue.counters().pauses, quint64(1));
}

void TestReceiveQueue::readingResumesAtHalf_data()
{
    QTest::addColumn<int>("maxDatagrams");
    QTest::addColumn<qint64>("maxBytes");
    QTest::addColumn<int>("size");
    // Released one by one, from the first: how many until reading resumes.
    QTest::addColumn<int>("releasedToResume");

    // Ten held: resumes at five.
    QTest::newRow("datagrams") << 10 << qint64(1 << 20) << 100 << 5;
    // Eighteen of 164 bytes held (2952); resumes at 2000 or less: twelve held.
    QTest::newRow("bytes") << 1000 << qint64(4000) << 100 << 6;
    // Both bounds must be down to half: paused at the bytes' bound with
    // eighteen held, the bytes are down to half at twelve, the datagrams at ten.
    QTest::newRow("both") << 20 << qint64(4000) << 100 << 8;
}

void TestReceiveQueue::readingResumesAtHalf()
{
    QFETCH(int, maxDatagrams);
    QFETCH(qint64, maxBytes);
    QFETCH(int, size);
    QFETCH(int, releasedToResume);

    ReceiveQueue queue(limitsOf(maxDatagrams, maxBytes), largest);
    const int held = fill(queue, size);
    QVERIFY(queue.isPaused());
    const QVector<ReceivedDatagram> taken = queue.takeForPass();
    QCOMPARE(taken.size(), held);
    // Taken is not released: the queue still holds what is being delivered.
    QCOMPARE(queue.held().datagrams, held);
    QVERIFY(queue.isPaused());

    for (int i = 0; i < releasedToResume; ++i) {
        const bool resumes = queue.release(1, ReceiveQueue::cost(taken.at(i).bytes));
        QCOMPARE(resumes, i == releasedToResume - 1);
        QCOMPARE(queue.isPaused(), !resumes);
    }
    QCOMPARE(queue.held().datagrams, held - releasedToResume);
    // Once resumed, releasing more wakes nobody again.
    QVERIFY(!queue.release(1, ReceiveQueue::cost(taken.at(releasedToResume).bytes)));

    // Reading fills the queue again, as far as the bound, and pauses again.
    QVERIFY(fill(queue, size, held) > 0);
    QVERIFY(queue.isPaused());
    QCOMPARE(queue.counters().pauses, quint64(2));
    QVERIFY(queue.held().datagrams <= maxDatagrams);
    QVERIFY(queue.held().bytes <= maxBytes);
}

void TestReceiveQueue::countsWhatItReadsAndSkips()
{
    ReceiveQueue queue(ReceiverLimits(), largest);
    ReceiveQueue::Batch batch = queue.startBatch();
    batch.add("first", device);
    batch.skipOversized();
    batch.add("second", qToBigEndian(quint32(0x0A4D0003)));
    batch.skipOversized();
    QVERIFY(queue.push(std::move(batch)));

    const ReceiverCounters counters = queue.counters();
    QCOMPARE(counters.received, quint64(2));
    QCOMPARE(counters.oversized, quint64(2));
    QCOMPARE(counters.pauses, quint64(0));
    // What the system drops is the sockets' to count, not the queue's.
    QCOMPARE(counters.kernelDrops, quint64(0));
    QCOMPARE(queue.held().datagrams, 2);
    QCOMPARE(queue.held().bytes, qint64(5 + 64 + 6 + 64));

    // Skipped datagrams are never passed on; the rest keep order and sender.
    const QVector<ReceivedDatagram> taken = queue.takeForPass();
    QCOMPARE(taken.size(), 2);
    QCOMPARE(taken.at(0).bytes, QByteArray("first"));
    QCOMPARE(taken.at(0).sender, device);
    QCOMPARE(taken.at(1).bytes, QByteArray("second"));
    QCOMPARE(taken.at(1).sender, qToBigEndian(quint32(0x0A4D0003)));
    QVERIFY(queue.takeForPass().isEmpty());
    QVERIFY(!queue.release(2, costOf(taken)));
    QCOMPARE(queue.held().datagrams, 0);
    QCOMPARE(queue.held().bytes, qint64(0));
}

void TestReceiveQueue::refusedAsReadTakeNoRoom()
{
    // Room for four: far more refusals than that never pause the reader.
    ReceiveQueue queue(limitsOf(4, 100 * largestCost), largest);
    QVERIFY(queue.startBatch().hostId().isEmpty());
    queue.setHostId("ours");
    const ReplyRefusal::Verdict foreign { ReplyRefusal::OtherHost, QStringLiteral("theirs") };
    const ReplyRefusal::Verdict noise { ReplyRefusal::NotReply, QString() };
    ReplyRefusal::Tally expected;
    for (int round = 0; round < 3; ++round) {
        ReceiveQueue::Batch batch = queue.startBatch();
        QCOMPARE(batch.hostId(), QByteArray("ours"));
        for (int i = 0; i < 100; ++i) {
            const quint32 sender = qToBigEndian(quint32(0x0A4D0000 + i % 7));
            const ReplyRefusal::Verdict &verdict = i % 3 ? foreign : noise;
            batch.refuse(verdict, sender);
            expected.count(verdict, sender);
            QVERIFY(batch.hasRoom());
        }
        batch.add(numbered(round, 10), device);
        queue.push(std::move(batch));
        QVERIFY(!queue.isPaused());
    }

    const ReceiverCounters counters = queue.counters();
    QCOMPARE(counters.received, quint64(303));
    QCOMPARE(counters.screened, quint64(300));
    QCOMPARE(counters.pauses, quint64(0));
    QCOMPARE(queue.held().datagrams, 3);
    QCOMPARE(queue.takeForPass().size(), 3);

    // Counted across batches as one by one, then taken once.
    const ReplyRefusal::Tally screened = queue.takeScreened();
    QCOMPARE(screened.total(), quint64(300));
    for (const ReplyRefusal::Reason reason : { ReplyRefusal::OtherHost, ReplyRefusal::NotReply })
        QCOMPARE(screened.refused(reason), expected.refused(reason));
    QCOMPARE(screened.senders(), expected.senders());
    QCOMPARE(screened.hostIds(), expected.hostIds());
    // Two of every three in each round of a hundred.
    QCOMPARE(screened.hostIds().value(QStringLiteral("theirs")), quint64(3 * 66));
    QVERIFY(queue.takeScreened().isEmpty());
}

void TestReceiveQueue::tellsTheDeliveringSideOnce()
{
    ReceiveQueue queue(ReceiverLimits(), largest);
    auto pushOne = [&](const QByteArray &bytes) {
        ReceiveQueue::Batch batch = queue.startBatch();
        batch.add(bytes, device);
        return queue.push(std::move(batch));
    };

    QVERIFY(pushOne("a"));
    // Told already: the pass on its way takes this too.
    QVERIFY(!pushOne("b"));
    QCOMPARE(queue.takeForPass().size(), 2);
    // The pass goes on until it finds nothing.
    QVERIFY(!pushOne("c"));
    QCOMPARE(queue.takeForPass().size(), 1);
    QVERIFY(queue.takeForPass().isEmpty());
    QVERIFY(pushOne("d"));

    // Taking outside the passes leaves the pass told of to end itself.
    QCOMPARE(queue.takeAll().size(), 1);
    QVERIFY(queue.takeAll().isEmpty());
    QVERIFY(!pushOne("e"));
    QCOMPARE(queue.takeForPass().size(), 1);
    QVERIFY(queue.takeForPass().isEmpty());

    // A batch of skipped datagrams only has nothing to tell.
    ReceiveQueue::Batch skipped = queue.startBatch();
    skipped.skipOversized();
    QVERIFY(!queue.push(std::move(skipped)));
    QVERIFY(pushOne("f"));
}

void TestReceiveQueue::twoThreadsKeepOrderAndBound()
{
    // A queue far smaller than the stream, so the reader pauses again and
    // again; the reader waits out each pause as the receiver waits for its
    // wake-up.
    const ReceiverLimits limits = limitsOf(32, 32 * 200);
    ReceiveQueue queue(limits, largest);
    const int total = 4000;
    std::atomic<bool> overBound { false };
    // Set when this thread gives up, so a queue that never resumes fails
    // the test instead of holding it.
    std::atomic<bool> stop { false };
    std::thread reader([&] {
        int next = 0;
        while (next < total && !stop) {
            if (queue.isPaused()) {
                std::this_thread::yield();
                continue;
            }
            ReceiveQueue::Batch batch = queue.startBatch();
            while (batch.hasRoom() && next < total) {
                batch.add(numbered(next, 1 + next % 90), device);
                ++next;
            }
            queue.push(std::move(batch));
            const ReceiveQueue::Held held = queue.held();
            if (held.datagrams > limits.maxDatagrams || held.bytes > limits.maxBytes)
                overBound = true;
        }
    });

    int delivered = 0;
    int inOrder = 0;
    QElapsedTimer waited;
    waited.start();
    while (delivered < total && waited.elapsed() < 20000) {
        const QVector<ReceivedDatagram> taken = queue.takeForPass();
        for (const ReceivedDatagram &datagram : taken) {
            if (numberOf(datagram.bytes) == delivered)
                ++inOrder;
            ++delivered;
        }
        queue.release(taken.size(), costOf(taken));
        // Slower than the reader, so it runs into the bound.
        if (!taken.isEmpty())
            QThread::usleep(200);
    }
    stop = true;
    reader.join();

    QCOMPARE(delivered, total);
    QCOMPARE(inOrder, total);
    QVERIFY(!overBound);
    const ReceiverCounters counters = queue.counters();
    QCOMPARE(counters.received, quint64(total));
    QVERIFY(counters.pauses > 0);
    QCOMPARE(queue.held().datagrams, 0);
    QCOMPARE(queue.held().bytes, qint64(0));
}

void TestReceiveQueue::deliveryGathersAndKeepsOrder()
{
    ReceiveQueue queue(ReceiverLimits(), largest);
    DatagramDelivery delivery(&queue);
    QByteArrayList payloads;
    QStringList senders;
    connect(&delivery, &DatagramDelivery::datagram, this,
            [&](const QByteArray &bytes, const QString &sender) {
                payloads << bytes;
                senders << sender;
            });

    const int sent = 100;
    for (int i = 0; i < sent; ++i) {
        ReceiveQueue::Batch batch = queue.startBatch();
        batch.add(numbered(i, 20), device);
        if (queue.push(std::move(batch)))
            delivery.announce();
    }
    // Nothing is reported before this thread's events run, nor at once.
    QVERIFY(payloads.isEmpty());
    QCoreApplication::processEvents();
    QVERIFY(payloads.isEmpty());

    QTRY_COMPARE_WITH_TIMEOUT(payloads.size(), sent, 5000);
    for (int i = 0; i < sent; ++i) {
        QCOMPARE(numberOf(payloads.at(i)), i);
        QCOMPARE(senders.at(i), QStringLiteral("10.77.0.2"));
    }
    QCOMPARE(queue.held().datagrams, 0);
    QCOMPARE(queue.held().bytes, qint64(0));
}

void TestReceiveQueue::aLongBurstIsDeliveredInSlices()
{
    ReceiveQueue queue(ReceiverLimits(), largest);
    DatagramDelivery delivery(&queue);
    // Each report costs a millisecond; an event posted at the first report
    // notes how many came before it ran.
    const int sent = 100;
    QVector<int> order;
    int reportedWhenLetIn = -1;
    connect(&delivery, &DatagramDelivery::datagram, this, [&](const QByteArray &bytes) {
        if (order.isEmpty())
            QMetaObject::invokeMethod(
                this, [&] { reportedWhenLetIn = order.size(); }, Qt::QueuedConnection);
        order << numberOf(bytes);
        QThread::msleep(1);
    });

    ReceiveQueue::Batch batch = queue.startBatch();
    for (int i = 0; i < sent; ++i)
        batch.add(numbered(i, 20), device);
    QVERIFY(queue.push(std::move(batch)));
    delivery.announce();

    QTRY_COMPARE_WITH_TIMEOUT(order.size(), sent, 10000);
    QVERIFY2(reportedWhenLetIn > 0 && reportedWhenLetIn < sent,
             qPrintable(QString::number(reportedWhenLetIn)));
    for (int i = 0; i < sent; ++i)
        QCOMPARE(order.at(i), i);
}

void TestReceiveQueue::deliveryResumesAPausedReader()
{
    ReceiveQueue queue(limitsOf(8, 1 << 20), largest);
    DatagramDelivery delivery(&queue);
    QSignalSpy resumed(&delivery, &DatagramDelivery::readingResumes);
    QSignalSpy reported(&delivery, &DatagramDelivery::datagram);

    QCOMPARE(fill(queue, 20), 8);
    QVERIFY(queue.isPaused());
    delivery.announce();
    QTRY_COMPARE_WITH_TIMEOUT(reported.size(), 8, 5000);
    QCOMPARE(resumed.size(), 1);
    QVERIFY(!queue.isPaused());

    // The reader fills it again; the next delivery resumes it again.
    QCOMPARE(fill(queue, 20, 8), 8);
    delivery.announce();
    QTRY_COMPARE_WITH_TIMEOUT(reported.size(), 16, 5000);
    QCOMPARE(resumed.size(), 2);
    QCOMPARE(queue.counters().pauses, quint64(2));
}

void TestReceiveQueue::deliverAllTakesWhatWaits()
{
    ReceiveQueue queue(limitsOf(8, 1 << 20), largest);
    DatagramDelivery delivery(&queue);
    QSignalSpy resumed(&delivery, &DatagramDelivery::readingResumes);
    QByteArrayList payloads;
    connect(&delivery, &DatagramDelivery::datagram, this,
            [&](const QByteArray &bytes) { payloads << bytes; });

    QCOMPARE(fill(queue, 20), 8);
    delivery.announce();
    // At once, before any event, in arrival order; and the reader resumes.
    QCOMPARE(delivery.deliverAll(), 8);
    QCOMPARE(payloads.size(), 8);
    for (int i = 0; i < 8; ++i)
        QCOMPARE(numberOf(payloads.at(i)), i);
    QCOMPARE(resumed.size(), 1);
    QCOMPARE(queue.held().datagrams, 0);

    // The pass already announced finds nothing and reports nothing twice.
    QTest::qWait(2 * DatagramDelivery::gatherMs + 50);
    QCOMPARE(payloads.size(), 8);
    QCOMPARE(delivery.deliverAll(), 0);

    // What comes next is announced and delivered as usual.
    ReceiveQueue::Batch batch = queue.startBatch();
    batch.add("after", device);
    QVERIFY(queue.push(std::move(batch)));
    delivery.announce();
    QTRY_COMPARE_WITH_TIMEOUT(payloads.size(), 9, 5000);
    QCOMPARE(payloads.constLast(), QByteArray("after"));
}

QTEST_GUILESS_MAIN(TestReceiveQueue)
#include "tst_receivequeue.moc"
