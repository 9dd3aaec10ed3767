// SPDX-License-Identifier: MIT
// The simulated fleet's replies, checked against the tool's own decoding and
// acceptance rules, and the fleet's make-up.

#include "core/list/deviceclassifier.h"
#include "core/protocol/discoveryprotocol.h"
#include "fleetoptions.h"
#include "replybuilder.h"
#include "roster.h"
#include "core/net/socketlayer.h"

#include <QJsonObject>
#include <QRegularExpression>
#include <QtTest>

using namespace Fleet;

Q_DECLARE_METATYPE(Misbehaviour::Kind)

namespace {

const QString hostId = QStringLiteral("0A1B2C3D4E5F");
constexpr int valid = -1;

RequestEcho echo() { return RequestEcho { hostId, QJsonValue(5) }; }

QByteArray build(int kind, const SimDevice &device, int variant)
{
    if (kind == valid)
        return ReplyBuilder::datagram(device, echo());
    QRandomGenerator rng(42);
    return ReplyBuilder::misbehaving(Misbehaviour::Kind(kind), device, echo(), variant, rng);
}

Misbehaviour::Counts allClasses(int count)
{
    Misbehaviour::Counts counts;
    counts.perKind.fill(count);
    return counts;
}

} // namespace

class TestFleetReplies : public QObject
{
    Q_OBJECT

private slots:
    void replyClasses_data();
    void replyClasses();
    void hostIdVariants_data();
    void hostIdVariants();
    void caseHostNeedsLetters();
    void paddingSits();
    void oversizedJustOver();
    void modelSplit_data();
    void modelSplit();
    void sameSeedSameFleet();
    void devicesNeverRepeat();
    void changedDiffersInOneField();
    void foreignReply_data();
    void foreignReply();
    void forgedDevices_data();
    void forgedDevices();
    void misbehaviourList_data();
    void misbehaviourList();
    void mixWeights_data();
    void mixWeights();
    void arguments_data();
    void arguments();
};

void TestFleetReplies::replyClasses_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("variant");
    QTest::addColumn<bool>("decodes");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<bool>("tooLarge");

    QTest::newRow("correct") << valid << 0 << true << true << false;
    const struct
    {
        Misbehaviour::Kind kind;
        int variants;
        bool decodes;
        bool accepted;
        bool tooLarge;
    } table[] = {
        { Misbehaviour::WrongHost, 1, true, false, false },
        { Misbehaviour::CaseHost, 1, true, false, false },
        { Misbehaviour::FailStatus, 3, true, false, false },
        { Misbehaviour::WrongCmd, 3, true, false, false },
        { Misbehaviour::Garbage, 2, false, false, false },
        { Misbehaviour::NonBase64, 1, false, false, false },
        { Misbehaviour::TrailingZeros, 3, true, true, false },
        // Right in content; only its size keeps it out.
        { Misbehaviour::Oversized, 2, true, true, true },
        { Misbehaviour::Repeat, 1, true, true, false },
        { Misbehaviour::Changed, 1, true, true, false },
        { Misbehaviour::Late, 1, true, true, false },
    };
    for (const auto &row : table) {
        for (int variant = 0; variant < row.variants; ++variant) {
            QTest::addRow("%s/%d", qPrintable(Misbehaviour::name(row.kind)), variant)
                << int(row.kind) << variant << row.decodes << row.accepted << row.tooLarge;
        }
    }
}

void TestFleetReplies::replyClasses()
{
    QFETCH(int, kind);
    QFETCH(int, variant);
    QFETCH(bool, decodes);
    QFETCH(bool, accepted);
    QFETCH(bool, tooLarge);

    DeviceGenerator generator(3);
    const SimDevice device = generator.make(Model::Receiver);
    const QByteArray payload = build(kind, device, variant);
    QVERIFY(!payload.isEmpty());
    QCOMPARE(payload.size() > DiscoveryProtocol::maxDatagramSize, tooLarge);

    QJsonDocument document;
    QCOMPARE(DiscoveryProtocol::decodeDatagram(payload, &document), decodes);
    if (!decodes)
        return;
    DEVICEINFO record;
    QCOMPARE(DiscoveryProtocol::parseReply(document, hostId, record), accepted);
    if (!accepted)
        return;
    QCOMPARE(record.id, device.id);
    QCOMPARE(record.devmac, device.devmac);
    QCOMPARE(record.devaddr, device.devaddr);
    QCOMPARE(record.httpport, 80);
    const QJsonObject ack = document.object().value(QLatin1String("ack")).toObject();
    QCOMPARE(ack.value(QLatin1String("seq")).toInt(), 5);
    QCOMPARE(ack.value(QLatin1String("deviceid")).toString(), QString::number(device.id));
    if (!tooLarge)
        QCOMPARE(document.object().value(QLatin1String("device")).toObject(), device.toJson());
}

