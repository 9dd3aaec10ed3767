// SPDX-License-Identifier: MIT
#include "core/format/textformat.h"
#include "core/format/tableformat.h"
#include "core/format/listformats.h"
#include "core/format/jsonlinesformat.h"
#include "core/format/csvformat.h"
#include "core/list/devicecolumns.h"
#include "core/output/deviceexport.h"
#include "core/output/deviceoutput.h"
#include "devicerecords.h"
#include "core/list/devicetracker.h"
#include "core/output/outsidetext.h"
#include "core/survey/savedlist.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QtTest>

using DeviceRecords::device;
using DeviceRecords::found;

namespace {

// Empty parts are dropped so that the line end after the last row does not count as a row.
// Decoding comes first, so positions in the result count characters, not UTF-8 bytes.
QStringList lines(const QByteArray &text)
{
    return QString::fromUtf8(text).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

} // namespace

// The forms the command line prints: the table, JSON lines, CSV, the
// window's export, and the events of a watch.
class TestOutputForms : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs a slot named with _data before the slot of the same name and then calls that
    // one once per row. The column names and types declared there must match the QFETCH lines.
    void formats_data();
    void formats();
    void tableAlignsColumns();
    void tableStaysNearTheCsv_data();
    void tableStaysNearTheCsv();
    void jsonCarriesEveryField();
    void placesInEveryForm_data();
    void placesInEveryForm();
    void eventLines_data();
    void eventLines();
};

void TestOutputForms::formats_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<bool>("withInterface");
    QTest::addColumn<QByteArray>("expected");
    // The names are chosen for CSV: one starts like a formula and gains a leading apostrophe, the
    // other holds a comma and must be quoted. formats() builds the same two devices again, so
    // change both places together.
    const QList<DEVICEINFO> records { device("AA:01", "10.0.0.5", "=cmd"),
                                      device("AA:02", "10.0.0.6", "two, three") };
    // This row and the next take their expected bytes from the window's own writers, so they hold
    // the two outputs equal. The literal rows below pin the bytes themselves.
    QTest::newRow("export: the window's Save") << "export" << true << TextFormat::write(records);
    QTest::newRow("csv: the window's CSV") << "csv" << false << CsvFormat::text(records);
    QTest::newRow("csv with interface")
        << "csv" << true
        << QByteArray(
               "ID,Type,Name,MAC Address,IP Address,Netmask,Gateway,Firmware,Interface\r\n"
               "7,TVX100T(TX),'=cmd,AA:01,10.0.0.5,255.255.255.0,10.0.0.254,V1.0.0,10.0.0.1\r\n"
               "7,TVX100T(TX),\"two, "
               "three\",AA:02,10.0.0.6,255.255.255.0,10.0.0.254,V1.0.0,10.0.0.1\r\n");
    QTest::newRow("no devices, csv")
        << "csv" << true
        << QByteArray("ID,Type,Name,MAC Address,IP Address,Netmask,Gateway,Firmware,Interface\r\n");
    // JSON lines have no header, so an empty list gives no output at all, where CSV still prints
    // its titles.
    QTest::newRow("no devices, jsonl") << "jsonl" << false << QByteArray();
}

void TestOutputForms::formats()
{
    QFETCH(QString, format);
    QFETCH(bool, withInterface);
    QFETCH(QByteArray, expected);
    QList<FoundDevice> list;
    // The row's tag chooses the input: a tag that starts with "no devices" leaves the list empty.
    // Renaming such a row would feed it the two devices.
    if (!QByteArray(QTest::currentDataTag()).startsWith("no devices"))
        list = { found(device("AA:01", "10.0.0.5", "=cmd")),
                 found(device("AA:02", "10.0.0.6", "two, three")) };
    DeviceOutput::Format parsed;
    // A failed QVERIFY returns from the test, so the format is not read below unless parsing has
    // set it.
    QVERIFY(DeviceOutput::parseFormat(format, &parsed));
    QCOMPARE(ListFormats::render(parsed, list, withInterface), expected);
}

