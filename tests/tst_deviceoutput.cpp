// SPDX-License-Identifier: MIT
#include "devicecolumns.h"
#include "deviceexport.h"
#include "deviceoutput.h"
#include "devicerecords.h"
#include "devicetracker.h"
#include "devicewarnings.h"
#include "discoverysearch.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QtTest>

using DeviceRecords::device;
using DeviceRecords::found;

namespace {

// Empty parts are skipped, so the last line end adds no entry. Blank lines vanish as well; a test
// that must see them splits the text itself.
QStringList lines(const QByteArray &text)
{
    return QString::fromUtf8(text).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// The first character of out that a terminal would obey or that would
// reorder or break a line, other than those in allowed; 0 when none is.
uint firstUnsafe(const QByteArray &out, const QString &allowed)
{
    // The size is passed so that a NUL byte does not end the text early. UCS-4 turns a surrogate
    // pair into one code point, so each character is judged whole.
    for (const uint c : QString::fromUtf8(out.constData(), out.size()).toUcs4()) {
        // A QChar holds 16 bits, so larger code points are not looked up in allowed; 0x1000a would
        // be cut down to a line feed.
        if (c < 0x10000 && allowed.contains(QChar(c)))
            continue;
        // In order: the C0 controls, DEL with the C1 controls, the three direction marks, then the
        // line and paragraph separators with the embeddings and overrides, and last the isolates.
        if (c < 0x20 || (c >= 0x7f && c <= 0x9f) || c == 0x61c || c == 0x200e || c == 0x200f
            || (c >= 0x2028 && c <= 0x202e) || (c >= 0x2066 && c <= 0x2069))
            return c;
    }
    return 0;
}

// The records of a CSV text as RFC 4180 reads them: CR LF ends a record
// outside quotes, a doubled quote inside quotes is one quote.
QList<QStringList> csvRecords(const QByteArray &bytes)
{
    const QString text = QString::fromUtf8(bytes.constData(), bytes.size());
    QList<QStringList> records;
    QStringList fields;
    QString field;
    bool quoted = false;
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // After the last character this is a null QChar, which matches neither a quote nor a line
        // feed, so the branches below need no bounds check.
        const QChar next = i + 1 < text.size() ? text.at(i + 1) : QChar();
        // Must come before the single quote's branch, or a doubled quote would close the field and
        // open it again, and the quote itself would be lost. The field "a""b" reads as a"b; the
        // second quote of the pair is skipped.
        if (quoted && c == QLatin1Char('"') && next == QLatin1Char('"')) {
            field += c;
            ++i;
        } else if (c == QLatin1Char('"')) {
            // Outer quotes only switch the state and are not part of the field. An empty quoted
            // field opens and closes here and adds nothing.
            quoted = !quoted;
        } else if (!quoted && c == QLatin1Char(',')) {
            fields << field;
            field.clear();
        } else if (!quoted && c == QLatin1Char('\r') && next == QLatin1Char('\n')) {
            // The record's last field has no comma after it, so it is added here. The line feed is
            // then skipped so that it does not start the next field.
            records << (fields << field);
            fields.clear();
            field.clear();
            ++i;
        } else {
            // Commas and line ends inside quotes also come here and stay in the field, as does a
            // lone CR or LF outside them.
            field += c;
        }
    }
    // Text after the last CR LF is not returned, so a record without its line end shows as a
    // missing one in the caller's count.
    return records;
}

} // namespace

// The forms the command line prints.
class TestDeviceOutput : public QObject
{
    Q_OBJECT

private slots:
    void requestTimes_data();
    void requestTimes();
    void formats_data();
    void formats();
    void tableAlignsColumns();
    void jsonCarriesEveryField();
    void eventLines_data();
    void eventLines();
    void hostileText_data();
    void hostileText();
};

