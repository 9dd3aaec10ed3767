// SPDX-License-Identifier: MIT
#include "core/format/tableformat.h"
#include "core/format/listformats.h"
#include "core/format/jsonlinesformat.h"
#include "core/format/csvformat.h"
#include "core/list/devicecolumns.h"
#include "core/output/deviceexport.h"
#include "core/output/deviceoutput.h"
#include "csvrecords.h"
#include "devicerecords.h"
#include "core/list/devicetracker.h"
#include "core/list/devicewarnings.h"
#include "core/output/outsidetext.h"

#include <QJsonDocument>
#include <QtTest>

using DeviceRecords::device;
using DeviceRecords::found;

namespace {

// The first character of out that a terminal would obey or that would
// reorder or break a line, other than those in allowed; 0 when none is.
uint firstUnsafe(const QByteArray &out, const QString &allowed)
{
    for (const uint c : QString::fromUtf8(out.constData(), out.size()).toUcs4()) {
        if (c < 0x10000 && allowed.contains(QChar(c)))
            continue;
        if (c < 0x20 || (c >= 0x7f && c <= 0x9f) || QChar::category(c) == QChar::Other_Format
            || c == 0x2028 || c == 0x2029 || (c >= 0xe0000 && c <= 0xeffff) || c == 0xfffd)
            return c;
    }
    return 0;
}

} // namespace

// What a device's text becomes in every form the command line prints: no
// terminal control, no forged line or field, the text itself kept.
class TestTerminalText : public QObject
{
    Q_OBJECT

private slots:
    void hostileText_data();
    void hostileText();
    void outsideTextForEachPlace_data();
    void outsideTextForEachPlace();
    void cutKeepsWholeCharacters_data();
    void cutKeepsWholeCharacters();
};

void TestTerminalText::hostileText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");
    QTest::newRow("ESC ] 0 ; title BEL sets the title") << "\x1b]0;owned\x07"
                                                        << "\\x1b]0;owned\\x07";
    QTest::newRow("ESC [ 2 J clears the screen") << "\x1b[2J"
                                                 << "\\x1b[2J";
    QTest::newRow("CR writes over the line") << "Hall\rLobby"
                                             << "Hall\\x0dLobby";
    QTest::newRow("LF forges a row") << "Hall\n7  TVX100T(TX)  Forged"
                                     << "Hall\\x0a7  TVX100T(TX)  Forged";
    QTest::newRow("C1 CSI") << QString(QChar(0x9b)) + "2J"
                            << "\\x9b2J";
    QTest::newRow("DEL") << "Hall\x7f"
                         << "Hall\\x7f";
    QTest::newRow("right-to-left override") << QString(QChar(0x202e)) + "gnp.exe"
                                            << "\\u202egnp.exe";
    QTest::newRow("isolates and marks")
        << QString(QChar(0x2067)) + "a" + QChar(0x2069) + QChar(0x200f) + QChar(0x061c)
        << "\\u2067a\\u2069\\u200f\\u061c";
    QTest::newRow("zero-width characters hide text")
        << "Ha" + QString(QChar(0x200b)) + "ll" + QChar(0xfeff) + QChar(0x2060) + QChar(0x200d)
        << "Ha\\u200bll\\ufeff\\u2060\\u200d";
    QTest::newRow("tab moves a column") << "Hall\tB"
                                        << "Hall\\x09B";
    QTest::newRow("NUL") << QString(QChar(0)) + "x"
                         << "\\x00x";
    // The device's own backslash is doubled, so \x1b above means ESC only.
    QTest::newRow("backslash") << "C:\\x1b"
                               << "C:\\\\x1b";
    QTest::newRow("printable text stays")
        << QString::fromUtf8("Salle \xc3\xa9t\xc3\xa9 \xe4\xbc\x9a\xe8\xae\xae")
        << QString::fromUtf8("Salle \xc3\xa9t\xc3\xa9 \xe4\xbc\x9a\xe8\xae\xae");
}