void TestOutputForms::tableAlignsColumns()
{
    // The longest name is in the first device and the longest addresses are in the second, so no
    // single row sets every column's width. The empty name checks that a blank cell still takes up
    // its column.
    const QList<FoundDevice> list { found(device("AA:01", "10.0.0.5", "a-rather-long-name")),
                                    found(device("AA:0002", "10.0.0.66", "")) };
    const QStringList table = lines(TableFormat::write(list, true));
    QCOMPARE(table.size(), 3);
    const QStringList titles = DeviceColumns::titles() << "Interface";
    // Every title starts where its column's cells start.
    for (int column = 1; column < titles.size(); ++column) {
        // Column 0 is skipped because it starts at position 0, with no gap before it. A title that
        // is not found gives -1 and fails the next check. Only the first device's row is compared,
        // since the second has a blank Name cell.
        const int at = table.at(0).indexOf(titles.at(column));
        QVERIFY(at > 0);
        QCOMPARE(table.at(1).at(at - 1), QLatin1Char(' '));
        QVERIFY2(table.at(1).at(at) != QLatin1Char(' '), qPrintable(titles.at(column)));
    }
    QCOMPARE(table.at(1).mid(table.at(0).indexOf("Name"), 18),
             QStringLiteral("a-rather-long-name"));
    QCOMPARE(table.at(2).mid(table.at(0).indexOf("IP Address"), 9), QStringLiteral("10.0.0.66"));
    for (const QString &line : table)
        QVERIFY(!line.endsWith(' '));
}

void TestOutputForms::tableStaysNearTheCsv_data()
{
    // ordinary devices, then wide ones: each with one field of width
    // escape characters (four times as wide in the table), in the Name
    // column or spread over six columns.
    QTest::addColumn<int>("ordinary");
    // A field of 1350 escapes takes 5400 characters in the table, where each is written as \x1b,
    // but 4050 bytes in the CSV, where each becomes a three-byte symbol. The table also pads that
    // column in every other row, which is what makes it outgrow the CSV.
    QTest::addColumn<int>("wide");
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("spread");
    QTest::addColumn<bool>("cut");
    QTest::newRow("one giant name among many") << 300 << 1 << 1350 << false << true;
    QTest::newRow("six giant fields among many, each its own column")
        << 300 << 6 << 1350 << true << true;
    // Even one device needs the cut: the header is padded as well, so two rows of 5400 characters
    // pass twice the CSV's roughly 4200 bytes.
    QTest::newRow("a giant field alone") << 0 << 1 << 1350 << false << true;
    // Each name is 240 characters in the table and 180 bytes in the CSV. Hardly any padding is
    // wasted, so the table stays under twice the CSV and nothing is cut.
    QTest::newRow("every name wide: as wide as they are") << 0 << 40 << 60 << false << false;
    // The same 40 fields now widen six columns to 240 characters each, about 1440 per row, while
    // the CSV hardly grows, so these columns must be narrowed.
    QTest::newRow("wide fields in six columns, a few in each") << 0 << 40 << 60 << true << true;
    QTest::newRow("ordinary devices: as wide as the widest") << 50 << 0 << 0 << false << false;
    // Eight escapes make exactly 32 characters, the width below which no column is narrowed, so no
    // ellipsis may appear.
    QTest::newRow("a cell of 32 characters among many stays whole")
        << 300 << 6 << 8 << true << false;
}

