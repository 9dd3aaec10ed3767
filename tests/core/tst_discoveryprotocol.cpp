// SPDX-License-Identifier: MIT
#include "core/protocol/discoveryprotocol.h"
#include "replyfactory.h"

#include <QJsonArray>
#include <QtTest>

using namespace ReplyFactory;

// Checks the discovery protocol on byte arrays alone, with no socket: the request text and its
// Base64 form, and the way back from a datagram to a device record. On that way Base64 is decoded
// and cut at a zero byte, mayAnswer() screens the text, parseText() refuses some repeated keys,
// and parseReply() applies the full rules and fills a DEVICEINFO. Each step has its own table, and
// the tests share no state. The steps are also held against each other and against Qt: a reply
// that parseReply() accepts must pass mayAnswer(), and decoded text must equal what
// QByteArray::fromBase64() gives.
class TestDiscoveryProtocol : public QObject
{
    Q_OBJECT

private slots:
    void requestText_data();
    void requestText();
    void decodeDatagram_data();
    void decodeDatagram();
    void repeatedKeys_data();
    void repeatedKeys();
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

    // The texts are compared byte for byte, so the order of the keys and the absence of spaces are
    // fixed too.
    QTest::newRow("first")
        << "0123456789AB" << 1
        << QByteArray(
               R"({"request":{"cmd":"config get device","device":[{"id":"All"}],"hostid":"0123456789AB","seq":1}})");
    // A null host id must still be sent as an empty string: the key is neither dropped nor set to
    // JSON null.
    QTest::newRow("no interface")
        << QString() << 7
        << QByteArray(
               R"({"request":{"cmd":"config get device","device":[{"id":"All"}],"hostid":"","seq":7}})");
    // The largest 32-bit int has to come out in full digits, not rounded or in exponent form as a
    // floating-point number might.
    QTest::newRow("large seq")
        << "A" << 2147483647
        << QByteArray(
               R"({"request":{"cmd":"config get device","device":[{"id":"All"}],"hostid":"A","seq":2147483647}})");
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
    // Only the text before the first decoded zero byte is parsed. Here that is the 7 bytes of
    // {"a":1}, so the junk behind the zeros cannot spoil it.
    QTest::newRow("zero bytes after the text")
        << (doc + QByteArray(3, '\0') + "junk").toBase64() << true << doc;
    QTest::newRow("line break after the Base64") << doc.toBase64() + "\n" << true << doc;
    // This zero byte stands among the Base64 characters, not in the decoded text. It is skipped
    // like any character outside the alphabet and cuts nothing off.
    QTest::newRow("zero byte after the Base64")
        << doc.toBase64() + QByteArray(1, '\0') << true << doc;
    // The cut at the zero byte leaves {"a": which is no complete document, so the datagram is
    // refused.
    QTest::newRow("zero byte inside the document")
        << QByteArray(R"({"a":)" + QByteArray(1, '\0') + "1}").toBase64() << false << QByteArray();
    // Characters outside the alphabet are skipped, so raw JSON does not fail in the decoder. Only
    // a and 1 remain, their 12 bits give the single byte "k", and it is the JSON parser that
    // refuses that.
    QTest::newRow("not Base64") << QByteArray("{\"a\":1}") << false << QByteArray();
    QTest::newRow("empty") << QByteArray() << false << QByteArray();
    QTest::newRow("truncated JSON") << QByteArray(R"({"a":)").toBase64() << false << QByteArray();
    // An array is valid JSON and passes at this step. It is parseReply() that refuses it, as the
    // "top level array" row shows.
    QTest::newRow("array") << QByteArray("[1,2]").toBase64() << true << QByteArray("[1,2]");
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

namespace {

// One object of `count` keys "k0", "k1", ...: k0 holds `first`, the others 1,
// and `tail` goes before the closing brace.
QByteArray manyKeys(int count, const QByteArray &first, const QByteArray &tail)
{
    // manyKeys(3, "[1]", ",\"k0\":2") gives {"k0":[1],"k1":1,"k2":1,"k0":2}. The tail has to bring
    // its own leading comma.
    QByteArray json = "{\"k0\":" + first;
    for (int i = 1; i < count; ++i)
        json += ",\"k" + QByteArray::number(i) + "\":1";
    return json + tail + '}';
}

} // namespace

void TestDiscoveryProtocol::repeatedKeys_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QByteArray>("kept"); // the document an accepted text gives