// Each output form with the text in a device's name, address and firmware.
void TestTerminalText::hostileText()
{
    QFETCH(QString, text);
    QFETCH(QString, shown);
    QCOMPARE(OutsideText::escaped(text), shown);

    DEVICEINFO d = device("AA:01", text, text);
    d.version = text;
    d.deviceJson = QJsonDocument(QJsonObject { { "alias", text }, { "devaddr", text } })
                       .toJson(QJsonDocument::Compact);
    const FoundDevice hostile = found(d);
    const FoundDevice plain = found(device("AA:02", "10.0.0.6"));
    const QList<FoundDevice> list { hostile, plain };

    const QByteArray table = TableFormat::write(list, true);
    QCOMPARE(firstUnsafe(table, "\n"), 0u);
    const QStringList rows = QString::fromUtf8(table).split('\n');
    QCOMPARE(rows.size(), 4); // header, two devices, nothing after the last line end
    const int mac = rows.at(0).indexOf("MAC Address");
    QCOMPARE(rows.at(1).mid(mac, 5), QStringLiteral("AA:01"));
    QCOMPARE(rows.at(2).mid(mac, 5), QStringLiteral("AA:02"));
    QCOMPARE(rows.at(1).mid(rows.at(0).indexOf("Name"), shown.size()), shown);

    const DeviceTracker::Event appeared { DeviceChange::New, hostile, {} };
    const QByteArray event = DeviceOutput::eventLine(appeared, false);
    QCOMPARE(firstUnsafe(event, "\t\n"), 0u);
    QVERIFY(event.endsWith('\n'));
    QCOMPARE(QString::fromUtf8(event.chopped(1)).split('\t'),
             QStringList({ "new", "10.0.0.1", "AA:01", shown, "TVX100T(TX)", shown }));
    const DeviceTracker::Event renamed { DeviceChange::Changed, hostile,
                                         found(device("AA:01", "10.0.0.5")) };
    const QStringList changed =
        QString::fromUtf8(DeviceOutput::eventLine(renamed, false).chopped(1)).split('\t');
    QCOMPARE(changed.mid(6),
             QStringList({ "name: dev -> " + shown, "ip: 10.0.0.5 -> " + shown,
                           "firmware: V1.0.0 -> " + shown }));

    const QString warning = DeviceOutput::warningText(hostile,
                                                      DeviceWarnings::senderDiffers(d, "10.0.0.9"));
    QCOMPARE(firstUnsafe(warning.toUtf8(), QString()), 0u);
    QVERIFY2(warning.startsWith("warning: device AA:01 (" + shown + ") on 10.0.0.1: "),
             qPrintable(warning));

    // JSON: the same strings, escaped so that none reaches the terminal raw.
    for (const QByteArray &json :
         { JsonLinesFormat::write(list), DeviceOutput::eventLine(appeared, true) }) {
        QCOMPARE(firstUnsafe(json, "\n"), 0u);
        const QJsonObject object = QJsonDocument::fromJson(json.left(json.indexOf('\n'))).object();
        QCOMPARE(object.value("name").toString(), text);
        QCOMPARE(object.value("firmware").toString(), text);
    }
    QCOMPARE(int(JsonLinesFormat::write(list).count('\n')), 2);

    // CSV: two devices read back, the text whole in its field, its control
    // characters as their symbols.
    const QList<QStringList> records = csvRecords(CsvFormat::write(list, true));
    QCOMPARE(records.size(), 3);
    QCOMPARE(records.at(1).at(DeviceColumns::Name),
             DeviceExport::spreadsheetText(DeviceExport::visibleControls(text)));
    QCOMPARE(records.at(2).at(DeviceColumns::Mac), QStringLiteral("AA:02"));

    // The export is the devices' own JSON, as Save has always written it.
    const QByteArray exported = ListFormats::render(DeviceOutput::Format::Export, { hostile },
                                                    false);
    QCOMPARE(exported, QJsonDocument::fromJson(d.deviceJson).toJson(QJsonDocument::Indented));
    QCOMPARE(QJsonDocument::fromJson(exported).object().value("alias").toString(), text);
}