// However long a few cells are, the table is at most about twice the CSV of
// the same devices: a column that would pass that is narrowed, never below
// its title or 32 characters, and a cell cut to fit ends in an ellipsis;
// the columns stay aligned.
void TestOutputForms::tableStaysNearTheCsv()
{
    QFETCH(int, ordinary);
    QFETCH(int, wide);
    QFETCH(int, width);
    QFETCH(bool, spread);
    QFETCH(bool, cut);
    QList<FoundDevice> list;
    // The number in the MAC address differs for each device, while the modulo keeps the last part
    // of the IP address below 250, so addresses repeat after 250 devices.
    for (int i = 0; i < ordinary; ++i)
        list << found(device(QStringLiteral("AA:%1").arg(i),
                             QStringLiteral("10.0.1.%1").arg(i % 250),
                             QStringLiteral("encoder %1").arg(i)));
    // Pointers to members let one loop fill a different field for each device. The name must stay
    // first, because rows without spread use index 0.
    QString DEVICEINFO::*fields[] = { &DEVICEINFO::alias,      &DEVICEINFO::typeName,
                                      &DEVICEINFO::devmac,     &DEVICEINFO::devnetmask,
                                      &DEVICEINFO::devgateway, &DEVICEINFO::version };
    const QString long_(width, QChar(0x1b));
    for (int i = 0; i < wide; ++i) {
        DEVICEINFO d = device(QStringLiteral("BB:%1").arg(i), QStringLiteral("10.0.2.1"));
        // The whole field is replaced, the MAC address included. With 40 spread devices, seven
        // share one MAC address, so reading the table back must not merge devices by it.
        d.*fields[spread ? i % 6 : 0] = long_;
        list << found(d);
    }
    const QByteArray csv = CsvFormat::write(list, true);
    const QByteArray table = TableFormat::write(list, true);
    // Twice the CSV, or where that is less, cells of 32 characters and their gaps.
    const qint64 bound = qMax(qint64(2) * csv.size(), qint64(list.size() + 1) * 9 * (32 + 2));
    // The second limit counts the header row and nine columns, the device's eight and Interface,
    // at 34 each. For 306 devices that is 307 * 9 * 34 = 93942 bytes.
    QVERIFY2(
        table.size() <= bound,
        qPrintable(QStringLiteral("table %1 bytes, CSV %2").arg(table.size()).arg(csv.size())));
    const QString ellipsis(QChar(0x2026));
    QCOMPARE(QString::fromUtf8(table).contains(ellipsis), cut);
    // Positions below are counted in decoded text: an ellipsis is one character but three bytes,
    // and would shift every later column if bytes were compared.
    const QStringList rows = lines(table);
    QCOMPARE(rows.size(), list.size() + 1);
    // Each title starts where its cells start, in every row.
    const QStringList titles = DeviceColumns::titles() << "Interface";
    for (int column = 1; column < titles.size(); ++column) {
        const int at = rows.at(0).indexOf(titles.at(column));
        QVERIFY(at > 0);
        for (int r = 1; r < rows.size(); ++r) {
            QCOMPARE(rows.at(r).at(at - 1), QLatin1Char(' '));
            QVERIFY2(rows.at(r).at(at) != QLatin1Char(' '), qPrintable(rows.at(r)));
        }
    }
    // Read back, a cut cell is the start of its text, whole characters, and the mark.
    SavedList::List back;
    QString error;
    // The table goes through the reader of saved lists, which has to undo the escapes before the
    // cells can be compared with the original fields.
    QVERIFY2(SavedList::parse(table, "table", &back, &error), qPrintable(error));
    QCOMPARE(back.devices.size(), list.size());
    for (int i = 0; i < list.size(); ++i) {
        for (int column = 0; column < DeviceColumns::Count; ++column) {
            const QString was = DeviceColumns::text(list.at(i).device, column);
            const QString is = DeviceColumns::text(back.devices.at(i).device, column);
            // Taking off the ellipsis must leave a prefix of the original. A cut inside an escape,
            // such as \x1, would read back as characters the field never had and fail here.
            QVERIFY2(was == is || (is.endsWith(ellipsis) && was.startsWith(is.chopped(1))),
                     qPrintable(OutsideText::escaped(is)));
        }
    }
    if (cut) {
        // A cut cell keeps its start.
        const int name = rows.at(0).indexOf("Name");
        // Without spread the last row is a wide device whose name was cut, so at least two whole
        // escapes must remain. With spread its long field may be in another column, so the check
        // does not apply.
        QVERIFY2(rows.constLast().mid(name).startsWith("\\x1b\\x1b") || spread,
                 qPrintable(rows.constLast()));
    }
}

