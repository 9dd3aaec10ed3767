// SPDX-License-Identifier: MIT
// Replies whose fields hold what a hostile or broken device might send: texts
// as long as a datagram allows, control characters, right-to-left marks,
// broken UTF-8, numbers past 32 bits and deep nesting. Each is listed or
// dropped by the discovery rules, shown as plain text and exported so that
// it reads back as the object the device sent.
#include "core/format/textformat.h"
#include "core/output/deviceexport.h"
#include "core/protocol/discoveryprotocol.h"
#include "iplinkdelegate.h"
#include "jsoncompare.h"
#include "resources.h"
#include "widget.h"
#include "tablecells.h"

#include <QTableView>
#include <QtTest>

#include <algorithm>
#include <memory>
#include <utility>

namespace {

using Field = std::pair<QByteArray, QByteArray>; // key, value as JSON text on the wire

// The device object of a plain transmitter as wire text, with some values
// replaced or added. Raw text, so that bytes Qt would never write get through.
QByteArray deviceText(std::initializer_list<Field> changes = {})
{
    // Values are stored as they stand on the wire, so texts bring their own quotes while id and
    // httpport are bare numbers. A replacement has to do the same: "alias" takes "\"Hall\"", not
    // "Hall".
    QList<Field> fields { { "id", "7" },
                          { "alias", "\"Hall\"" },
                          { "devaddr", "\"10.0.0.7\"" },
                          { "devmac", "\"02:00:00:00:00:07\"" },
                          { "version", "\"V1.10.4\"" },
                          { "devtype", "\"encoder\"" },
                          { "chip", "\"lq8200a_32m\"" },
                          { "devnetmask", "\"255.255.255.0\"" },
                          { "devgateway", "\"10.0.0.254\"" },
                          { "httpport", "80" } };
    for (const Field &change : changes) {
        // A known key is overwritten in place and an unknown one is appended, so a key never
        // appears twice unless changes itself repeats a new one in the list above. Changing alias
        // keeps ten fields; adding note makes eleven.
        auto it = std::find_if(fields.begin(), fields.end(),
                               [&](const Field &f) { return f.first == change.first; });
        if (it != fields.end())
            it->second = change.second;
        else
            fields << change;
    }
    // Every field ends with a comma and chop(1) takes the last one off. The ten default fields
    // guarantee that there is a comma to remove, never the opening brace.
    QByteArray text = "{";
    for (const Field &f : fields)
        text += '"' + f.first + "\":" + f.second + ',';
    text.chop(1);
    return text + '}';
}

// The row that deviceText() shows, with some cells changed.
QStringList cells(std::initializer_list<std::pair<int, QString>> changes = {})
{
    // The order is that of Column, because changes are applied by index: { Name, "x" } replaces
    // "Hall" at index 2. An index past 7 would be out of range.
    QStringList row { "7",        "TVX100T(TX)",   "Hall",       "02:00:00:00:00:07",
                      "10.0.0.7", "255.255.255.0", "10.0.0.254", "V1.10.4" };
    for (const auto &change : changes)
        row[change.first] = change.second;
    return row;
}

// Adds the quotes and escapes nothing, so the text must not hold a quote or a backslash that is
// meant literally.
QByteArray quoted(const QByteArray &text) { return '"' + text + '"'; }

// Wraps the number 1 in the given number of levels: nested(2, "[", "]") gives [[1]], and with
// "{\"a\":" and "}" it gives {"a":{"a":1}}.
QByteArray nested(int levels, const QByteArray &open, const QByteArray &close)
{
    return open.repeated(levels) + "1" + close.repeated(levels);
}

// Both parts are joined as bytes and not parsed, so a fault placed in either one reaches the
// widget unchanged.
QByteArray replyText(const QByteArray &ack, const QByteArray &device)
{
    return "{\"ack\":" + ack + ",\"device\":" + device + '}';
}

// The values serve as indexes into the row built by cells() and as column numbers of the table, so
// the order must match both.
enum Column { Id, Type, Name, Mac, Ip, Netmask, Gateway, Firmware };

const QUrl deviceLink("http://10.0.0.7:80");

} // namespace

// Qt Test runs initTestCase() once, then reply_data(), then init(), reply() and cleanup() for each
// row. This is why reply_data() can already use m_ack, and why a row starts with an empty list.
class TestHostileFields : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void reply_data();
    void reply();