void TestFleetReplies::hostIdVariants_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("other");
    QTest::addColumn<QString>("swapped");

    QTest::newRow("upper") << hostId << "0A1B2C3D4E50"
                           << "0a1b2c3d4e5f";
    QTest::newRow("ends in 0") << "AABBCCDDEE00"
                               << "AABBCCDDEE01"
                               << "aabbccddee00";
    QTest::newRow("mixed") << "aB"
                           << "a0"
                           << "Ab";
    QTest::newRow("empty") << ""
                           << "0123456789AB"
                           << "";
    QTest::newRow("digits") << "123456"
                            << "123450"
                            << "123456";
}

void TestFleetReplies::hostIdVariants()
{
    QFETCH(QString, host);
    QFETCH(QString, other);
    QFETCH(QString, swapped);

    QCOMPARE(ReplyBuilder::otherHostId(host), other);
    QVERIFY(ReplyBuilder::otherHostId(host).compare(host, Qt::CaseInsensitive) != 0);
    QCOMPARE(ReplyBuilder::swappedCase(host), swapped);
}

void TestFleetReplies::caseHostNeedsLetters()
{
    DeviceGenerator generator(1);
    const SimDevice device = generator.make(Model::Transmitter);
    QRandomGenerator rng(1);
    const RequestEcho digitsOnly { QStringLiteral("123456789012"), QJsonValue(1) };
    QVERIFY(
        ReplyBuilder::misbehaving(Misbehaviour::CaseHost, device, digitsOnly, 0, rng).isEmpty());
}

void TestFleetReplies::paddingSits()
{
    DeviceGenerator generator(1);
    const SimDevice device = generator.make(Model::WallPlate);
    const QByteArray text = ReplyBuilder::text(device, echo());
    for (int variant = 0; variant < 3; ++variant) {
        const QByteArray payload = build(Misbehaviour::TrailingZeros, device, variant);
        const QByteArray decoded = QByteArray::fromBase64(payload);
        // Zero bytes after the JSON, inside the Base64...
        QVERIFY(decoded.startsWith(text + '\0'));
        QCOMPARE(decoded.count('\0'), decoded.size() - text.size());
        // ...and zero or line-break bytes after the Base64 text.
        const QRegularExpression shape(QStringLiteral("^[A-Za-z0-9+/]+=*([\\x00\\r\\n]+)$"));
        const auto match = shape.match(QString::fromLatin1(payload.constData(), payload.size()));
        QVERIFY2(match.hasMatch(), payload.right(8).toHex().constData());
    }
}

void TestFleetReplies::oversizedJustOver()
{
    DeviceGenerator generator(1);
    const SimDevice device = generator.make(Model::Transmitter);
    QCOMPARE(build(Misbehaviour::Oversized, device, 0).size(),
             DiscoveryProtocol::maxDatagramSize + 4);
    QVERIFY(build(Misbehaviour::Oversized, device, 1).size() > 5000);
}

void TestFleetReplies::modelSplit_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("mix");
    QTest::addColumn<int>("transmitters");
    QTest::addColumn<int>("receivers");
    QTest::addColumn<int>("wallPlates");

    QTest::newRow("even") << 12 << "1,1,1" << 4 << 4 << 4;
    QTest::newRow("remainder") << 10 << "1,1,1" << 4 << 3 << 3;
    QTest::newRow("weighted") << 12 << "2,1,1" << 6 << 3 << 3;
    QTest::newRow("named") << 5 << "wtx=1" << 0 << 0 << 5;
    QTest::newRow("receivers only") << 7 << "0,1,0" << 0 << 7 << 0;
    QTest::newRow("none") << 0 << "1,1,1" << 0 << 0 << 0;
    QTest::newRow("large") << 10000 << "5,4,1" << 5000 << 4000 << 1000;
}