void TestDeviceOutput::requestTimes_data()
{
    QTest::addColumn<int>("duration");
    QTest::addColumn<QVector<int>>("times");
    // Four requests, a quarter of the duration apart: 8000 / 4 is 2000.
    QTest::newRow("the window's cycle") << 8000 << QVector<int> { 0, 2000, 4000, 6000 };
    // The gap does not grow beyond 2000: a quarter of 20000 would be 5000, yet the times stay
    // those of the 8000 cycle.
    QTest::newRow("longer: the same requests") << 20000 << QVector<int> { 0, 2000, 4000, 6000 };
    // A shorter search keeps all four requests and closes the gap to 2000 / 4, or 500.
    QTest::newRow("shorter: spread") << 2000 << QVector<int> { 0, 500, 1000, 1500 };
}

void TestDeviceOutput::requestTimes()
{
    QFETCH(int, duration);
    QFETCH(QVector<int>, times);
    QCOMPARE(DiscoverySearch::requestTimes(duration), times);
}

void TestDeviceOutput::formats_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<bool>("withInterface");
    QTest::addColumn<QByteArray>("expected");
    // These must match the devices formats() builds, because the expected export and CSV are made
    // from them. One name starts like a formula and the other holds a comma, so both CSV rules are
    // exercised.
    const QList<DEVICEINFO> records { device("AA:01", "10.0.0.5", "=cmd"),
                                      device("AA:02", "10.0.0.6", "two, three") };
    // Asked for with the interface, yet compared with the plain export: the interface must not get
    // into this form.
    QTest::newRow("export: the window's Save") << "export" << true << DeviceExport::text(records);
    QTest::newRow("csv: the window's CSV") << "csv" << false << DeviceExport::csvText(records);
    // Written out byte for byte, since the plain CSV has no interface column to compare with. The
    // formula gets a leading apostrophe and the name with the comma gets quotes.
    QTest::newRow("csv with interface")
        << "csv" << true
        << QByteArray("ID,Type,Name,MAC Address,IP Address,Netmask,Gateway,Firmware,Interface\r\n"
                      "7,TVX100T(TX),'=cmd,AA:01,10.0.0.5,255.255.255.0,10.0.0.254,V1.0.0,10.0.0.1\r\n"
                      "7,TVX100T(TX),\"two, three\",AA:02,10.0.0.6,255.255.255.0,10.0.0.254,V1.0.0,10.0.0.1\r\n");
    // An empty CSV still has its header, whereas JSON lines, with one object per device, come out
    // empty.
    QTest::newRow("no devices, csv") << "csv" << true
        << QByteArray("ID,Type,Name,MAC Address,IP Address,Netmask,Gateway,Firmware,Interface\r\n");
    QTest::newRow("no devices, jsonl") << "jsonl" << false << QByteArray();
}

void TestDeviceOutput::formats()
{
    QFETCH(QString, format);
    QFETCH(bool, withInterface);
    QFETCH(QByteArray, expected);
    QList<FoundDevice> list;
    // The row's name chooses the input, so a row called "no devices..." runs with an empty list.
    // Keep that prefix when renaming rows.
    if (!QByteArray(QTest::currentDataTag()).startsWith("no devices"))
        list = { found(device("AA:01", "10.0.0.5", "=cmd")),
                 found(device("AA:02", "10.0.0.6", "two, three")) };
    DeviceOutput::Format parsed;
    // The format has no value until it is parsed. QVERIFY leaves the test on failure, so render()
    // never gets an unset one.
    QVERIFY(DeviceOutput::parseFormat(format, &parsed));
    QCOMPARE(DeviceOutput::render(parsed, list, withInterface), expected);
}