void TestTerminalText::outsideTextForEachPlace_data()
{
    // The piece as it stands in a message (escaped()), a whole message that
    // holds it unescaped as it is shown (shown()), and the piece alone in a
    // table cell (line()).
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("escaped");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("cell");
    QTest::newRow("a link") << "<a href=http://e.vil>FIX IT</a>"
                            << "<a href=http://e.vil>FIX IT</a>"
                            << "<a href=http://e.vil>FIX IT</a>"
                            << "<a href=http://e.vil>FIX IT</a>";
    QTest::newRow("a heading") << "<h1>UPDATE</h1>"
                               << "<h1>UPDATE</h1>"
                               << "<h1>UPDATE</h1>"
                               << "<h1>UPDATE</h1>";
    QTest::newRow("title and clear screen") << "\x1b]0;x\x07\x1b[2J"
                                            << "\\x1b]0;x\\x07\\x1b[2J"
                                            << "\\x1b]0;x\\x07\\x1b[2J"
                                            << "\\x1b]0;x\\x07\\x1b[2J";
    QTest::newRow("right-to-left override") << QString(QChar(0x202e)) + "txt.exe"
                                            << "\\u202etxt.exe"
                                            << "\\u202etxt.exe"
                                            << "\\u202etxt.exe";
    // "room" drawn as "moor" by an override that nothing closes.
    QTest::newRow("override reverses a name") << QString(QChar(0x202e)) + "moor"
                                              << "\\u202emoor"
                                              << "\\u202emoor"
                                              << "\\u202emoor";
    QTest::newRow("zero-width space") << "ad" + QString(QChar(0x200b)) + "min"
                                      << "ad\\u200bmin"
                                      << "ad\\u200bmin"
                                      << "ad\\u200bmin";
    QTest::newRow("C1 CSI") << QString(QChar(0x9b)) + "2J"
                            << "\\x9b2J"
                            << "\\x9b2J"
                            << "\\x9b2J";
    QTest::newRow("DEL") << "a\x7f"
                         << "a\\x7f"
                         << "a\\x7f"
                         << "a\\x7f";
    // Characters drawn as nothing: a format character the short list of
    // marks missed, a blank letter, and tags that spell hidden text ("ab",
    // U+E0061 U+E0062) after a visible emoji, which stays as it came.
    QTest::newRow("inhibit shaping") << "ad" + QString(QChar(0x206c)) + "min"
                                     << "ad\\u206cmin"
                                     << "ad\\u206cmin"
                                     << "ad\\u206cmin";
    QTest::newRow("Hangul filler") << "a" + QString(QChar(0x3164)) + "b"
                                   << "a\\u3164b"
                                   << "a\\u3164b"
                                   << "a\\u3164b";
    const QString tagged = QString::fromUcs4(U"\U0001F600\U000E0061\U000E0062");
    QTest::newRow("tags after an emoji")
        << tagged << QString::fromUcs4(U"\U0001F600") + "\\udb40\\udc61\\udb40\\udc62"
        << QString::fromUcs4(U"\U0001F600") + "\\udb40\\udc61\\udb40\\udc62"
        << QString::fromUcs4(U"\U0001F600") + "\\udb40\\udc61\\udb40\\udc62";
    QTest::newRow("lone surrogate") << "a" + QString(QChar(0xd800)) + "b"
                                    << "a\\ud800b"
                                    << "a\\ud800b"
                                    << "a\\ud800b";
    // A message keeps its own paragraphs; a piece cannot start a line, nor
    // a cell hold two.
    QTest::newRow("line feed") << "a\nb"
                               << "a\\x0ab"
                               << "a\nb"
                               << "a\\x0ab";
    QTest::newRow("backslash") << "C:\\x1b"
                               << "C:\\\\x1b"
                               << "C:\\x1b"
                               << "C:\\x1b";
}