void TestFleetReplies::modelSplit()
{
    QFETCH(int, count);
    QFETCH(QString, mix);
    QFETCH(int, transmitters);
    QFETCH(int, receivers);
    QFETCH(int, wallPlates);

    ModelMix modelMix;
    QString error;
    QVERIFY2(ModelMix::parse(mix, &modelMix, &error), qPrintable(error));
    const Roster roster = Roster::make(count, modelMix, 9, Misbehaviour::Counts());
    QCOMPARE(roster.fleet.size(), count);

    // Counted by the tool's own classification of chip and role.
    int kinds[4] = {};
    for (const SimDevice &device : roster.fleet)
        ++kinds[DeviceClassifier::classify(device.chip, device.devtype)];
    QCOMPARE(kinds[DeviceClassifier::Transmitter], transmitters);
    QCOMPARE(kinds[DeviceClassifier::Receiver], receivers);
    QCOMPARE(kinds[DeviceClassifier::WallPlateTransmitter], wallPlates);
    QCOMPARE(kinds[DeviceClassifier::Unknown], 0);
}

void TestFleetReplies::sameSeedSameFleet()
{
    const auto keys = [](const Roster &roster) {
        QList<QByteArray> list;
        for (const SimDevice &device : roster.fleet)
            list << device.key();
        return list;
    };
    const ModelMix mix;
    const QList<QByteArray> plain = keys(Roster::make(30, mix, 5, Misbehaviour::Counts()));
    QCOMPARE(keys(Roster::make(30, mix, 5, Misbehaviour::Counts())), plain);
    QCOMPARE(keys(Roster::make(30, mix, 5, allClasses(3))), plain);
    QVERIFY(keys(Roster::make(30, mix, 6, Misbehaviour::Counts())) != plain);
}

void TestFleetReplies::devicesNeverRepeat()
{
    const Roster roster = Roster::make(3000, ModelMix(), 11, allClasses(4));
    QVector<SimDevice> everyone = roster.fleet;
    for (int k = 0; k < Misbehaviour::KindCount; ++k) {
        if (k != Misbehaviour::Changed)
            everyone += roster.extras[k];
    }
    QSet<qint32> ids;
    QSet<QString> macs;
    QSet<QString> addresses;
    const QRegularExpression macPattern(QStringLiteral("^AA:BB(:[0-9A-F]{2}){4}$"));
    const QRegularExpression addressPattern(QStringLiteral("^10\\.78\\.(\\d+)\\.(\\d+)$"));
    for (const SimDevice &device : everyone) {
        ids.insert(device.id);
        macs.insert(device.devmac);
        addresses.insert(device.devaddr);
        QVERIFY2(device.id > 0, qPrintable(device.key()));
        QVERIFY2(macPattern.match(device.devmac).hasMatch(), qPrintable(device.devmac));
        const auto match = addressPattern.match(device.devaddr);
        QVERIFY2(match.hasMatch(), qPrintable(device.devaddr));
        QVERIFY(match.captured(1).toInt() <= 255);
        QVERIFY(match.captured(2).toInt() >= 2 && match.captured(2).toInt() <= 254);
    }
    QCOMPARE(ids.size(), everyone.size());
    QCOMPARE(macs.size(), everyone.size());
    QCOMPARE(addresses.size(), everyone.size());
}

void TestFleetReplies::changedDiffersInOneField()
{
    const Roster roster = Roster::make(4, ModelMix(), 2, allClasses(6));
    const QVector<SimDevice> &changed = roster.extras[Misbehaviour::Changed];
    QCOMPARE(changed.size(), 6);
    for (int j = 0; j < changed.size(); ++j) {
        const QJsonObject before = roster.fleet[j % 4].toJson();
        const QJsonObject after = changed[j].toJson();
        QStringList differing;
        for (const QString &key : before.keys()) {
            if (before.value(key) != after.value(key))
                differing << key;
        }
        QCOMPARE(differing.size(), 1);
    }
}

void TestFleetReplies::foreignReply_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("size");

    QTest::newRow("typical") << hostId << 2048;
    QTest::newRow("host ends in 0") << "AABBCCDDEE00" << 2048;
    QTest::newRow("digits only") << "123456789012" << 2048;
    QTest::newRow("largest taken") << hostId << DiscoveryProtocol::maxDatagramSize;
    QTest::newRow("small") << hostId << 1024;
}

void TestFleetReplies::foreignReply()
{
    QFETCH(QString, host);
    QFETCH(int, size);

    DeviceGenerator generator(4);
    const SimDevice device = generator.make(Model::Transmitter);
    const RequestEcho ours { host, QJsonValue(7) };
    const QByteArray payload = ReplyBuilder::foreign(device, ours, size);
    // Base64 comes in steps of four bytes.
    QVERIFY2(payload.size() >= size && payload.size() < size + 4,
             qPrintable(QString::number(payload.size())));

    QJsonDocument document;
    QVERIFY(DiscoveryProtocol::decodeDatagram(payload, &document));
    DEVICEINFO record;
    QVERIFY(!DiscoveryProtocol::parseReply(document, host, record));
    // The tool of the other host takes it: nothing but the host identifier is off.
    QVERIFY(DiscoveryProtocol::parseReply(document, ReplyBuilder::otherHostId(host), record));
    QCOMPARE(record.id, device.id);
    QCOMPARE(record.devmac, device.devmac);
}

