// SPDX-License-Identifier: MIT
#include "devicelist.h"
#include "devicerecords.h"
#include "keyedhash.h"
#include "replyfactory.h"

#include <QtTest>

#include <algorithm>
#include <vector>

namespace {

// The host id the tests listen under; a reply has to carry it to be accepted.
const QString ourId = QStringLiteral("0A1B2C3D4E5F");

// The id gives the MAC and the address, so different ids are different devices: id 5 becomes
// AA:BB:00:00:00:05 at 10.0.0.5. The MAC pads to two digits, so keep ids below 100. Without a name
// the alias from ReplyFactory stays, here dev-5.
QJsonObject device(int id, const QString &name = QString())
{
    QJsonObject d = ReplyFactory::device(id, QStringLiteral("AA:BB:00:00:00:%1").arg(id, 2, 10, QLatin1Char('0')),
                                         QStringLiteral("10.0.0.%1").arg(id));
    if (!name.isEmpty())
        d.insert(QStringLiteral("alias"), name);
    return d;
}

} // namespace

// The intake every front end fills its list through: what it lists, drops
// and counts, and that no reply can make its duplicate check slow.
class TestDeviceList : public QObject
{
    Q_OBJECT

private slots:
    void take_data();
    void take();
    void keyedHashMatchesPublishedVectors();
    void collidingNamesSpreadOverTheTable();
};

// Each row is a sequence of datagrams for one fresh list, with one expected letter per datagram in
// the same order.
void TestDeviceList::take_data()
{
    using ReplyFactory::ack;
    using ReplyFactory::datagram;
    using ReplyFactory::with;
    QTest::addColumn<QByteArrayList>("datagrams");
    QTest::addColumn<QString>("hostId");
    QTest::addColumn<int>("limit");
    // One letter per datagram: L listed, D duplicate, R refused, U unlisted.
    QTest::addColumn<QString>("outcomes");

    const QByteArray one = datagram(ourId, device(1));
    QTest::newRow("new, again, another") << QByteArrayList { one, one, datagram(ourId, device(2)) }
                                         << ourId << 10 << "LDL";
    // A new version makes a second entry and does not replace the first. The third datagram
    // therefore still matches the first entry and is a duplicate, which leaves two listed.
    QTest::newRow("changed values are listed again")
        << QByteArrayList { one, datagram(ourId, with(device(1), "version", "V2.0.0")), one }
        << ourId << 10 << "LLD";
    // The extra key changes only the raw JSON and none of the values that tell records apart, so
    // the second datagram is a duplicate.
    QTest::newRow("raw JSON alone is no change")
        << QByteArrayList { one, datagram(ourId, with(device(1), "extra", "x")) } << ourId << 10
        << "LD";
    // Each datagram has a single reason to be refused, so a check that is lost shows as one wrong
    // letter. The last one is empty.
    QTest::newRow("refused: another host id, failed, other command, unreadable")
        << QByteArrayList { datagram(QStringLiteral("FFFFFFFFFFFF"), device(1)),
                            datagram(with(ack(ourId), "status", "failed"), device(1)),
                            datagram(with(ack(ourId), "cmd", "config set device"), device(1)),
                            QByteArray("not base64 json"), QByteArray() }
        << ourId << 10 << "RRRRR";
    // An empty or absent host id in the reply would compare equal to our empty one, so equality
    // alone must not be enough to accept it.
    QTest::newRow("we carry no host id: nothing is accepted")
        << QByteArrayList { datagram(QString(), device(1)),
                            datagram(with(ack(QString()), "hostid", QJsonValue::Undefined), device(2)) }
        << QString() << 10 << "RR";
    // With a limit of 2 the third device is counted as unlisted. The first one comes again after
    // that and is still a duplicate, so the duplicate check has to run before the limit is
    // applied.
    QTest::newRow("full: new ones are counted, repeats stay duplicates")
        << QByteArrayList { one, datagram(ourId, device(2)), datagram(ourId, device(3)), one }
        << ourId << 2 << "LLUD";
}