void TestDeviceOutput::tableAlignsColumns()
{
    // MACs and addresses of different lengths and an empty name make the columns need padding.
    const QList<FoundDevice> list { found(device("AA:01", "10.0.0.5", "a-rather-long-name")),
                                    found(device("AA:0002", "10.0.0.66", "")) };
    const QStringList table = lines(DeviceOutput::table(list, true));
    QCOMPARE(table.size(), 3);
    const QStringList titles = DeviceColumns::titles() << "Interface";
    // Every title starts where its column's cells start.
    for (int column = 1; column < titles.size(); ++column) {
        const int at = table.at(0).indexOf(titles.at(column));
        QVERIFY(at > 0);
        QCOMPARE(table.at(1).at(at - 1), QLatin1Char(' '));
        QVERIFY2(table.at(1).at(at) != QLatin1Char(' '), qPrintable(titles.at(column)));
    }
    // The long name is shown in full, all 18 characters, and is not cut to the width of its title.
    QCOMPARE(table.at(1).mid(table.at(0).indexOf("Name"), 18), QStringLiteral("a-rather-long-name"));
    // The second row has an empty name, and its address must still stand under its title.
    QCOMPARE(table.at(2).mid(table.at(0).indexOf("IP Address"), 9), QStringLiteral("10.0.0.66"));
    // Padding belongs between columns only: a short last cell must not leave blanks at the line's
    // end.
    for (const QString &line : table)
        QVERIFY(!line.endsWith(' '));
}

void TestDeviceOutput::jsonCarriesEveryField()
{
    FoundDevice f = found(device("AA:01", "10.0.0.5"), "10.0.0.1");
    f.warnings << "first" << "second";
    // The same device twice gives two lines, each an object of its own, with no array around them.
    const QList<QString> jsonLines = lines(DeviceOutput::jsonLines({ f, f }));
    QCOMPARE(jsonLines.size(), 2);
    const QJsonObject object = QJsonDocument::fromJson(jsonLines.at(0).toUtf8()).object();
    // The keys come from the column table, so a column added there is checked here too. toString()
    // is empty for a JSON number, so every column has to be written as a string, the ID included.
    for (int column = 0; column < DeviceColumns::Count; ++column)
        QCOMPARE(object.value(DeviceColumns::at(column).key).toString(),
                 DeviceColumns::text(f.device, column));
    // Not a column, and it stays a JSON number: toInt() would give 0 for a string.
    QCOMPARE(object.value("httpport").toInt(), 80);
    QCOMPARE(object.value("chip").toString(), f.device.chip);
    QCOMPARE(object.value("devtype").toString(), f.device.devtype);
    QCOMPARE(object.value("interface").toString(), QStringLiteral("10.0.0.1"));
    QCOMPARE(object.value("warnings").toArray(), QJsonArray({ "first", "second" }));
}

void TestDeviceOutput::eventLines_data()
{
    QTest::addColumn<int>("change");
    // The rows all ask for text; eventLines() checks the JSON form of every event as well.
    QTest::addColumn<bool>("json");
    QTest::addColumn<QByteArray>("expected");
    // The fields are separated by tabs: event, interface, MAC, address, type and name.
    QTest::newRow("new, text") << int(DeviceTracker::New) << false
                               << QByteArray("new\t10.0.0.1\tAA:01\t10.0.0.6\tTVX100T(TX)\tb\n");
    QTest::newRow("gone, text") << int(DeviceTracker::Gone) << false
                                << QByteArray("gone\t10.0.0.1\tAA:01\t10.0.0.6\tTVX100T(TX)\tb\n");
    // A change adds one more field for each value that differs, as old -> new, after the six fixed
    // ones.
    QTest::newRow("changed, text")
        << int(DeviceTracker::Changed) << false
        << QByteArray("changed\t10.0.0.1\tAA:01\t10.0.0.6\tTVX100T(TX)\tb\tname: a -> b\tip: "
                      "10.0.0.5 -> 10.0.0.6\n");
}

void TestDeviceOutput::eventLines()
{
    QFETCH(int, change);
    QFETCH(bool, json);
    QFETCH(QByteArray, expected);
    // The current device comes first and the earlier one second. New and gone events get an
    // earlier device here too, and their expected lines show that its differences are not printed.
    const DeviceTracker::Event event { DeviceTracker::Change(change),
                                       found(device("AA:01", "10.0.0.6", "b")),
                                       found(device("AA:01", "10.0.0.5", "a")) };
    QCOMPARE(DeviceOutput::eventLine(event, json), expected);
    // The same event as JSON: the device's object, the event, what changed.
    const QJsonObject object =
        QJsonDocument::fromJson(DeviceOutput::eventLine(event, true)).object();
    QCOMPARE(object.value("event").toString(), DeviceTracker::changeName(event.change));
    QCOMPARE(object.value("ip").toString(), QStringLiteral("10.0.0.6"));
    // The changed columns are named by their JSON keys; for a new or gone device the list is
    // empty.
    const QJsonArray changed = event.change == DeviceTracker::Changed
        ? QJsonArray { "name", "ip" }
        : QJsonArray();
    QCOMPARE(object.value("changed").toArray(), changed);
}