private:
    // Looked up on each call because init() replaces the widget for every row; a stored pointer
    // would dangle after the first one.
    QTableView *table() const { return m_widget->findChild<QTableView *>("tableWidget"); }
    QByteArray ackText(const QByteArray &hostId) const;

    // Both texts are set once in initTestCase() and stay the same for all rows; only m_widget
    // changes from row to row.
    QString m_host;
    QByteArray m_ack;
    std::unique_ptr<Widget> m_widget;
};

void TestHostileFields::initTestCase()
{
    // Comes first because the next line already builds a Widget.
    initDiscoveryResources();
    // A temporary Widget supplies the host identifier. The replies must carry the same one as the
    // widgets that init() builds later, or the rows meant to be accepted would be refused.
    m_host = Widget().hostIdentifier();
    m_ack = ackText(m_host.toUtf8());
}

// A new widget for each row lets reply() expect exactly one device or none, with nothing left over
// from the row before.
void TestHostileFields::init() { m_widget.reset(new Widget); }

void TestHostileFields::cleanup() { m_widget.reset(); }

// The host id goes in without escaping, so that a row can append raw bytes to it, such as a
// right-to-left mark.
QByteArray TestHostileFields::ackText(const QByteArray &hostId) const
{
    return "{\"cmd\":\"config get device\",\"hostid\":\"" + hostId
        + "\",\"seq\":1,\"status\":\"success\"}";
}