    // Qt keeps a repeated key's last value and loses nothing on it unless an
    // earlier occurrence held a filled object or array; under LeakSanitizer
    // the accepted rows show that it loses nothing on them.
    const auto accepted = [](const char *name, const QByteArray &json, const QByteArray &kept) {
        QTest::newRow(name) << json << true << kept;
    };
    const auto refused = [](const char *name, const QByteArray &json) {
        QTest::newRow(name) << json << false << QByteArray();
    };
    accepted("scalar twice", R"({"a":1,"a":2})", R"({"a":2})");
    accepted("three scalars of other types", R"({"a":"s","a":null,"a":true})", R"({"a":true})");
    accepted("object after a scalar", R"({"a":1,"a":{"b":1}})", R"({"a":{"b":1}})");
    accepted("array after a string", R"({"a":"x","a":[1,2]})", R"({"a":[1,2]})");
    accepted("empty object, then scalars", R"({"a":{},"a":1,"a":2})", R"({"a":2})");
    accepted("empty array with spaces inside", "{\"a\":[ \r\n\t],\"a\":1}", R"({"a":1})");
    accepted("scalar spelled with an escape", R"({"ab":1,"a\u0062":2})", R"({"ab":2})");
    accepted("scalar twice deep inside", R"({"ack":{},"device":{"n":[{"q":1,"q":2}]}})",
             R"({"ack":{},"device":{"n":[{"q":2}]}})");
    // Keys repeat only within one object. Here k stands in four different objects, each time with
    // a filled array, and nothing is lost.
    const QByteArray apart = R"({"a":{"k":[1]},"b":{"k":[2]},"c":[{"k":[1]},{"k":[2]}]})";
    accepted("same key in different objects", apart, apart);
    const QByteArray nested = R"({"a":{"a":{"a":[1]}}})";
    accepted("same key at each level", nested, nested);
    // The keys of the inner object must be forgotten at its closing brace, or the outer k would
    // look like a repeat of the filled [1].
    const QByteArray innerThenOuter = R"({"d":{"k":[1]},"k":2})";
    accepted("key of an inner object, then of the outer", innerThenOuter, innerThenOuter);
    const QByteArray asValue = R"({"a":[1],"b":"a","c":["a","a"]})";
    accepted("key text as a value", asValue, asValue);
    // The value of b is the text ","a":2 with its quotes escaped. A scan that ended the string at
    // the first escaped quote would see a second key a after the filled array and refuse the
    // document.
    const QByteArray inString = R"({"a":[1],"b":"\",\"a\":2"})";
    accepted("key and colon inside a string value", inString, inString);
    // The first key is a"b, which is not a. Its escaped quote must not end it early.
    const QByteArray quoted = R"({"a\"b":[1],"a":2})";
    accepted("escaped quote in a key", quoted, quoted);
    const QByteArray distinct = manyKeys(5000, "[1]", QByteArray());
    accepted("5,000 keys", distinct, distinct);
    // The last value wins, so the result equals the document built with 2 in k0 from the start.
    accepted("5,000 keys, the first again as a scalar at the end", manyKeys(5000, "1", ",\"k0\":2"),
             manyKeys(5000, "2", QByteArray()));

    refused("object, then a scalar", R"({"a":{"b":1},"a":2})");
    refused("array, then an array", R"({"a":[1],"a":[2]})");
    // Any earlier value counts, not just the first: the filled object in the middle is the one the
    // last scalar would replace.
    refused("object between scalars", R"({"a":1,"a":{"b":1},"a":2})");
    refused("objects under the same key", R"({"x":1,"d":{"a":"x"},"d":{"a":"y"}})");
    // An array holding only an empty object is itself not empty, so it counts as filled.
    refused("array holding an empty object", R"({"a":[{}],"a":1})");
    // Blanks and line breaks may stand on both sides of the colon, so neither the key nor the
    // start of its value can be found by looking at the next byte alone.
    refused("spaces around the colon", "{\"a\" :\n {\"b\":1},\"a\":2}");
    refused("array spelled with an escape", R"({"ab":[1],"a\u0062":2})");
    refused("in a nested object", R"({"x":{"a":{"b":1},"a":2}})");
    refused("in an array of objects", R"({"ack":{},"device":{"n":[{"q":1},{"q":[1],"q":1}]}})");
    // Braces inside a string must not change the depth. If they did, the second a would seem to
    // belong to another object and the repeat would be missed.
    refused("braces inside a string value", R"({"a":[1],"b":"}{","a":2})");
    refused("escaped quote in a string value", R"({"a":[1],"b":"\"","a":2})");
    // The two backslashes are one escaped backslash, so the quote after them closes the string.
    // Taken as an escaped quote, it would hide the repeated key behind it.
    refused("string value ending in an escaped backslash", R"({"a":[1],"b":"x\\","a":2})");
    refused("5,000 keys, the first again at the end", manyKeys(5000, "[1]", ",\"k0\":2"));
}