void TestDeviceOutput::hostileText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");
    QTest::newRow("ESC ] 0 ; title BEL sets the title")
        << "\x1b]0;owned\x07" << "\\x1b]0;owned\\x07";
    QTest::newRow("ESC [ 2 J clears the screen") << "\x1b[2J" << "\\x1b[2J";
    QTest::newRow("CR writes over the line") << "Hall\rLobby" << "Hall\\x0dLobby";
    // The 7 after \x0a is the text's own: the escape ends after two digits, so it cannot swallow
    // what follows.
    QTest::newRow("LF forges a row")
        << "Hall\n7  TVX100T(TX)  Forged" << "Hall\\x0a7  TVX100T(TX)  Forged";
    // Built from a QChar, because a hex escape in a C++ literal has no fixed length and would take
    // the 2 as one more digit.
    QTest::newRow("C1 CSI") << QString(QChar(0x9b)) + "2J" << "\\x9b2J";
    QTest::newRow("DEL") << "Hall\x7f" << "Hall\\x7f";
    QTest::newRow("right-to-left override")
        << QString(QChar(0x202e)) + "gnp.exe" << "\\u202egnp.exe";
    QTest::newRow("isolates and marks")
        << QString(QChar(0x2067)) + "a" + QChar(0x2069) + QChar(0x200f) + QChar(0x061c)
        << "\\u2067a\\u2069\\u200f\\u061c";
    QTest::newRow("tab moves a column") << "Hall\tB" << "Hall\\x09B";
    // Built from a QChar, because a string literal would end at the NUL.
    QTest::newRow("NUL") << QString(QChar(0)) + "x" << "\\x00x";
    // The device's own backslash is doubled, so \x1b above means ESC only.
    QTest::newRow("backslash") << "C:\\x1b" << "C:\\\\x1b";
    // Only what a terminal acts on is escaped; accented letters and Chinese characters stay as
    // they are.
    QTest::newRow("printable text stays")
        << QString::fromUtf8("Salle \xc3\xa9t\xc3\xa9 \xe4\xbc\x9a\xe8\xae\xae")
        << QString::fromUtf8("Salle \xc3\xa9t\xc3\xa9 \xe4\xbc\x9a\xe8\xae\xae");
}