void TestOutputForms::jsonCarriesEveryField()
{
    FoundDevice f = found(device("AA:01", "10.0.0.5"), "10.0.0.1");
    f.warnings << "first"
               << "second";
    // The same device is passed twice and must give two lines: the writer does not merge equal
    // entries.
    const QList<QString> jsonLines = lines(JsonLinesFormat::write({ f, f }));
    QCOMPARE(jsonLines.size(), 2);
    const QJsonObject object = QJsonDocument::fromJson(jsonLines.at(0).toUtf8()).object();
    for (int column = 0; column < DeviceColumns::Count; ++column)
        QCOMPARE(object.value(DeviceColumns::at(column).key).toString(),
                 DeviceColumns::text(f.device, column));
    // toInt() gives 0 for a JSON string, so this also requires the port to be written as a number,
    // unlike the column values above, which must be strings.
    QCOMPARE(object.value("httpport").toInt(), 80);
    QCOMPARE(object.value("chip").toString(), f.device.chip);
    QCOMPARE(object.value("devtype").toString(), f.device.devtype);
    QCOMPARE(object.value("interface").toString(), QStringLiteral("10.0.0.1"));
    QCOMPARE(object.value("warnings").toArray(), QJsonArray({ "first", "second" }));
}

void TestOutputForms::placesInEveryForm_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<bool>("withInterface");
    QTest::addColumn<QByteArray>("header");
    QTest::addColumn<QByteArray>("placed");

    // The note tries a terminal's escape and a spreadsheet's formula.
    QTest::newRow("table") << "table" << false
                           << QByteArray("ID  Type         Name  MAC Address  IP Address  Netmask"
                                         "        Gateway     Firmware  Location      Note")
                           << QByteArray("Ballroom, A3  =cmd|\\x1b[2J");
    // One note shows both CSV guards: an apostrophe before the equals sign, and the escape
    // character replaced by the visible symbol U+241B. The comma puts the location in quotes.
    QTest::newRow("csv") << "csv" << false
                         << QByteArray("ID,Type,Name,MAC Address,IP Address,Netmask,Gateway,"
                                       "Firmware,Location,Note\r\n")
                         << QByteArray(",\"Ballroom, A3\",'=cmd|\xe2\x90\x9b[2J\r\n");
    QTest::newRow("csv, all interfaces")
        << "csv" << true
        << QByteArray("ID,Type,Name,MAC Address,IP Address,Netmask,Gateway,Firmware,Interface,"
                      "Location,Note\r\n")
        << QByteArray(",10.0.0.1,\"Ballroom, A3\",'=cmd|\xe2\x90\x9b[2J\r\n");
    // The empty header matches any output. Location comes directly before mac because QJsonObject
    // keeps its keys sorted.
    QTest::newRow("jsonl") << "jsonl" << false << QByteArray()
                           << QByteArray(R"("location":"Ballroom, A3","mac")");
}