void TestFleetReplies::forgedDevices_data()
{
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("count");

    QTest::newRow("start") << 0 << 3000;
    QTest::newRow("past the first /16") << 250 * 256 - 1500 << 3000;
    QTest::newRow("end") << maxForged - 3000 << 3000;
}

void TestFleetReplies::forgedDevices()
{
    QFETCH(int, first);
    QFETCH(int, count);

    const RequestEcho ours { hostId, QJsonValue(1) };
    const QRegularExpression macPattern(QStringLiteral("^AA:CC(:[0-9A-F]{2}){4}$"));
    QSet<DeviceIdentity> listed;
    QSet<qint32> ids;
    QSet<QString> macs;
    QSet<QString> addresses;
    for (int index = first; index < first + count; ++index) {
        const SimDevice device = forgedDevice(index);
        QCOMPARE(forgedDevice(index).key(), device.key());
        QVERIFY2(macPattern.match(device.devmac).hasMatch(), qPrintable(device.devmac));
        in_addr address;
        QVERIFY2(SocketLayer::parseIpv4(device.devaddr.toLatin1().constData(), &address),
                 qPrintable(device.devaddr));
        ids.insert(device.id);
        macs.insert(device.devmac);
        addresses.insert(device.devaddr);

        // A tool takes each as a device of its own.
        QJsonDocument document;
        QVERIFY(DiscoveryProtocol::decodeDatagram(ReplyBuilder::datagram(device, ours), &document));
        DEVICEINFO record;
        QVERIFY(DiscoveryProtocol::parseReply(document, hostId, record));
        listed.insert({ record });
    }
    QCOMPARE(listed.size(), count);
    QCOMPARE(ids.size(), count);
    QCOMPARE(macs.size(), count);
    QCOMPARE(addresses.size(), count);
    // Apart from the devices of a fleet.
    const Roster roster = Roster::make(3000, ModelMix(), 11, Misbehaviour::Counts());
    for (const SimDevice &device : roster.fleet) {
        QVERIFY(!ids.contains(device.id));
        QVERIFY(!macs.contains(device.devmac));
        QVERIFY(!addresses.contains(device.devaddr));
    }
}

void TestFleetReplies::misbehaviourList_data()
{
    QTest::addColumn<QString>("list");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("wrongHost");
    QTest::addColumn<int>("late");
    QTest::addColumn<int>("total");

    QTest::newRow("empty") << "" << true << 0 << 0 << 0;
    QTest::newRow("counts") << "wronghost=2,late=3" << true << 2 << 3 << 5;
    QTest::newRow("bare class") << "late" << true << 0 << 1 << 1;
    QTest::newRow("all") << "all" << true << 1 << 1 << int(Misbehaviour::KindCount);
    QTest::newRow("all then one") << "all=2,late=0" << true << 2 << 0
                                  << 2 * (int(Misbehaviour::KindCount) - 1);
    QTest::newRow("spaces") << " wronghost = 4 " << true << 4 << 0 << 4;
    QTest::newRow("unknown") << "wronghost,nosuch" << false << 0 << 0 << 0;
    QTest::newRow("negative") << "late=-1" << false << 0 << 0 << 0;
    QTest::newRow("not a number") << "late=x" << false << 0 << 0 << 0;
}

void TestFleetReplies::misbehaviourList()
{
    QFETCH(QString, list);
    QFETCH(bool, ok);
    QFETCH(int, wrongHost);
    QFETCH(int, late);
    QFETCH(int, total);

    Misbehaviour::Counts counts;
    QString error;
    QCOMPARE(Misbehaviour::parse(list, &counts, &error), ok);
    QCOMPARE(error.isEmpty(), ok);
    if (!ok)
        return;
    QCOMPARE(counts[Misbehaviour::WrongHost], wrongHost);
    QCOMPARE(counts[Misbehaviour::Late], late);
    QCOMPARE(counts.total(), total);
}

