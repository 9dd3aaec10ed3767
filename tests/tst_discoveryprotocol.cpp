// SPDX-License-Identifier: MIT
#include "discoveryprotocol.h"
#include "replyfactory.h"

#include <QJsonArray>
#include <QtTest>

using namespace ReplyFactory;

class TestDiscoveryProtocol : public QObject
{
    Q_OBJECT

private slots:
    void requestText_data();
    void requestText();
    void decodeDatagram_data();
    void decodeDatagram();
    void datagramTextDecodesAsQtDoes();
    void parseReply_data();
    void parseReply();
    void refusalLeavesRecordUntouched();
    void nestedReplyStaysSmall();
    void mayAnswer_data();
    void mayAnswer();
};

void TestDiscoveryProtocol::requestText_data()
{
    QTest::addColumn<QString>("hostId");
    QTest::addColumn<int>("seq");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("first") << "0123456789AB" << 1
                           << QByteArray(R"({"request":{"cmd":"config get device","device":[{"id":"All"}],"hostid":"0123456789AB","seq":1}})");
    QTest::newRow("no interface") << QString() << 7
                                  << QByteArray(R"({"request":{"cmd":"config get device","device":[{"id":"All"}],"hostid":"","seq":7}})");
    QTest::newRow("large seq") << "A" << 2147483647
                               << QByteArray(R"({"request":{"cmd":"config get device","device":[{"id":"All"}],"hostid":"A","seq":2147483647}})");
}

void TestDiscoveryProtocol::requestText()
{
    QFETCH(QString, hostId);
    QFETCH(int, seq);
    QFETCH(QByteArray, expected);
    QCOMPARE(DiscoveryProtocol::requestText(hostId, seq), expected);
    // Standard alphabet, '=' padding, no line breaks.
    const QByteArray wire = DiscoveryProtocol::requestDatagram(hostId, seq);
    QCOMPARE(wire, expected.toBase64());
    QVERIFY(!wire.contains('\n'));
}

void TestDiscoveryProtocol::decodeDatagram_data()
{
    QTest::addColumn<QByteArray>("datagram");
    QTest::addColumn<bool>("parses");
    QTest::addColumn<QByteArray>("json");

    const QByteArray doc = R"({"a":1})";
    QTest::newRow("plain") << doc.toBase64() << true << doc;
    QTest::newRow("zero bytes after the text")
        << (doc + QByteArray(3, '\0') + "junk").toBase64() << true << doc;
    QTest::newRow("line break after the Base64") << doc.toBase64() + "\n" << true << doc;
    QTest::newRow("zero byte after the Base64") << doc.toBase64() + QByteArray(1, '\0') << true
                                                << doc;
    QTest::newRow("zero byte inside the document")
        << QByteArray(R"({"a":)" + QByteArray(1, '\0') + "1}").toBase64() << false << QByteArray();
    QTest::newRow("not Base64") << QByteArray("{\"a\":1}") << false << QByteArray();
    QTest::newRow("empty") << QByteArray() << false << QByteArray();
    QTest::newRow("truncated JSON") << QByteArray(R"({"a":)").toBase64() << false << QByteArray();
    QTest::newRow("array") << QByteArray("[1,2]").toBase64() << true << QByteArray("[1,2]");

    // A repeated key is refused: the parser would leak memory on it.
    const QByteArray sameKeyApart = R"({"a":{"k":1},"b":{"k":2},"c":[{"k":1},{"k":2}]})";
    QTest::newRow("same key in different objects") << sameKeyApart.toBase64() << true << sameKeyApart;
    const QByteArray keyAsValue = R"({"a":"a","b":["a","a"]})";
    QTest::newRow("key text as a value") << keyAsValue.toBase64() << true << keyAsValue;
    QTest::newRow("repeated key") << QByteArray(R"({"a":1,"a":2})").toBase64() << false << QByteArray();
    QTest::newRow("repeated key holding objects")
        << QByteArray(R"({"x":1,"d":{"a":"x"},"d":{"a":"y"}})").toBase64() << false << QByteArray();
    QTest::newRow("repeated key deep inside")
        << QByteArray(R"({"ack":{},"device":{"n":[{"q":1,"q":1}]}})").toBase64() << false << QByteArray();
    QTest::newRow("repeated key spelled with an escape")
        << QByteArray(R"({"ab":1,"a\u0062":2})").toBase64() << false << QByteArray();
    QTest::newRow("escaped quote in a key")
        << QByteArray(R"({"a\"b":1,"a":2})").toBase64() << true << QByteArray(R"({"a\"b":1,"a":2})");
}