void TestDeviceList::take()
{
    QFETCH(QByteArrayList, datagrams);
    QFETCH(QString, hostId);
    QFETCH(int, limit);
    QFETCH(QString, outcomes);

    DeviceList list;
    list.setLimit(limit);
    QString got;
    // The result of take() is used as an index: 0 gives R, 1 D, 2 U and 3 L. If the order of the
    // enumerators changes, this string must change with it.
    for (const QByteArray &d : std::as_const(datagrams))
        got += QLatin1Char("RDUL"[list.take(d, hostId)]);
    QCOMPARE(got, outcomes);
    // The expected letters also give the expected size and counters: LLUD means two listed, one
    // unlisted and one duplicate.
    QCOMPARE(list.size(), int(outcomes.count(QLatin1Char('L'))));
    QCOMPARE(list.counters().duplicates, quint64(outcomes.count(QLatin1Char('D'))));
    QCOMPARE(list.counters().refused, quint64(outcomes.count(QLatin1Char('R'))));
    QCOMPARE(list.counters().unlisted, quint64(outcomes.count(QLatin1Char('U'))));
    // The listed devices all keep the factory's default chip and device type, so they all fall
    // into one class.
    QCOMPARE(list.count(DeviceClassifier::Transmitter), list.size());

    // Clearing drops the entries and the counters but keeps the limit, which is a setting and not
    // a result.
    list.clear();
    QVERIFY(list.isEmpty());
    QCOMPARE(list.counters().refused, quint64(0));
    QCOMPARE(list.limit(), limit);
}

void TestDeviceList::keyedHashMatchesPublishedVectors()
{
    // SipHash-2-4's reference vectors: key 00..0f, message 00, 01, ... of
    // each length.
    const quint64 k0 = 0x0706050403020100ULL;
    // Both halves of the key are read with the lowest byte first, so byte 08 is the low end of k1.
    const quint64 k1 = 0x0f0e0d0c0b0a0908ULL;
    const unsigned char message[15] = { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14 };
    // The lengths sit around the 8-byte block: 0, 1 and 7 never fill one, 8 fills exactly one, and
    // 15 leaves 7 bytes over.
    const struct
    {
        std::size_t length;
        quint64 hash;
    } vectors[] = { { 0, 0x726fdb47dd0e0e31ULL }, { 1, 0x74f839c593dc67fdULL },
                    { 7, 0xab0200f58b01d137ULL }, { 8, 0x93f5f5799a932462ULL },
                    { 15, 0xa129ca6149be45e5ULL } };
    for (const auto &v : vectors) {
        QCOMPARE(KeyedHash(k0, k1).add(message, v.length).result(), v.hash);
        // Fed in pieces, the same.
        KeyedHash pieces(k0, k1);
        // Single bytes make a block fill up across calls, so the hash must carry an unfinished
        // block from one add() to the next.
        for (std::size_t i = 0; i < v.length; ++i)
            pieces.add(message + i, 1);
        QCOMPARE(pieces.result(), v.hash);
    }
    // Texts are added with their length, so a border cannot move unseen.
    QVERIFY(KeyedHash().add(QStringLiteral("ab")).add(QStringLiteral("c")).result()
            != KeyedHash().add(QStringLiteral("a")).add(QStringLiteral("bc")).result());
}

void TestDeviceList::collidingNamesSpreadOverTheTable()
{
    // Names that all share one unkeyed hash must spread over the identity
    // table like any others, and all be listed.
    const QStringList names = DeviceRecords::collidingNames(12);
    // Makes sure first that the names do collide without a key; otherwise a good spread below
    // would prove nothing.
    for (const QString &name : names)
        QCOMPARE(DeviceRecords::unkeyedHash(name), DeviceRecords::unkeyedHash(names.constFirst()));

    std::vector<uint> hashes;
    DeviceList list;
    for (const QString &name : names) {
        // MAC and address are the same for every name, so only the name can make the keyed hashes
        // differ.
        DEVICEINFO record = DeviceRecords::device(QStringLiteral("AA:BB:00:00:00:01"),
                                                  QStringLiteral("10.0.0.5"), name);
        hashes.push_back(qHash(DeviceIdentity { record }));
        // The id is the same each time, so the replies differ in the alias alone, and each must
        // still be listed as a device of its own.
        QCOMPARE(list.take(ReplyFactory::datagram(ourId, device(1, name)), ourId), DeviceList::Listed);
    }
    QCOMPARE(list.size(), names.size());
    // std::unique drops only equal neighbours, so the hashes have to be sorted before the distinct
    // ones are counted.
    std::sort(hashes.begin(), hashes.end());
    const auto distinct = std::unique(hashes.begin(), hashes.end()) - hashes.begin();
    // 32-bit values of a keyed hash: a chance coincidence or two at most.
    QVERIFY2(distinct >= names.size() - 2, qPrintable(QString::number(distinct)));
}

QTEST_APPLESS_MAIN(TestDeviceList)
#include "tst_devicelist.moc"