void TestOutputForms::placesInEveryForm()
{
    QFETCH(QString, format);
    QFETCH(bool, withInterface);
    QFETCH(QByteArray, header);
    QFETCH(QByteArray, placed);

    // The expected table header depends on these values. Both names are shorter than the title
    // "Name", and the 12 characters of the location plus a gap of two set where Note begins.
    FoundDevice here = DeviceRecords::found(
        DeviceRecords::device(QStringLiteral("AA:01"), QStringLiteral("10.0.0.11"), "TX"));
    here.location = QStringLiteral("Ballroom, A3");
    here.note = QStringLiteral("=cmd|\x1b[2J");
    const FoundDevice unplaced = DeviceRecords::found(
        DeviceRecords::device(QStringLiteral("AA:02"), QStringLiteral("10.0.0.12"), "RX"));
    DeviceOutput::Format form;
    QVERIFY(DeviceOutput::parseFormat(format, &form));
    const QByteArray out = ListFormats::render(form, { here, unplaced }, withInterface, true);
    QVERIFY2(out.startsWith(header), out.constData());
    QVERIFY2(out.contains(placed), out.constData());
    QVERIFY(!out.contains('\x1b'));
    if (form == DeviceOutput::Format::Jsonl) {
        const QList<QByteArray> lines = out.split('\n');
        // JSON has its own escape for the control character, and the equals sign gets no
        // apostrophe here.
        QVERIFY(lines.at(0).contains(R"("note":"=cmd|\u001b[2J")"));
        // A device without a place carries no place.
        QVERIFY(!lines.at(1).contains("location"));
    } else {
        // Every line as many columns as the header, without a place too.
        QCOMPARE(out.count(form == DeviceOutput::Format::Csv ? "\r\n" : "\n"), 3);
    }
    // Without a site, the forms are as before.
    QCOMPARE(ListFormats::render(form, { unplaced }, withInterface, false),
             ListFormats::render(form, { unplaced }, withInterface));
}

void TestOutputForms::eventLines_data()
{
    // The change travels as an int, which a test column can hold without registering the enum as a
    // metatype; eventLines() converts it back.
    QTest::addColumn<int>("change");
    QTest::addColumn<bool>("json");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("new, text") << int(DeviceChange::New) << false
                               << QByteArray("new\t10.0.0.1\tAA:01\t10.0.0.6\tTVX100T(TX)\tb\n");
    QTest::newRow("gone, text") << int(DeviceChange::Gone) << false
                                << QByteArray("gone\t10.0.0.1\tAA:01\t10.0.0.6\tTVX100T(TX)\tb\n");
    // A changed event adds one tab-separated part for each field that differs, old value first.
    QTest::newRow("changed, text")
        << int(DeviceChange::Changed) << false
        << QByteArray("changed\t10.0.0.1\tAA:01\t10.0.0.6\tTVX100T(TX)\tb\tname: a -> b\tip: "
                      "10.0.0.5 -> 10.0.0.6\n");
}

void TestOutputForms::eventLines()
{
    QFETCH(int, change);
    QFETCH(bool, json);
    QFETCH(QByteArray, expected);
    // The device as it is now comes before the one it replaces. New and gone events get both here
    // too, yet their expected text lists no differences, so only the kind of event decides whether
    // they are printed.
    const DeviceTracker::Event event { DeviceTracker::Change(change),
                                       found(device("AA:01", "10.0.0.6", "b")),
                                       found(device("AA:01", "10.0.0.5", "a")) };
    QCOMPARE(DeviceOutput::eventLine(event, json), expected);
    // The same event as JSON: the device's object, the event, what changed.
    const QJsonObject object =
        QJsonDocument::fromJson(DeviceOutput::eventLine(event, true)).object();
    QCOMPARE(object.value("event").toString(), DeviceChange::name(event.change));
    QCOMPARE(object.value("ip").toString(), QStringLiteral("10.0.0.6"));
    // Arrays compare by position, so name must come before ip, as in the text form. For new and
    // gone events a missing key reads as an empty array and matches too.
    const QJsonArray changed = event.change == DeviceChange::Changed ? QJsonArray { "name", "ip" }
                                                                     : QJsonArray();
    QCOMPARE(object.value("changed").toArray(), changed);
}

// The guiless main creates a QCoreApplication, so the test runs without a display. The moc file
// has to be included because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestOutputForms)
#include "tst_outputforms.moc"