void TestDiscoveryProtocol::decodeDatagram()
{
    QFETCH(QByteArray, datagram);
    QFETCH(bool, parses);
    QFETCH(QByteArray, json);
    QJsonDocument document;
    QCOMPARE(DiscoveryProtocol::decodeDatagram(datagram, &document), parses);
    if (parses)
        QCOMPARE(document, QJsonDocument::fromJson(json));
}

void TestDiscoveryProtocol::datagramTextDecodesAsQtDoes()
{
    // The intake's own decoder must give what QByteArray::fromBase64() gives,
    // cut at the first zero byte, whatever stands between the characters.
    const auto expected = [](const QByteArray &datagram) {
        QByteArray text = QByteArray::fromBase64(datagram);
        const int zero = text.indexOf('\0');
        return zero < 0 ? text : text.left(zero);
    };
    const QByteArray doc = R"({"ack":{"status":"success"}})";
    const QByteArrayList fixed {
        QByteArray(), "=", "QQ", "QQ==", "QUI=", "QUJD", "QUJDRA", "Q=UJD", "QU\nJD", "Q U J D ",
        doc.toBase64(), doc.toBase64(QByteArray::Base64UrlEncoding), "-_-_", doc.toBase64() + "QQ",
        QByteArray("AAAA") + doc.toBase64(), QByteArray(1, '\0') + doc.toBase64(),
        QByteArray("\xff\x80QUJD", 6),
    };
    for (const QByteArray &datagram : fixed)
        QCOMPARE(DiscoveryProtocol::datagramText(datagram), expected(datagram));

    // Alphabet and other characters mixed at random, at every length.
    const QByteArray characters =
        QByteArray("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/").repeated(3)
        + QByteArray("= \n\r\t-_.\0\x80\xff", 12);
    QRandomGenerator random(20261216);
    for (int round = 0; round < 2000; ++round) {
        QByteArray datagram(int(random.bounded(64)), Qt::Uninitialized);
        for (char &c : datagram)
            c = characters.at(int(random.bounded(characters.size())));
        QCOMPARE(DiscoveryProtocol::datagramText(datagram), expected(datagram));
    }
}