// One piece of outside text in each form the tool shows: escaped inside a
// line, shown as a whole message, HTML for a rich text widget, and JSON.
void TestTerminalText::outsideTextForEachPlace()
{
    QFETCH(QString, text);
    QFETCH(QString, escaped);
    QFETCH(QString, shown);
    QFETCH(QString, cell);
    QCOMPARE(OutsideText::escaped(text), escaped);
    QCOMPARE(OutsideText::shown(text), shown);
    QCOMPARE(OutsideText::line(text), cell);
    // What is escaped already is shown as it is, never escaped twice.
    QCOMPARE(OutsideText::shown(escaped), escaped);
    QCOMPARE(OutsideText::shown(shown), shown);
    QCOMPARE(
        firstUnsafe(OutsideText::shown("Cannot read " + text + "\n\nTry again.").toUtf8(), "\n"),
        0u);

    const QString html = OutsideText::html(text);
    QVERIFY2(!html.contains('<') && !html.contains('>'), qPrintable(html));
    QCOMPARE(firstUnsafe(html.toUtf8(), QString()), 0u);

    const QByteArray json = OutsideText::jsonLine(QJsonObject { { "hostid", text } });
    QVERIFY(json.endsWith('\n'));
    QCOMPARE(int(json.count('\n')), 1);
    QCOMPARE(firstUnsafe(json, "\n"), 0u);
    QCOMPARE(QJsonDocument::fromJson(json).object().value("hostid").toString(), text);
}

void TestTerminalText::cutKeepsWholeCharacters_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("limit");
    QTest::addColumn<QString>("cut");
    const QString pair = QString::fromUtf8("\xf0\x9f\x8e\xa5"); // U+1F3A5, two units
    const QString mark(QChar(0x2026));
    QTest::newRow("short") << "abc" << 5 << "abc";
    QTest::newRow("as long as the limit") << "abcde" << 5 << "abcde";
    QTest::newRow("longer") << "abcdef" << 5 << "abcd" + mark;
    QTest::newRow("a limit of one") << "abc" << 1 << mark;
    QTest::newRow("a byte's escape not split") << OutsideText::escaped("ab\x1b"
                                                                       "cd")
                                               << 5 << "ab" + mark;
    QTest::newRow("a byte's escape kept whole") << OutsideText::escaped("a\x1b"
                                                                        "cd")
                                                << 6 << "a\\x1b" + mark;
    QTest::newRow("a character's escape not split")
        << OutsideText::escaped(QString("ab") + QChar(0x202e) + "cd") << 7 << "ab" + mark;
    QTest::newRow("an escaped backslash not split")
        << OutsideText::escaped("abc\\de") << 5 << "abc" + mark;
    QTest::newRow("a surrogate pair not split") << "abc" + pair + "d" << 5 << "abc" + mark;
    QTest::newRow("a surrogate pair kept whole") << "ab" + pair + "cd" << 5 << "ab" + pair + mark;
    // A tag is escaped half by half: its two escapes stand for one character.
    const QString tag = QString::fromUtf8("\xf3\xa0\x81\x81"); // U+E0041
    QTest::newRow("an escaped pair not split")
        << OutsideText::escaped("a" + tag + "bc") << 10 << "a" + mark;
    QTest::newRow("an escaped pair kept whole")
        << OutsideText::escaped("a" + tag + "bc") << 14 << OutsideText::escaped("a" + tag) + mark;
}

// What is kept of a cut text reads back as the start of the text, whole
// characters only, and the cut stays within its limit.
void TestTerminalText::cutKeepsWholeCharacters()
{
    QFETCH(QString, text);
    QFETCH(int, limit);
    QFETCH(QString, cut);
    const QString made = OutsideText::cut(text, limit);
    QCOMPARE(made, cut);
    QVERIFY(made.size() <= limit);
}

QTEST_GUILESS_MAIN(TestTerminalText)
#include "tst_terminaltext.moc"