void TestHostileFields::reply_data()
{
    // ack and device are the wire texts of the two halves of a reply. row and link are read only
    // when accepted is true, so refused rows pass an empty list and an empty URL.
    QTest::addColumn<QByteArray>("ack");
    QTest::addColumn<QByteArray>("device");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QStringList>("row");
    QTest::addColumn<QUrl>("link");

    const QByteArray ack = m_ack;
    const QStringList none;
    // Room left for a text field once the rest of a reply is in: its JSON
    // text may be 3072 bytes, so that the Base64 datagram is 4096.
    const int maxText = DiscoveryProtocol::maxDatagramSize / 4 * 3;
    // The base reply is measured with an empty alias whose two quotes are already counted. An
    // alias of room bytes therefore makes the text exactly 3072 bytes, which Base64 turns into
    // 4096 without padding.
    const int room = maxText - replyText(ack, deviceText({ { "alias", "\"\"" } })).size();

    // Long texts.
    const QString longAscii(room, QLatin1Char('A'));
    QTest::newRow("alias filling the datagram")
        << ack << deviceText({ { "alias", quoted(longAscii.toUtf8()) } }) << true
        << cells({ { Name, longAscii } }) << deviceLink;
    // The two characters take 2 and 3 bytes in UTF-8, so room / 5 repeats fill the space with at
    // most 4 bytes to spare. Counting characters instead of bytes would overshoot the limit.
    const QString longWide = QString::fromUtf8("\u00fc\u4e2d").repeated(room / 5);
    QTest::newRow("multi-byte alias filling the datagram")
        << ack << deviceText({ { "alias", quoted(longWide.toUtf8()) } }) << true
        << cells({ { Name, longWide } }) << deviceLink;
    // Five fields share the room. Taking 4 off each leaves at least 20 bytes unused, and the 55
    // bytes of the default values they replace are free as well, so the reply stays under the
    // limit.
    const QString fifth = QString(room / 5 - 4, QLatin1Char('9'));
    // A run of nines is no dotted address, hence the empty link. Digits are also unaffected by the
    // upper-casing of the MAC column, so one text fits all five cells.
    QTest::newRow("long text in every shown field")
        << ack
        << deviceText({ { "alias", "\"\"" },
                        { "devaddr", quoted(fifth.toUtf8()) },
                        { "devmac", quoted(fifth.toUtf8()) },
                        { "version", quoted(fifth.toUtf8()) },
                        { "devnetmask", quoted(fifth.toUtf8()) },
                        { "devgateway", quoted(fifth.toUtf8()) } })
        << true
        << cells({ { Name, "" },
                   { Ip, fifth },
                   { Mac, fifth },
                   { Firmware, fifth },
                   { Netmask, fifth },
                   { Gateway, fifth } })
        << QUrl();

    // Control characters, as raw bytes and as escapes: each cell shows them
    // as visible escapes, in the order they came.
    QTest::newRow("raw control bytes in alias")
        << ack
        << deviceText({ { "alias",
                          "\"a\x01"
                          "b\x1f"
                          "c\x7f\"" } })
        << true << cells({ { Name, "a\\x01b\\x1fc\\x7f" } }) << deviceLink;
    QTest::newRow("escaped control characters in firmware")
        << ack << deviceText({ { "version", "\"V1\\u0000\\u0007\\b\\f\\n\\r\\t\\u001b[2J\"" } })
        << true << cells({ { Firmware, "V1\\x00\\x07\\x08\\x0c\\x0a\\x0d\\x09\\x1b[2J" } })
        << deviceLink;
    // The address in front is valid by itself. The link has to be decided on the whole text, since
    // trimming it first would link a text the device did not send.
    QTest::newRow("carriage return after the address: no link")
        << ack << deviceText({ { "devaddr", "\"10.0.0.7\\r\"" } }) << true
        << cells({ { Ip, "10.0.0.7\\x0d" } }) << QUrl();
    QTest::newRow("line feed after the address: no link")
        << ack << deviceText({ { "devaddr", "\"10.0.0.7\\n\"" } }) << true
        << cells({ { Ip, "10.0.0.7\\x0a" } }) << QUrl();
    // The explicit length of 7 keeps the bytes after the zero. Without it the array would end at
    // "Ha and the row would test an unclosed string instead.
    QTest::newRow("raw zero byte inside a text ends the document")
        << ack << deviceText({ { "alias", QByteArray("\"Ha\0ll\"", 7) } }) << false << none
        << QUrl();

    // Right-to-left and invisible marks.
    const QString rtlAlias = QString::fromUtf8("\u202eXT llaH\u202c");
    // Both marks must show as escapes. Left in place, they would make the cell read as "Hall TX"
    // although the letters are stored the other way round.
    QTest::newRow("right-to-left override in alias")
        << ack << deviceText({ { "alias", quoted(rtlAlias.toUtf8()) } }) << true
        << cells({ { Name, "\\u202eXT llaH\\u202c" } }) << deviceLink;
    QTest::newRow("right-to-left mark after the address: no link")
        << ack << deviceText({ { "devaddr", "\"10.0.0.7\u200f\"" } }) << true
        << cells({ { Ip, "10.0.0.7\\u200f" } }) << QUrl();
    QTest::newRow("right-to-left mark in MAC survives upper-casing")
        << ack << deviceText({ { "devmac", "\"\u200f0a:0b:00:00:00:07\"" } }) << true
        << cells({ { Mac, "\\u200f0A:0B:00:00:00:07" } }) << deviceLink;
    // The mark is invisible, so the two host ids look alike on screen, yet the comparison must
    // tell them apart.
    QTest::newRow("right-to-left mark after host id: refused")
        << ackText(m_host.toUtf8() + "\u200f") << deviceText() << false << none << QUrl();
    // The replacement works on a copy, because QByteArray::replace() changes the array it is
    // called on and the other rows still need ack.
    QTest::newRow("zero-width space in status: refused")
        << QByteArray(ack).replace("\"success\"", "\"success\u200b\"") << deviceText() << false
        << none << QUrl();

    // Broken UTF-8 fails the parse; an escaped lone surrogate is text, which
    // its cell shows as the escape, since no font draws half a character.
    QTest::newRow("invalid byte in alias")
        << ack << deviceText({ { "alias", "\"Hall \xff\"" } }) << false << none << QUrl();
    // These two bytes spell a slash that needs only one byte. UTF-8 allows just the shortest form,
    // so a decoder must not accept them as a slash.
    QTest::newRow("overlong encoding in alias")
        << ack << deviceText({ { "alias", "\"Hall \xc0\xaf\"" } }) << false << none << QUrl();
    // The bytes encode U+D800 directly, which UTF-8 forbids. The same code point written as a JSON
    // escape is accepted in the last row of this group.
    QTest::newRow("UTF-8 encoded surrogate in alias")
        << ack << deviceText({ { "alias", "\"Hall \xed\xa0\x80\"" } }) << false << none << QUrl();
    // The closing quote stands where the third byte of the sequence is due. A decoder that skipped
    // ahead by the announced length would swallow it.
    QTest::newRow("truncated sequence at the end of alias")
        << ack << deviceText({ { "alias", "\"Hall \xe2\x82\"" } }) << false << none << QUrl();
    // No column shows this key, but the text is parsed as a whole, so one bad byte anywhere
    // refuses the reply.
    QTest::newRow("invalid byte in an unread key")
        << ack << deviceText({ { "note", "\"\xfe\"" } }) << false << none << QUrl();
    QTest::newRow("escaped lone surrogate in alias")
        << ack << deviceText({ { "alias", "\"Hall \\ud800\"" } }) << true
        << cells({ { Name, QStringLiteral("Hall \\ud800") } }) << deviceLink;

    // Numbers at and beyond the 32-bit range; id and httpport hold only
    // whole 32-bit values, anything else reads as 0.
    const std::pair<const char *, const char *> ids[] = {
        { "2147483647", "2147483647" },
        { "-2147483648", "-2147483648" },
        { "2147483648", "0" },
        { "-2147483649", "0" },
        { "1e300", "0" },
        { "1.5", "0" },
        { "7.0", "7" },
        { "-0", "0" },
        { "1e-300", "0" },
        { "4294967296", "0" },
    };
    // An id out of range must read as 0 and not wrap: cutting 2147483648 to 32 bits would give
    // -2147483648. The device is still listed, and reply() expects its export to hold the number
    // as sent, not the 0 in the cell.
    for (const auto &id : ids) {
        QTest::addRow("id %s", id.first) << ack << deviceText({ { "id", id.first } }) << true
                                         << cells({ { Id, id.second } }) << deviceLink;
    }
    const std::pair<const char *, QUrl> ports[] = {
        { "65535", QUrl("http://10.0.0.7:65535") }, { "65536", QUrl("http://10.0.0.7") },
        { "2147483648", QUrl("http://10.0.0.7") },  { "-2147483649", QUrl("http://10.0.0.7") },
        { "1e300", QUrl("http://10.0.0.7") },       { "80.5", QUrl("http://10.0.0.7") },
    };
    // An unusable port gives a link without a port, neither ":0" nor a wrapped value: 65536 cut to
    // 16 bits would be 0. The cells stay the same because no column shows the port.
    for (const auto &port : ports) {
        QTest::addRow("httpport %s", port.first)
            << ack << deviceText({ { "httpport", port.first } }) << true << cells() << port.second;
    }
    // The table ignores these keys, so what the row really checks is the export. 5e-324 is the
    // smallest positive double and is lost if too few digits are written or it is rounded to zero.
    QTest::newRow("huge and tiny numbers in unread keys")
        << ack
        << deviceText({ { "uptime", "1e300" }, { "load", "-1.5e-300" }, { "min", "5e-324" } })
        << true << cells() << deviceLink;
    // The number is 2^53 + 1, which a double rounds to 9007199254740992. The row's name is
    // repeated in reply() for the expected failure, so the two must be changed together.
    QTest::newRow("whole number beyond 2^53 in an unread key")
        << ack << deviceText({ { "serial", "9007199254740993" } }) << true << cells() << deviceLink;
    // 1e300 above still fits a double and is accepted; this one would become infinity, which JSON
    // cannot express.
    QTest::newRow("number beyond double range: parse error")
        << ack << deviceText({ { "uptime", "1e400" } }) << false << none << QUrl();
    QTest::newRow("number below double range: parse error")
        << ack << deviceText({ { "uptime", "1e-400" } }) << false << none << QUrl();

    // Qt's parser takes 1024 levels of nesting in all: the reply and the
    // device object are two of them.
    QTest::newRow("500 nested arrays in an unread key")
        << ack << deviceText({ { "extra", nested(500, "[", "]") } }) << true << cells()
        << deviceLink;
    // An object level costs 6 bytes against 2 for an array, so 300 levels take 1801 bytes. With
    // 500 they would take 3001 and the reply would no longer fit a datagram.
    QTest::newRow("300 nested objects in an unread key")
        << ack << deviceText({ { "extra", nested(300, "{\"a\":", "}") } }) << true << cells()
        << deviceLink;
    // 1022 arrays and the two objects around them make exactly 1024 levels.
    QTest::newRow("nesting at the parser's limit")
        << ack << deviceText({ { "extra", nested(1022, "[", "]") } }) << true << cells()
        << deviceLink;
    QTest::newRow("nesting one level over the limit")
        << ack << deviceText({ { "extra", nested(1023, "[", "]") } }) << false << none << QUrl();
    // ack lies as deep in the reply as device does, so the same 1023 levels make 1025 here too.
    QTest::newRow("nesting over the limit inside ack")
        << QByteArray(ack).replace("\"seq\":1", "\"seq\":" + nested(1023, "[", "]")) << deviceText()
        << false << none << QUrl();
    // A value of the wrong type reads as an empty name and does not cost the device its place in
    // the list. The export must still hold the arrays.
    QTest::newRow("nested arrays where alias is expected")
        << ack << deviceText({ { "alias", nested(500, "[", "]") } }) << true
        << cells({ { Name, "" } }) << deviceLink;

    // Texts that mean something elsewhere stay text.
    QTest::newRow("markup in alias")
        << ack << deviceText({ { "alias", "\"<img src=x onerror=alert(1)><b>Hall</b>\"" } }) << true
        << cells({ { Name, "<img src=x onerror=alert(1)><b>Hall</b>" } }) << deviceLink;
    QTest::newRow("address with path and query: no link")
        << ack << deviceText({ { "devaddr", "\"10.0.0.7/admin?x=1#y\"" } }) << true
        << cells({ { Ip, "10.0.0.7/admin?x=1#y" } }) << QUrl();
    QTest::newRow("address with user info: no link")
        << ack << deviceText({ { "devaddr", "\"user@10.0.0.7\"" } }) << true
        << cells({ { Ip, "user@10.0.0.7" } }) << QUrl();
    // Some address parsers read a leading zero as octal, so 010 could mean 8 and the link could
    // lead to another host than the text suggests.
    QTest::newRow("address with leading zeros: no link")
        << ack << deviceText({ { "devaddr", "\"010.000.000.007\"" } }) << true
        << cells({ { Ip, "010.000.000.007" } }) << QUrl();
}