void TestDiscoveryProtocol::repeatedKeys()
{
    QFETCH(QByteArray, json);
    QFETCH(bool, accepted);
    QJsonDocument document;
    QCOMPARE(DiscoveryProtocol::parseText(json, &document), accepted);
    if (!accepted)
        return; // never parsed here: Qt would leak on it
    QFETCH(QByteArray, kept);
    QCOMPARE(document, QJsonDocument::fromJson(kept));
    // The same text parsed by Qt must give the same document, so parseText() only decides whether
    // to parse and does not change what comes out.
    QCOMPARE(document, QJsonDocument::fromJson(json));
}

void TestDiscoveryProtocol::datagramTextDecodesAsQtDoes()
{
    // The intake's own decoder must give what QByteArray::fromBase64() gives,
    // cut at the first zero byte, whatever stands between the characters.
    const auto expected = [](const QByteArray &datagram) {
        // The cut comes after decoding. A zero byte in the datagram itself is a skipped character,
        // while one in the decoded text ends it.
        QByteArray text = QByteArray::fromBase64(datagram);
        const int zero = text.indexOf('\0');
        return zero < 0 ? text : text.left(zero);
    };
    const QByteArray doc = R"({"ack":{"status":"success"}})";
    // These cover missing and misplaced padding, foreign characters, the URL alphabet and text
    // after the padding. "AAAA" decodes to three zero bytes, so the text is empty although a
    // document follows. The last entry has bytes above 127, which are negative where char is
    // signed and would make a bad table index.
    const QByteArrayList fixed {
        QByteArray(),
        "=",
        "QQ",
        "QQ==",
        "QUI=",
        "QUJD",
        "QUJDRA",
        "Q=UJD",
        "QU\nJD",
        "Q U J D ",
        doc.toBase64(),
        doc.toBase64(QByteArray::Base64UrlEncoding),
        "-_-_",
        doc.toBase64() + "QQ",
        QByteArray("AAAA") + doc.toBase64(),
        QByteArray(1, '\0') + doc.toBase64(),
        QByteArray("\xff\x80QUJD", 6),
    };
    for (const QByteArray &datagram : fixed)
        QCOMPARE(DiscoveryProtocol::datagramText(datagram), expected(datagram));

    // Alphabet and other characters mixed at random, at every length.
    const QByteArray characters =
        QByteArray("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/").repeated(3)
        + QByteArray("= \n\r\t-_.\0\x80\xff", 12);
    // The fixed seed gives the same datagrams on each run, so a failure can be repeated. The pool
    // holds 192 alphabet characters and 12 others, so about one character in seventeen is not
    // Base64 data.
    QRandomGenerator random(20261216);
    for (int round = 0; round < 2000; ++round) {
        // Lengths run from 0 to 63, which covers complete groups of four as well as cut-off ones.
        // The bytes may start uninitialized because the loop below sets each of them.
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

    // The MAC arrives in lower case and is stored in upper case.
    QTest::newRow("valid") << text(okAck, dev) << host << true << 5 << 80 << "AA:BB:CC:00:11:FF";
    QTest::newRow("any seq") << text(with(okAck, "seq", 999), dev) << host << true << 5 << 80
                             << "AA:BB:CC:00:11:FF";
    // Inserting an undefined value into a QJsonObject removes the key, which is how with() serves
    // for the rows on missing fields.
    QTest::newRow("no seq") << text(with(okAck, "seq", QJsonValue::Undefined), dev) << host << true
                            << 5 << 80 << "AA:BB:CC:00:11:FF";
    // Without a host id of ours, no reply proves it answers us.
    QTest::newRow("empty host id refuses empty")
        << text(ack(QString()), dev) << QString() << false << 0 << 0 << QString();
    QTest::newRow("empty host id refuses missing")
        << text(with(okAck, "hostid", QJsonValue::Undefined), dev) << QString() << false << 0 << 0
        << QString();
    // A missing key leaves the record's -1, while a key with an unusable value gives 0, as the
    // next rows show. The two cases must stay distinct.
    QTest::newRow("missing id keeps -1") << text(okAck, with(dev, "id", QJsonValue::Undefined))
                                         << host << true << -1 << 80 << "AA:BB:CC:00:11:FF";
    QTest::newRow("id as string is 0")
        << text(okAck, with(dev, "id", "7")) << host << true << 0 << 80 << "AA:BB:CC:00:11:FF";
    QTest::newRow("id with fraction is 0")
        << text(okAck, with(dev, "id", 1.5)) << host << true << 0 << 80 << "AA:BB:CC:00:11:FF";
    QTest::newRow("id beyond 32 bits is 0") << text(okAck, with(dev, "id", 4294967296.0)) << host
                                            << true << 0 << 80 << "AA:BB:CC:00:11:FF";
    // Converting a double this large to int is undefined in C++, so the range has to be checked
    // before the conversion.
    QTest::newRow("id huge is 0") << text(okAck, with(dev, "id", 1e300)) << host << true << 0 << 80
                                  << "AA:BB:CC:00:11:FF";
    // -2147483648 is the lowest 32-bit value and must still be taken as it is, so the range check
    // includes its limit.
    QTest::newRow("id at the 32-bit limit")
        << text(okAck, with(dev, "id", -2147483648.0)) << host << true << int(-2147483648LL) << 80
        << "AA:BB:CC:00:11:FF";
    QTest::newRow("httpport 8080") << text(okAck, with(dev, "httpport", 8080)) << host << true << 5
                                   << 8080 << "AA:BB:CC:00:11:FF";
    QTest::newRow("missing httpport keeps -1")
        << text(okAck, with(dev, "httpport", QJsonValue::Undefined)) << host << true << 5 << -1
        << "AA:BB:CC:00:11:FF";
    // A devmac of the wrong type does not refuse the reply; it only leaves the MAC empty.
    QTest::newRow("mac not a string is empty")
        << text(okAck, with(dev, "devmac", 12)) << host << true << 5 << 80 << QString("");

    // Fills the id and httpport columns of refused rows, for which parseReply() returns before it
    // fetches them.
    const int r = 0;
    QTest::newRow("status case") << text(with(okAck, "status", "Success"), dev) << host << false
                                 << r << r << QString();
    // The status must match exactly: neither case nor a trailing blank is forgiven.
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
    QTest::newRow("status not a string")
        << text(with(okAck, "status", true), dev) << host << false << r << r << QString();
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
    // The device must be an object. An array is refused even when it holds one valid device,
    // although the request itself writes its device as an array.
    QTest::newRow("device is an array")
        << QJsonDocument(QJsonObject { { "ack", okAck }, { "device", QJsonArray { dev } } }).toJson()
        << host << false << r << r << QString();
    QTest::newRow("device is a string")
        << QJsonDocument(QJsonObject { { "ack", okAck }, { "device", "x" } }).toJson() << host
        << false << r << r << QString();
    QTest::newRow("top level array")
        << QByteArray("[{\"ack\":{}}]") << host << false << r << r << QString();
}

void TestDiscoveryProtocol::parseReply()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, hostId);
    QFETCH(bool, accepted);

    DEVICEINFO record;
    QCOMPARE(DiscoveryProtocol::parseReply(QJsonDocument::fromJson(json), hostId, record),
             accepted);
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
    // parseReply() does not fill in the type name, so a caller must not expect one in a record
    // fresh from here.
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
    // The whole record is compared with a new one: a refusal must come before the first write, or
    // a caller reusing the record would keep parts of a foreign reply.
    QCOMPARE(record, DEVICEINFO());

    // Keys the table does not show still travel in the export text.
    const QJsonObject extra = with(device(1, "aa", "10.0.0.1"), "serial", "X-42");
    QVERIFY(DiscoveryProtocol::parseReply(QJsonDocument::fromJson(text(ack("MINE"), extra)), "MINE",
                                          record));
    QVERIFY(record.deviceJson.contains("\"serial\":\"X-42\""));
    // The keys come out sorted, so alias stands before chip whatever order the device sent them
    // in.
    QVERIFY(record.deviceJson.indexOf("\"alias\"") < record.deviceJson.indexOf("\"chip\""));
}