void TestDiscoveryProtocol::parseReply_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("hostId");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<int>("id");
    QTest::addColumn<int>("httpport");
    QTest::addColumn<QString>("devmac");

    const QString host = QStringLiteral("0A1B2C3D4E5F");
    const QJsonObject dev = device(5, "aa:bb:cc:00:11:ff", "10.0.0.5");
    const QJsonObject okAck = ack(host);

    QTest::newRow("valid") << text(okAck, dev) << host << true << 5 << 80 << "AA:BB:CC:00:11:FF";
    QTest::newRow("any seq") << text(with(okAck, "seq", 999), dev) << host << true << 5 << 80
                             << "AA:BB:CC:00:11:FF";
    QTest::newRow("no seq") << text(with(okAck, "seq", QJsonValue::Undefined), dev) << host << true
                            << 5 << 80 << "AA:BB:CC:00:11:FF";
    QTest::newRow("empty host id matches empty")
        << text(ack(QString()), dev) << QString() << true << 5 << 80 << "AA:BB:CC:00:11:FF";
    QTest::newRow("empty host id matches missing")
        << text(with(okAck, "hostid", QJsonValue::Undefined), dev) << QString() << true << 5 << 80
        << "AA:BB:CC:00:11:FF";
    QTest::newRow("missing id keeps -1")
        << text(okAck, with(dev, "id", QJsonValue::Undefined)) << host << true << -1 << 80
        << "AA:BB:CC:00:11:FF";
    QTest::newRow("id as string is 0") << text(okAck, with(dev, "id", "7")) << host << true << 0
                                       << 80 << "AA:BB:CC:00:11:FF";
    QTest::newRow("id with fraction is 0") << text(okAck, with(dev, "id", 1.5)) << host << true
                                           << 0 << 80 << "AA:BB:CC:00:11:FF";
    QTest::newRow("id beyond 32 bits is 0") << text(okAck, with(dev, "id", 4294967296.0)) << host
                                            << true << 0 << 80 << "AA:BB:CC:00:11:FF";
    QTest::newRow("id huge is 0") << text(okAck, with(dev, "id", 1e300)) << host << true << 0 << 80
                                  << "AA:BB:CC:00:11:FF";
    QTest::newRow("id at the 32-bit limit") << text(okAck, with(dev, "id", -2147483648.0)) << host
                                            << true << int(-2147483648LL) << 80
                                            << "AA:BB:CC:00:11:FF";
    QTest::newRow("httpport 8080") << text(okAck, with(dev, "httpport", 8080)) << host << true << 5
                                   << 8080 << "AA:BB:CC:00:11:FF";
    QTest::newRow("missing httpport keeps -1")
        << text(okAck, with(dev, "httpport", QJsonValue::Undefined)) << host << true << 5 << -1
        << "AA:BB:CC:00:11:FF";
    QTest::newRow("mac not a string is empty") << text(okAck, with(dev, "devmac", 12)) << host
                                               << true << 5 << 80 << QString("");

    const int r = 0;
    QTest::newRow("status case") << text(with(okAck, "status", "Success"), dev) << host << false
                                 << r << r << QString();
    QTest::newRow("status blank") << text(with(okAck, "status", "success "), dev) << host << false
                                  << r << r << QString();
    QTest::newRow("status missing") << text(with(okAck, "status", QJsonValue::Undefined), dev)
                                    << host << false << r << r << QString();
    QTest::newRow("host id case") << text(ack(host.toLower()), dev) << host << false << r << r
                                  << QString();
    QTest::newRow("another host") << text(ack("FFFFFFFFFFFF"), dev) << host << false << r << r
                                  << QString();
    QTest::newRow("host id missing") << text(with(okAck, "hostid", QJsonValue::Undefined), dev)
                                     << host << false << r << r << QString();
    QTest::newRow("wrong cmd") << text(with(okAck, "cmd", "config set device"), dev) << host
                               << false << r << r << QString();
    QTest::newRow("status not a string") << text(with(okAck, "status", true), dev) << host << false
                                         << r << r << QString();
    QTest::newRow("no ack") << QJsonDocument(QJsonObject { { "device", dev } }).toJson() << host
                            << false << r << r << QString();
    QTest::newRow("empty ack") << text(QJsonObject(), dev) << host << false << r << r << QString();
    QTest::newRow("ack not an object")
        << QJsonDocument(QJsonObject { { "ack", "success" }, { "device", dev } }).toJson() << host
        << false << r << r << QString();
    QTest::newRow("no device") << QJsonDocument(QJsonObject { { "ack", okAck } }).toJson() << host
                               << false << r << r << QString();
    QTest::newRow("empty device") << text(okAck, QJsonObject()) << host << false << r << r
                                  << QString();
    QTest::newRow("device is an array")
        << QJsonDocument(QJsonObject { { "ack", okAck }, { "device", QJsonArray { dev } } }).toJson()
        << host << false << r << r << QString();
    QTest::newRow("device is a string")
        << QJsonDocument(QJsonObject { { "ack", okAck }, { "device", "x" } }).toJson() << host
        << false << r << r << QString();
    QTest::newRow("top level array") << QByteArray("[{\"ack\":{}}]") << host << false << r << r
                                     << QString();
}

void TestDiscoveryProtocol::parseReply()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, hostId);
    QFETCH(bool, accepted);

    DEVICEINFO record;
    QCOMPARE(DiscoveryProtocol::parseReply(QJsonDocument::fromJson(json), hostId, record), accepted);
    if (!accepted)
        return;
    // The cheap screen before the parse must let every accepted reply through.
    QVERIFY(DiscoveryProtocol::mayAnswer(json, hostId));
    QFETCH(int, id);
    QFETCH(int, httpport);
    QFETCH(QString, devmac);
    QCOMPARE(record.id, id);
    QCOMPARE(record.httpport, httpport);
    QCOMPARE(record.devmac, devmac);
    QVERIFY(record.typeName.isEmpty());
    // The whole device object, kept compact, keys sorted.
    const QJsonObject device = QJsonDocument::fromJson(json).object().value("device").toObject();
    QCOMPARE(record.deviceJson, QJsonDocument(device).toJson(QJsonDocument::Compact));
}