// Each output form with the text in a device's name, address and firmware.
void TestDeviceOutput::hostileText()
{
    QFETCH(QString, text);
    QFETCH(QString, shown);
    // The escaping is checked alone first, so a failure further down points at the form that uses
    // it.
    QCOMPARE(DeviceOutput::terminalText(text), shown);

    DEVICEINFO d = device("AA:01", text, text);
    d.version = text;
    // The raw JSON gets the text as well, because the export prints that JSON while the columns
    // are read from the record's fields.
    d.deviceJson = QJsonDocument(QJsonObject { { "alias", text }, { "devaddr", text } })
                       .toJson(QJsonDocument::Compact);
    const FoundDevice hostile = found(d);
    const FoundDevice plain = found(device("AA:02", "10.0.0.6"));
    const QList<FoundDevice> list { hostile, plain };

    const QByteArray table = DeviceOutput::table(list, true);
    // The table's own line ends are the only control characters it may hold.
    QCOMPARE(firstUnsafe(table, "\n"), 0u);
    const QStringList rows = QString::fromUtf8(table).split('\n');
    // This split keeps empty parts, unlike lines(), so a row forged by a line feed in the text
    // would raise the count.
    QCOMPARE(rows.size(), 4); // header, two devices, nothing after the last line end
    const int mac = rows.at(0).indexOf("MAC Address");
    // Both MACs stand under the title, so the widths must be taken from the escaped text and not
    // from the raw one.
    QCOMPARE(rows.at(1).mid(mac, 5), QStringLiteral("AA:01"));
    QCOMPARE(rows.at(2).mid(mac, 5), QStringLiteral("AA:02"));
    QCOMPARE(rows.at(1).mid(rows.at(0).indexOf("Name"), shown.size()), shown);

    const DeviceTracker::Event appeared { DeviceTracker::New, hostile, {} };
    const QByteArray event = DeviceOutput::eventLine(appeared, false);
    // Tabs are allowed as they separate the fields; the split below shows that none of them came
    // from the device.
    QCOMPARE(firstUnsafe(event, "\t\n"), 0u);
    QVERIFY(event.endsWith('\n'));
    // Exactly six fields once the line end is cut off: a raw tab in the name or the address would
    // make more.
    QCOMPARE(QString::fromUtf8(event.chopped(1)).split('\t'),
             QStringList({ "new", "10.0.0.1", "AA:01", shown, "TVX100T(TX)", shown }));
    const DeviceTracker::Event renamed { DeviceTracker::Changed, hostile,
                                         found(device("AA:01", "10.0.0.5")) };
    const QStringList changed =
        QString::fromUtf8(DeviceOutput::eventLine(renamed, false).chopped(1)).split('\t');
    // The six fixed fields are skipped. What remains is one field per change in column order, and
    // the device's text is escaped inside these too.
    QCOMPARE(changed.mid(6), QStringList({ "name: dev -> " + shown, "ip: 10.0.0.5 -> " + shown,
                                           "firmware: V1.0.0 -> " + shown }));

    const QString warning =
        DeviceOutput::warningText(hostile, DeviceWarnings::senderDiffers(d, "10.0.0.9"));
    // Nothing is allowed here, not even a line feed: the warning is a single line without its line
    // end.
    QCOMPARE(firstUnsafe(warning.toUtf8(), QString()), 0u);
    QVERIFY2(warning.startsWith("warning: device AA:01 (" + shown + ") on 10.0.0.1: "),
             qPrintable(warning));

    // JSON: the same strings, escaped so that none reaches the terminal raw.
    for (const QByteArray &json : { DeviceOutput::jsonLines(list),
                                    DeviceOutput::eventLine(appeared, true) }) {
        QCOMPARE(firstUnsafe(json, "\n"), 0u);
        const QJsonObject object = QJsonDocument::fromJson(lines(json).at(0).toUtf8()).object();
        // Parsing gives back the original text and not the escaped form, so no program that reads
        // the JSON has to undo the terminal's escapes.
        QCOMPARE(object.value("name").toString(), text);
        QCOMPARE(object.value("firmware").toString(), text);
    }
    // A line feed in the text is escaped within its JSON string, so there is still one line per
    // device.
    QCOMPARE(lines(DeviceOutput::jsonLines(list)).size(), 2);

    // CSV: two devices read back, the text whole in its field.
    const QList<QStringList> records = csvRecords(DeviceOutput::csv(list, true));
    // The header and two devices.
    QCOMPARE(records.size(), 3);
    // The text is not escaped as for a terminal: the field holds just what spreadsheetText()
    // gives, with quoting undone by the reader.
    QCOMPARE(records.at(1).at(DeviceColumns::Name), DeviceExport::spreadsheetText(text));
    // The second device's MAC is still in its own column, so the text before it neither ended its
    // record nor added a field.
    QCOMPARE(records.at(2).at(DeviceColumns::Mac), QStringLiteral("AA:02"));

    // The export is the devices' own JSON, as Save has always written it.
    const QByteArray exported =
        DeviceOutput::render(DeviceOutput::Format::Export, { hostile }, false);
    // The compact JSON is only laid out anew with indentation; keys and values stay the device's
    // own.
    QCOMPARE(exported, QJsonDocument::fromJson(d.deviceJson).toJson(QJsonDocument::Indented));
    QCOMPARE(QJsonDocument::fromJson(exported).object().value("alias").toString(), text);
}

// Runs with a core application object and no GUI, so no display is needed.
QTEST_GUILESS_MAIN(TestDeviceOutput)
#include "tst_deviceoutput.moc"