void TestDiscoveryProtocol::nestedReplyStaysSmall()
{
    // 1,000 nested arrays in a key the tool does not read: a 2 kB datagram
    // that indented would take megabytes per listed device.
    const QByteArray nested = QByteArray(1000, '[') + QByteArray(1000, ']');
    const QByteArray json = R"({"ack":{"cmd":"config get device","hostid":"H","status":"success"},)"
                            R"("device":{"id":1,"x":)"
        + nested + "}}";
    DEVICEINFO record;
    QVERIFY(DiscoveryProtocol::parseReply(QJsonDocument::fromJson(json), "H", record));
    // Indented at four blanks a level, the 2,000 bracket lines would take about 4 MB (2 x 4 x
    // 500,500 blanks). The compact form is about as long as the reply, so twice its size is a
    // roomy limit.
    QVERIFY2(record.deviceJson.size() < 2 * json.size(),
             qPrintable(QString::number(record.deviceJson.size())));
}

void TestDiscoveryProtocol::mayAnswer_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("hostId");
    // A row with mayAnswer false and accepted true must never be needed: the screen may let too
    // much through, but it must not drop a reply that the full rules accept.
    QTest::addColumn<bool>("mayAnswer");
    QTest::addColumn<bool>("accepted");

    const QString host = QStringLiteral("ABCDEF012345");
    const QJsonObject dev = device(5, "aa:bb:cc:00:11:ff", "10.0.0.5");
    const auto withHostText = [&](const QByteArray &hostText) {
        return QByteArray(R"({"ack":{"cmd":"config get device","hostid":")") + hostText
            + R"(","status":"success"},"device":{"id":1}})";
    };
    QTest::newRow("our host id") << text(ack(host), dev) << host << true << true;
    QTest::newRow("another operator's host id")
        << text(ack("0123456789AB"), dev) << host << false << false;
    QTest::newRow("host id with an escaped letter")
        << withHostText(R"(\u0041BCDEF012345)") << host << true << true;
    QTest::newRow("host id escaped throughout") << withHostText(
        R"(\u0041\u0042\u0043\u0044\u0045\u0046\u0030\u0031\u0032\u0033\u0034\u0035)")
                                                << host << true << true;
    // The first backslash escapes the second, so the value is a backslash followed by
    // u0041BCDEF012345, which is not our id.
    QTest::newRow("escaped backslash starts no escape")
        << withHostText(R"(\\u0041BCDEF012345)") << host << false << false;
    QTest::newRow("other escapes, another host")
        << withHostText(R"(\n\u00e9\uD83D\uDE00\u0030123456789AB)") << host << false << false;
    // The text ends in the middle of an escape, with two of its four digits. The screen must stop
    // at the end of the data instead of reading on for the rest.
    QTest::newRow("cut-off escape at the end")
        << QByteArray(R"({"a":"\u00)") << host << false << false;
    // Only a screen: our id elsewhere lets the reply on to the full rules.
    QTest::newRow("our id in another field")
        << text(ack("0123456789AB"), with(dev, "alias", host)) << host << true << false;
    // An empty id is contained in any text, so the screen cannot rule the reply out. parseReply()
    // then refuses it for want of a host id.
    QTest::newRow("no interface: empty host id")
        << text(with(ack(QString()), "hostid", QJsonValue::Undefined), dev) << QString() << true
        << false;
}

void TestDiscoveryProtocol::mayAnswer()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, hostId);
    QFETCH(bool, mayAnswer);
    QFETCH(bool, accepted);
    // The fetched variable hides nothing here because the call is qualified; the screen sees the
    // raw text, while parseReply() below gets the parsed document.
    QCOMPARE(DiscoveryProtocol::mayAnswer(json, hostId), mayAnswer);
    DEVICEINFO record;
    QCOMPARE(DiscoveryProtocol::parseReply(QJsonDocument::fromJson(json), hostId, record),
             accepted);
}

QTEST_APPLESS_MAIN(TestDiscoveryProtocol)
#include "tst_discoveryprotocol.moc"