void TestFleetReplies::mixWeights_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("transmitters");
    QTest::addColumn<int>("receivers");
    QTest::addColumn<int>("wallPlates");

    QTest::newRow("ordered") << "2,1,0" << true << 2 << 1 << 0;
    QTest::newRow("named") << "rx=3,tx=1" << true << 1 << 3 << 0;
    QTest::newRow("two weights") << "1,1" << false << 0 << 0 << 0;
    QTest::newRow("all zero") << "0,0,0" << false << 0 << 0 << 0;
    QTest::newRow("negative") << "1,-1,1" << false << 0 << 0 << 0;
    QTest::newRow("unknown model") << "tx=1,px=2" << false << 0 << 0 << 0;
}

void TestFleetReplies::mixWeights()
{
    QFETCH(QString, text);
    QFETCH(bool, ok);
    QFETCH(int, transmitters);
    QFETCH(int, receivers);
    QFETCH(int, wallPlates);

    ModelMix mix;
    QString error;
    QCOMPARE(ModelMix::parse(text, &mix, &error), ok);
    if (!ok)
        return;
    QCOMPARE(mix.transmitters, transmitters);
    QCOMPARE(mix.receivers, receivers);
    QCOMPARE(mix.wallPlates, wallPlates);
}

void TestFleetReplies::arguments_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("outcome");

    const int run = int(ParseOutcome::Run);
    const int error = int(ParseOutcome::Error);
    QTest::newRow("address only") << QStringList { "--address", "10.77.0.2" } << run;
    QTest::newRow("everything") << QStringList { "--address=10.77.0.2",
                                                 "--count",
                                                 "5",
                                                 "--mix",
                                                 "1,0,0",
                                                 "--seed",
                                                 "9",
                                                 "--reply-to",
                                                 "mixed",
                                                 "--spread",
                                                 "100",
                                                 "--jitter",
                                                 "5",
                                                 "--bad",
                                                 "all",
                                                 "--late-after",
                                                 "200",
                                                 "--max-requests",
                                                 "2",
                                                 "--exit-after",
                                                 "1000",
                                                 "--expect-file",
                                                 "/dev/null" }
                                << run;
    QTest::newRow("help") << QStringList { "--help" } << int(ParseOutcome::Help);
    QTest::newRow("no address") << QStringList { "--count", "3" } << error;
    QTest::newRow("host name") << QStringList { "--address", "localhost" } << error;
    QTest::newRow("bad route") << QStringList { "--address", "10.77.0.2", "--reply-to", "both" }
                               << error;
    QTest::newRow("negative spread")
        << QStringList { "--address", "10.77.0.2", "--spread", "-1" } << error;
    QTest::newRow("no end") << QStringList { "--address", "10.77.0.2", "--exit-after", "0" }
                            << error;
    QTest::newRow("repeat without fleet")
        << QStringList { "--address", "10.77.0.2", "--count", "0", "--bad", "repeat" } << error;
    QTest::newRow("stray argument") << QStringList { "--address", "10.77.0.2", "extra" } << error;
    QTest::newRow("foreign flood")
        << QStringList { "--address", "10.77.0.2", "--flood-foreign", "30", "--flood-to", "both" }
        << run;
    QTest::newRow("longest flood")
        << QStringList { "--address", "10.77.0.2", "--flood-foreign", "120" } << run;
    QTest::newRow("flood too long")
        << QStringList { "--address", "10.77.0.2", "--flood-foreign", "121" } << error;
    QTest::newRow("flood of nothing")
        << QStringList { "--address", "10.77.0.2", "--flood-foreign", "0" } << error;
    QTest::newRow("flood route alone")
        << QStringList { "--address", "10.77.0.2", "--flood-to", "group" } << error;
    QTest::newRow("bad flood route")
        << QStringList { "--address", "10.77.0.2", "--flood-foreign", "5", "--flood-to", "all" }
        << error;
    QTest::newRow("forge") << QStringList { "--address", "10.77.0.2", "--count",
                                            "0",         "--forge",   "200000" }
                           << run;
    QTest::newRow("forge too many")
        << QStringList { "--address", "10.77.0.2", "--forge", "1000001" } << error;
    QTest::newRow("forge none") << QStringList { "--address", "10.77.0.2", "--forge", "0" }
                                << error;
    QTest::newRow("unknown option") << QStringList { "--address", "10.77.0.2", "--fast" } << error;
}

void TestFleetReplies::arguments()
{
    QFETCH(QStringList, args);
    QFETCH(int, outcome);

    FleetOptions options;
    QString message;
    QCOMPARE(int(parseArguments(QStringList { "devicefleet" } + args, &options, &message)),
             outcome);
    QCOMPARE(message.isEmpty(), outcome == int(ParseOutcome::Run));
}

QTEST_GUILESS_MAIN(TestFleetReplies)
#include "tst_fleetreplies.moc"
