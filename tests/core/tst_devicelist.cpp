// SPDX-License-Identifier: MIT
#include "core/list/devicelist.h"
#include "core/list/devicecolumns.h"
#include "core/discoverylog.h"
#include "core/search/discoverysearch.h"
#include "devicerecords.h"
#include "core/protocol/keyedhash.h"
#include "replyfactory.h"

#include <QtTest>

#include <algorithm>
#include <vector>

Q_DECLARE_METATYPE(DEVICEINFO)

namespace {

const QString ourId = QStringLiteral("0A1B2C3D4E5F");
const QString theirId = QStringLiteral("665544332211");
const QString TX = DeviceClassifier::transmitterLabel();
const QString RX = DeviceClassifier::receiverLabel();
const QString WTX = DeviceClassifier::wallPlateLabel();

// Device n of a site, as the fixture records it: a transmitter.
DEVICEINFO record(int n)
{
    return DeviceRecords::device(
        QStringLiteral("AA:BB:00:00:00:%1").arg(n, 2, 10, QLatin1Char('0')),
        QStringLiteral("10.0.0.%1").arg(n));
}

// The "device" object device n sends, with one field set to value (removed
// when undefined).
QJsonObject sent(int n, const QString &key = QString(), const QJsonValue &value = QJsonValue())
{
    const QJsonObject object = DeviceRecords::replyDevice(record(n));
    return key.isEmpty() ? object : ReplyFactory::with(object, key, value);
}

QJsonObject model(int n, const QString &chip, const QJsonValue &devtype)
{
    return ReplyFactory::with(sent(n, QStringLiteral("chip"), chip), QStringLiteral("devtype"),
                              devtype);
}

QByteArray reply(const QJsonObject &device, const QString &hostId = ourId)
{
    return ReplyFactory::datagram(hostId, device);
}

QByteArray reply(int n) { return reply(sent(n)); }

QByteArray base64(const QByteArray &text) { return text.toBase64(); }

// The largest reply the receiver passes on: device 1 with its name grown
// until the datagram is maxDatagramSize bytes.
QByteArray largestReply()
{
    QString alias;
    QByteArray datagram;
    while ((datagram = reply(sent(1, QStringLiteral("alias"), alias))).size()
           < DiscoveryProtocol::maxDatagramSize)
        alias += QLatin1Char('n');
    return datagram;
}

// What a refusal says, as the table writes it: the reason's key, and after a
// colon the host id it names, if any.
QString refusalText(const ReplyRefusal::Verdict &verdict)
{
    const QString key = ReplyRefusal::key(verdict.reason);
    return verdict.hostId.isEmpty() ? key : key + QLatin1Char(':') + verdict.hostId;
}

// One row of the intake's table; see take_data().
void row(const char *name, const QByteArrayList &datagrams, const QString &outcomes,
         const QStringList &types, const QStringList &refusals = {}, int limit = 10,
         const QString &hostId = ourId)
{
    QTest::newRow(name) << datagrams << hostId << limit << outcomes << refusals << types;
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
    void listedRecordIsWhatTheDeviceSent_data();
    void listedRecordIsWhatTheDeviceSent();
    void keyedHashMatchesPublishedVectors();
    void collidingNamesSpreadOverTheTable();
    void sortKeepsIdentitiesAndSenders_data();
    void sortKeepsIdentitiesAndSenders();
    void gatheredRecordsKeepSourceAndSender();
    void sharedTextsStayEachDevicesOwn();
    void intakeLeavesADebugTrail();
};

void TestDeviceList::take_data()
{
    using ReplyFactory::ack;
    using ReplyFactory::datagram;
    using ReplyFactory::text;
    using ReplyFactory::with;
    QTest::addColumn<QByteArrayList>("datagrams");
    QTest::addColumn<QString>("hostId");
    QTest::addColumn<int>("limit");
    // One letter per datagram: L listed, D duplicate, U unlisted (the list
    // was full), R refused.
    QTest::addColumn<QString>("outcomes");
    // Why each refused datagram was refused (refusalText()); "?" where it
    // does not matter.
    QTest::addColumn<QStringList>("refusals");
    // The model label of each listed device, in list order; empty for an
    // unknown model.
    QTest::addColumn<QStringList>("types");

    const QByteArray one = reply(1);
    const QByteArray two = reply(2);

    // Each device once.
    row("new, again, another", { one, one, two }, "LDL", { TX, TX });
    row("answers to different requests are the same device",
        { one, datagram(with(ack(ourId), "seq", 2), sent(1)) }, "LD", { TX });
    row("members the list does not show make no new device", { one, reply(sent(1, "uptime", 5)) },
        "LD", { TX });
    for (const char *field : { "alias", "devaddr", "version", "devgateway", "devnetmask" }) {
        const QByteArray name = QByteArray("changed ") + field + " lists the device again";
        row(name.constData(), { one, reply(sent(1, field, "changed")), one }, "LLD", { TX, TX });
    }
    row("changed httpport lists the device again", { one, reply(sent(1, "httpport", 8080)) }, "LL",
        { TX, TX });
    row("same id, other MAC: both listed", { one, reply(sent(1, "devmac", "AA:BB:00:00:00:99")) },
        "LL", { TX, TX });
    row("MAC letter case is no difference", { one, reply(sent(1, "devmac", "aa:bb:00:00:00:01")) },
        "LD", { TX });
    row("name letter case is a difference",
        { reply(sent(1, "alias", "Hall")), reply(sent(1, "alias", "hall")) }, "LL", { TX, TX });
    row("missing and empty text are equal",
        { reply(sent(1, "alias", QJsonValue::Undefined)), reply(sent(1, "alias", "")) }, "LD",
        { TX });
    row("a device that sends only its MAC is listed, model unknown",
        { reply(QJsonObject { { "devmac", "AA:BB:00:00:00:09" } }) }, "L", { QString() });

    // The model: from the board and the role.
    row("every model in arrival order",
        { reply(model(1, "lq8200awx_32m", "encoder")), reply(model(2, "lq7100a_16m", "encoder")),
          reply(model(3, "lq8200a_32m", "encoder")), reply(model(4, "lq7100a_16m", "decoder")),
          reply(model(5, "lq8200a_32m", "decoder")),
          reply(model(6, "lq8200a_32m", QJsonValue::Undefined)) },
        "LLLLLL", { WTX, TX, TX, RX, RX, RX });
    row("wall-plate board, not an encoder: unknown",
        { reply(model(1, "lq8200awx_32m", "decoder")) }, "L", { QString() });
    row("board names are exact: unknown",
        { reply(model(1, "LQ7100A_16M", "encoder")), reply(model(2, "", "encoder")) }, "LL",
        { QString(), QString() });

    // The wire form.
    row("the largest datagram the receiver passes", { largestReply() }, "L", { TX });
    row("zero bytes end the document",
        { base64(text(ack(ourId), sent(1)) + QByteArray(2, '\0') + "tail") }, "L", { TX });
    row("our host id written with \\u escapes is ours",
        { base64(text(ack(ourId), sent(1)).replace("\"0A1B", "\"\\u0030A1B")) }, "L", { TX });
    row("not Base64", { QByteArray("\x01\x02 hello"), QByteArray("{\"a\":1}") }, "RR", {},
        { "not_reply", "not_reply" });
    row("empty", { QByteArray() }, "R", {}, { "not_reply" });
    row("Base64, not JSON", { base64("{\"ack\": \"" + ourId.toUtf8() + "\"") }, "R", {},
        { "unreadable" });
    row("JSON text not Base64", { text(ack(ourId), sent(1)) }, "R", {}, { "not_reply" });
    row("JSON, not an object", { base64("[\"" + ourId.toUtf8() + "\"]") }, "R", {},
        { "not_reply" });
    row("a key repeated after its object refuses the reply",
        { base64(text(ack(ourId), sent(1)).chopped(1) + R"(,"device":{"id":2}})"), one }, "RL",
        { TX }, { "unreadable" });

    // An answer to us: our host id, our command, success.
    row("another computer's", { reply(sent(1), theirId) }, "R", {}, { "other_host:" + theirId });
    row("another computer's, spaced", { base64("{\"ack\": {\"hostid\" :  \"ABCDEF012345\"}}") },
        "R", {}, { "other_host:ABCDEF012345" });
    row("ours inside another's", { reply(sent(1), theirId + ourId), reply(sent(1), ourId + "0") },
        "RR", {}, { "other_host:" + theirId + ourId, "other_host:" + ourId + "0" });
    const QString longId = ourId + QString(28, QLatin1Char('F'));
    row("a long foreign host id is cut for showing",
        { reply(sent(1), longId.mid(1)), reply(sent(1), longId) }, "RR", {},
        { "other_host:" + longId.mid(1, 32), "other_host:" + longId.left(32) });
    row("host id letter case", { reply(sent(1), ourId.toLower()) }, "R", {},
        { "other_host:" + ourId.toLower() });
    row("a request", { base64("{\"request\":{\"hostid\":1}}") }, "R", {}, { "other_host" });
    row("our id, no ack", { base64("{\"device\": {\"hostid\": \"" + ourId.toUtf8() + "\"}}") }, "R",
        {}, { "not_reply" });
    row("ack not an object", { base64(R"({"ack":")" + ourId.toUtf8() + R"(","device":{"id":1}})") },
        "R", {}, { "not_reply" });
    row("failed status", { datagram(with(ack(ourId), "status", "failed"), sent(1)) }, "R", {},
        { "failed_status" });
    row("no status", { datagram(with(ack(ourId), "status", QJsonValue::Undefined), sent(1)) }, "R",
        {}, { "failed_status" });
    row("another command", { datagram(with(ack(ourId), "cmd", "config set device"), sent(1)) }, "R",
        {}, { "other_command" });
    row("no device",
        { datagram(ack(ourId), QJsonObject()),
          base64(R"({"ack":)" + QJsonDocument(ack(ourId)).toJson(QJsonDocument::Compact)
                 + R"(,"device":"x"})") },
        "RR", {}, { "unreadable", "unreadable" });
    row("we carry no host id: nothing is accepted",
        { reply(sent(1), QString()),
          datagram(with(ack(QString()), "hostid", QJsonValue::Undefined), sent(2)) },
        "RR", {}, { "?", "?" }, 10, QString());
    row("refused between answers", { one, reply(sent(2), theirId), one, two }, "LRDL", { TX, TX },
        { "other_host:" + theirId });

    // The bound: what is listed stays, new devices are counted.
    row("full: new ones are counted, repeats stay duplicates",
        { one, two, reply(3), one, reply(3) }, "LLUDU", { TX, TX }, {}, 2);
    row("no room at all: nothing becomes a duplicate", { one, one }, "UU", {}, {}, 0);
}

void TestDeviceList::take()
{
    QFETCH(QByteArrayList, datagrams);
    QFETCH(QString, hostId);
    QFETCH(int, limit);
    QFETCH(QString, outcomes);
    QFETCH(QStringList, refusals);
    QFETCH(QStringList, types);

    DeviceList list;
    list.setLimit(limit);
    // Asked for no verdict, a list decides the same.
    DeviceList unasked;
    unasked.setLimit(limit);
    QString got;
    QStringList why;
    for (const QByteArray &d : std::as_const(datagrams)) {
        ReplyRefusal::Verdict verdict { ReplyRefusal::ReasonCount, QStringLiteral("untouched") };
        const DeviceList::Outcome outcome = list.take(d, hostId, &verdict);
        QCOMPARE(unasked.take(d, hostId), outcome);
        got += QLatin1Char("RDUL"[outcome]);
        if (outcome == DeviceList::Refused)
            why << refusalText(verdict);
        else
            QCOMPARE(verdict.hostId, QStringLiteral("untouched"));
    }
    QCOMPARE(got, outcomes);
    QCOMPARE(why.size(), refusals.size());
    for (int i = 0; i < why.size(); ++i) {
        if (refusals.at(i) != QLatin1String("?"))
            QCOMPARE(why.at(i), refusals.at(i));
    }

    QStringList listed;
    for (const DEVICEINFO &d : list.records())
        listed << d.typeName;
    QCOMPARE(listed, types);
    for (int kind = 0; kind < DeviceClassifier::KindCount; ++kind) {
        const auto k = DeviceClassifier::Kind(kind);
        QCOMPARE(list.count(k), int(types.count(DeviceClassifier::label(k))));
    }
    QCOMPARE(list.counters().duplicates, quint64(outcomes.count(QLatin1Char('D'))));
    QCOMPARE(list.counters().refused, quint64(outcomes.count(QLatin1Char('R'))));
    QCOMPARE(list.counters().unlisted, quint64(outcomes.count(QLatin1Char('U'))));

    // Emptied, it forgets devices, counts and counters, and lists anew.
    list.clear();
    QVERIFY(list.isEmpty());
    for (int kind = 0; kind < DeviceClassifier::KindCount; ++kind)
        QCOMPARE(list.count(DeviceClassifier::Kind(kind)), 0);
    QCOMPARE(list.counters().duplicates + list.counters().refused + list.counters().unlisted,
             quint64(0));
    QCOMPARE(list.limit(), limit);
    if (limit > 0 && outcomes.startsWith(QLatin1Char('L')))
        QCOMPARE(list.take(datagrams.constFirst(), hostId), DeviceList::Listed);
}

void TestDeviceList::listedRecordIsWhatTheDeviceSent_data()
{
    QTest::addColumn<DEVICEINFO>("device");
    QTest::addColumn<QString>("type");

    QTest::newRow("a transmitter") << record(1) << TX;
    DEVICEINFO blank = record(2);
    blank.alias = blank.version = blank.devnetmask = blank.devgateway = QString();
    blank.devtype = QStringLiteral("decoder");
    QTest::newRow("a receiver with empty texts") << blank << RX;
    DEVICEINFO odd = record(3);
    odd.id = -5;
    odd.httpport = 65535;
    odd.alias = QStringLiteral("Salle <b>\u00e9t\u00e9</b> \u4f1a\u8bae");
    odd.chip = QStringLiteral("lq9999");
    QTest::newRow("unknown model, odd name and numbers") << odd << QString();
}

// Every field lands where it belongs: a fault here shows a device with
// another's address or name.
void TestDeviceList::listedRecordIsWhatTheDeviceSent()
{
    QFETCH(DEVICEINFO, device);
    QFETCH(QString, type);
    const QJsonObject object = DeviceRecords::replyDevice(device);
    DeviceList list;
    QCOMPARE(list.take(reply(object), ourId), DeviceList::Listed);

    DEVICEINFO expected = device;
    expected.typeName = type;
    expected.deviceJson = QJsonDocument(object).toJson(QJsonDocument::Compact);
    QCOMPARE(list.records().constLast(), expected);
}

void TestDeviceList::keyedHashMatchesPublishedVectors()
{
    // SipHash-2-4's reference vectors: key 00..0f, message 00, 01, ... of
    // each length.
    const quint64 k0 = 0x0706050403020100ULL;
    const quint64 k1 = 0x0f0e0d0c0b0a0908ULL;
    const unsigned char message[15] = { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14 };
    const struct
    {
        std::size_t length;
        quint64 hash;
    } vectors[] = { { 0, 0x726fdb47dd0e0e31ULL },
                    { 1, 0x74f839c593dc67fdULL },
                    { 7, 0xab0200f58b01d137ULL },
                    { 8, 0x93f5f5799a932462ULL },
                    { 15, 0xa129ca6149be45e5ULL } };
    for (const auto &v : vectors) {
        QCOMPARE(KeyedHash(k0, k1).add(message, v.length).result(), v.hash);
        // Fed in pieces, the same.
        KeyedHash pieces(k0, k1);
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
    for (const QString &name : names)
        QCOMPARE(DeviceRecords::unkeyedHash(name), DeviceRecords::unkeyedHash(names.constFirst()));

    std::vector<uint> hashes;
    DeviceList list;
    for (const QString &name : names) {
        DEVICEINFO named = record(1);
        named.alias = name;
        hashes.push_back(qHash(DeviceIdentity { named }));
        QCOMPARE(list.take(reply(DeviceRecords::replyDevice(named)), ourId), DeviceList::Listed);
    }
    QCOMPARE(list.size(), names.size());
    std::sort(hashes.begin(), hashes.end());
    const auto distinct = std::unique(hashes.begin(), hashes.end()) - hashes.begin();
    // 32-bit values of a keyed hash: a chance coincidence or two at most.
    QVERIFY2(distinct >= names.size() - 2, qPrintable(QString::number(distinct)));
}

void TestDeviceList::sortKeepsIdentitiesAndSenders_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<Qt::SortOrder>("order");
    QTest::newRow("ID, descending") << int(DeviceColumns::Id) << Qt::DescendingOrder;
    QTest::newRow("MAC, descending") << int(DeviceColumns::Mac) << Qt::DescendingOrder;
    QTest::newRow("IP, descending") << int(DeviceColumns::Ip) << Qt::DescendingOrder;
}

// The list finds a repeated device through a table of record indexes, and
// keeps each record's sender beside it: a sort that moved the records but
// not the two would list a device twice or give it another's sender.
void TestDeviceList::sortKeepsIdentitiesAndSenders()
{
    QFETCH(int, column);
    QFETCH(Qt::SortOrder, order);
    // Enough devices for the table to grow several times; three senders,
    // each behind a run of devices.
    const int devices = 70;
    const auto senderOf = [](int n) { return QStringLiteral("10.1.0.%1").arg(n / 25); };
    DeviceList list;
    for (int n = 1; n <= devices; ++n) {
        DEVICEINFO device = record(n);
        device.id = (n * 37) % devices;
        QCOMPARE(list.take(reply(DeviceRecords::replyDevice(device)), ourId, senderOf(n)),
                 DeviceList::Listed);
    }
    int swaps = 0;
    list.sort(column, order, [&](int, int) { ++swaps; });
    QVERIFY(swaps > 0);

    for (int i = 0; i < list.size(); ++i) {
        const int n = list.records().at(i).devaddr.section(QLatin1Char('.'), 3).toInt();
        QCOMPARE(list.sender(i), senderOf(n));
    }
    for (int n = 1; n <= devices; ++n) {
        DEVICEINFO device = record(n);
        device.id = (n * 37) % devices;
        QCOMPARE(list.take(reply(DeviceRecords::replyDevice(device)), ourId, QStringLiteral("x")),
                 DeviceList::Duplicate);
    }
    QCOMPARE(list.take(reply(devices + 1), ourId, QStringLiteral("10.1.0.9")), DeviceList::Listed);
    QCOMPARE(list.sender(devices), QStringLiteral("10.1.0.9"));
    QCOMPARE(list.size(), devices + 1);
    QCOMPARE(list.counters().duplicates, quint64(devices));

    // Emptied, nothing it held counts as listed.
    list.clear();
    QCOMPARE(list.take(reply(1), ourId), DeviceList::Listed);
    QCOMPARE(list.sender(0), QString());
}

// A list that gathers other lists' records (a search over several
// addresses) keeps each one's source and sender beside it through a sort
// that makes its table anew; take() drops a repeat of what take() listed
// and of nothing another list judged.
void TestDeviceList::gatheredRecordsKeepSourceAndSender()
{
    const int devices = 40;
    const auto senderOf = [](int n) { return QStringLiteral("10.2.%1.%2").arg(n % 3).arg(n); };
    DeviceList list;
    // The first ten as take() lists them, the rest as other lists did.
    for (int n = 1; n <= 10; ++n)
        QCOMPARE(list.take(reply(n), ourId, senderOf(n)), DeviceList::Listed);
    for (int n = 11; n <= devices; ++n)
        list.append(record(n), n % 3, senderOf(n));
    QCOMPARE(list.size(), devices);
    int swaps = 0;
    list.sort(DeviceColumns::Ip, Qt::DescendingOrder, [&](int, int) { ++swaps; });
    QVERIFY(swaps > 0);
    for (int i = 0; i < list.size(); ++i) {
        const int n = list.records().at(i).devaddr.section(QLatin1Char('.'), 3).toInt();
        QCOMPARE(list.sender(i), senderOf(n));
        QCOMPARE(list.source(i), n <= 10 ? 0 : n % 3);
    }
    for (int n = 1; n <= 10; ++n)
        QCOMPARE(list.take(reply(n), ourId, QStringLiteral("x")), DeviceList::Duplicate);
    QCOMPARE(list.take(reply(11), ourId, QStringLiteral("10.2.9.9")), DeviceList::Listed);
    QCOMPARE(list.sender(devices), QStringLiteral("10.2.9.9"));
    QCOMPARE(list.source(devices), 0);
}

// Texts that devices have alike are held once; past the bound of kept texts
// each device keeps its own. Either way every record shows what its device
// sent.
void TestDeviceList::sharedTextsStayEachDevicesOwn()
{
    const int devices = DeviceList::maxSharedTexts + 40;
    const auto firmware = [](int n) { return QStringLiteral("V1.%1").arg(n); };
    const auto gateway = [](int n) { return QStringLiteral("10.0.%1.254").arg(n % 3); };
    DeviceList list;
    for (int n = 1; n <= devices; ++n) {
        QJsonObject device = sent(n, QStringLiteral("version"), firmware(n));
        device = ReplyFactory::with(device, QStringLiteral("devgateway"), gateway(n));
        device = ReplyFactory::with(device, QStringLiteral("alias"), QStringLiteral("dev"));
        QCOMPARE(list.take(reply(device), ourId), DeviceList::Listed);
    }
    for (int i = 0; i < list.size(); ++i) {
        const DEVICEINFO &d = list.records().at(i);
        QCOMPARE(d.version, firmware(i + 1));
        QCOMPARE(d.devgateway, gateway(i + 1));
        QCOMPARE(d.alias, QStringLiteral("dev"));
        QCOMPARE(d.devnetmask, record(i + 1).devnetmask);
    }
    // Alike texts are one text: the gateways of the last devices, whose
    // firmware came past the bound, too.
    QVERIFY(list.records().at(devices - 1).devgateway.constData()
            == list.records().at(devices - 4).devgateway.constData());
    QVERIFY(list.records().at(0).devgateway.constData()
            != list.records().at(1).devgateway.constData());
}

// Switched on by the logging rules, each datagram the search takes leaves one
// line saying what became of it; a host id the network sent is escaped.
void TestDeviceList::intakeLeavesADebugTrail()
{
    static QStringList lines;
    lines.clear();
    const QtMessageHandler before = qInstallMessageHandler(
        [](QtMsgType type, const QMessageLogContext &context, const QString &message) {
            if (type == QtDebugMsg && QByteArray(context.category) == "talvorn.discovery.intake")
                lines << message;
        });
    QLoggingCategory::setFilterRules(QStringLiteral("talvorn.discovery.intake.debug=true"));

    InterfaceSelection::Entry entry;
    entry.address = QStringLiteral("10.77.0.1");
    entry.hostId = ourId;
    DiscoverySearch search(entry);
    search.take(reply(1), QStringLiteral("10.0.0.1"));
    search.take(reply(1), QStringLiteral("10.0.0.1"));
    // Our host id in its text, another in its "ack": a terminal's escapes.
    search.take(
        reply(sent(2, QStringLiteral("alias"), ourId), QStringLiteral("\x1b]0;x\x07\x1b[2J")),
        QStringLiteral("10.0.0.2"));
    search.take(base64("not json"), QStringLiteral("10.0.0.3"));

    // Off by default: nothing more is written.
    QLoggingCategory::setFilterRules(QString());
    search.take(reply(3), QStringLiteral("10.0.0.3"));
    qInstallMessageHandler(before);
    QCOMPARE(lines,
             QStringList({ QStringLiteral("listed %1 bytes from 10.0.0.1").arg(reply(1).size()),
                           QStringLiteral("duplicate of a listed device, %1 bytes from 10.0.0.1")
                               .arg(reply(1).size()),
                           QStringLiteral("refused %1 bytes from 10.0.0.2: other_host "
                                          "(host id \\x1b]0;x\\x07\\x1b[2J)")
                               .arg(reply(sent(2, QStringLiteral("alias"), ourId),
                                          QStringLiteral("\x1b]0;x\x07\x1b[2J"))
                                        .size()),
                           QStringLiteral("refused %1 bytes from 10.0.0.3: not_reply")
                               .arg(base64("not json").size()) }));
}

QTEST_GUILESS_MAIN(TestDeviceList)
#include "tst_devicelist.moc"