void TestDiscoveryProtocol::refusalLeavesRecordUntouched()
{
    DEVICEINFO record;
    const QByteArray json = text(ack("OTHER"), device(1, "aa", "10.0.0.1"));
    QVERIFY(!DiscoveryProtocol::parseReply(QJsonDocument::fromJson(json), "MINE", record));
    QCOMPARE(record, DEVICEINFO());

    // Keys the table does not show still travel in the export text.
    const QJsonObject extra = with(device(1, "aa", "10.0.0.1"), "serial", "X-42");
    QVERIFY(DiscoveryProtocol::parseReply(QJsonDocument::fromJson(text(ack("MINE"), extra)),
                                          "MINE", record));
    QVERIFY(record.deviceJson.contains("\"serial\":\"X-42\""));
    QVERIFY(record.deviceJson.indexOf("\"alias\"") < record.deviceJson.indexOf("\"chip\""));
}

void TestDiscoveryProtocol::nestedReplyStaysSmall()
{
    // 1,000 nested arrays in a key the tool does not read: a 2 kB datagram
    // that indented would take megabytes per listed device.
    const QByteArray nested = QByteArray(1000, '[') + QByteArray(1000, ']');
    const QByteArray json = R"({"ack":{"cmd":"config get device","hostid":"H","status":"success"},)"
                            R"("device":{"id":1,"x":)" + nested + "}}";
    DEVICEINFO record;
    QVERIFY(DiscoveryProtocol::parseReply(QJsonDocument::fromJson(json), "H", record));
    QVERIFY2(record.deviceJson.size() < 2 * json.size(), qPrintable(QString::number(record.deviceJson.size())));
}

void TestDiscoveryProtocol::mayAnswer_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("hostId");
    QTest::addColumn<bool>("mayAnswer");
    QTest::addColumn<bool>("accepted");

    const QString host = QStringLiteral("ABCDEF012345");
    const QJsonObject dev = device(5, "aa:bb:cc:00:11:ff", "10.0.0.5");
    const auto withHostText = [&](const QByteArray &hostText) {
        return QByteArray(R"({"ack":{"cmd":"config get device","hostid":")") + hostText
            + R"(","status":"success"},"device":{"id":1}})";
    };
    QTest::newRow("our host id") << text(ack(host), dev) << host << true << true;
    QTest::newRow("another operator's host id") << text(ack("0123456789AB"), dev) << host << false
                                                << false;
    QTest::newRow("host id with an escaped letter")
        << withHostText(R"(\u0041BCDEF012345)") << host << true << true;
    QTest::newRow("host id escaped throughout")
        << withHostText(R"(\u0041\u0042\u0043\u0044\u0045\u0046\u0030\u0031\u0032\u0033\u0034\u0035)")
        << host << true << true;
    QTest::newRow("escaped backslash starts no escape")
        << withHostText(R"(\\u0041BCDEF012345)") << host << false << false;
    QTest::newRow("other escapes, another host")
        << withHostText(R"(\n\u00e9\uD83D\uDE00\u0030123456789AB)") << host << false << false;
    QTest::newRow("cut-off escape at the end") << QByteArray(R"({"a":"\u00)") << host << false
                                               << false;
    // Only a screen: our id elsewhere lets the reply on to the full rules.
    QTest::newRow("our id in another field")
        << text(ack("0123456789AB"), with(dev, "alias", host)) << host << true << false;
    QTest::newRow("no interface: empty host id")
        << text(with(ack(QString()), "hostid", QJsonValue::Undefined), dev) << QString() << true
        << true;
}

void TestDiscoveryProtocol::mayAnswer()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, hostId);
    QFETCH(bool, mayAnswer);
    QFETCH(bool, accepted);
    QCOMPARE(DiscoveryProtocol::mayAnswer(json, hostId), mayAnswer);
    DEVICEINFO record;
    QCOMPARE(DiscoveryProtocol::parseReply(QJsonDocument::fromJson(json), hostId, record), accepted);
}

QTEST_APPLESS_MAIN(TestDiscoveryProtocol)
#include "tst_discoveryprotocol.moc"