void TestHostileFields::reply()
{
    QFETCH(QByteArray, ack);
    QFETCH(QByteArray, device);
    QFETCH(bool, accepted);
    QFETCH(QStringList, row);
    QFETCH(QUrl, link);

    const QByteArray datagram = replyText(ack, device).toBase64();
    // Stops a row that no datagram could carry, for instance after a longer default field is added
    // to deviceText().
    QVERIFY2(datagram.size() <= DiscoveryProtocol::maxDatagramSize,
             qPrintable(QString::number(datagram.size())));
    m_widget->processReply(datagram);

    // The reference points into the widget, which lives until cleanup(), so it can be used to the
    // end of the test.
    const QList<DEVICEINFO> &devices = m_widget->devices();
    QCOMPARE(devices.size(), accepted ? 1 : 0);
    QCOMPARE(table()->model()->rowCount(), devices.size());
    // A refused reply must leave no trace in the list, the table or the count. There is nothing
    // further to compare.
    if (!accepted) {
        QCOMPARE(m_widget->transmitterCount(), 0);
        return;
    }
    QCOMPARE(m_widget->transmitterCount(), 1);

    for (int column = 0; column < row.size(); ++column) {
        QCOMPARE(TableCells::text(table(), 0, column), row.at(column));
        // The text must be drawn by the view itself. A label set into the cell could take the
        // device's text for markup.
        QVERIFY(!TableCells::widget(table(), 0, column));
    }
    // For rows without a link the role has to yield an empty URL, which equals the QUrl() given in
    // the data.
    QCOMPARE(TableCells::data(table(), 0, Ip, IpLinkDelegate::LinkRole).toUrl(), link);

    // The export (what Save writes, see tst_deviceexport) reads back as the
    // object the device sent.
    QJsonParseError parse;
    const QJsonDocument readBack = QJsonDocument::fromJson(TextFormat::write(devices), &parse);
    QVERIFY2(parse.error == QJsonParseError::NoError, qPrintable(parse.errorString()));
    QVERIFY(readBack.isObject());
    // The wire text goes through the same parser as the export, so values are compared and not
    // spelling: 7.0 and 7 count as equal.
    const QJsonObject sent = QJsonDocument::fromJson(device).object();
    // Without this check an empty object on both sides would pass the comparisons below.
    QVERIFY(!sent.isEmpty());
    QVERIFY(JsonCompare::sameAsDoubles(readBack.object(), sent));
#if QT_VERSION < QT_VERSION_CHECK(6, 0, 0)
    // Qt 6 keeps a whole number as a 64-bit integer and writes it back exactly.
    QEXPECT_FAIL("whole number beyond 2^53 in an unread key",
                 "Qt 5.15 prints every number through a double", Continue);
#endif
    // QEXPECT_FAIL applies to the next check only, so nothing may come between it and this line.
    // On Qt 5 the named row must really fail here; an unexpected pass is reported as a failure.
    QCOMPARE(readBack.object(), sent);
}

// Supplies main() with the application object that the widgets need.
QTEST_MAIN(TestHostileFields)
#include "tst_hostilefields.moc"
