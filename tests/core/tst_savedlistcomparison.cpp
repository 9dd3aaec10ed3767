// SPDX-License-Identifier: MIT
#include "core/format/textformat.h"
#include "core/format/listformats.h"
#include "core/format/csvformat.h"
#include "core/survey/comparisonoutput.h"
#include "core/list/deviceclassifier.h"
#include "core/list/devicecolumns.h"
#include "core/list/devicetracker.h"
#include "core/survey/devicecomparison.h"
#include "core/output/deviceexport.h"
#include "core/output/deviceoutput.h"
#include "core/protocol/discoveryprotocol.h"
#include "core/search/emptysearch.h"
#include "replyfactory.h"
#include "surveydevices.h"
#include "core/survey/savedlist.h"
#include "core/output/outsidetext.h"

#include <QJsonArray>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <thread>

#ifndef _WIN32
#include <sys/stat.h>
#endif

using namespace SurveyDevices;

// Comparing a search with a saved list, and the comparison's outputs.
class TestSavedListComparison : public QObject
{
    Q_OBJECT

private slots:
    void compares_data();
    void compares();
    void comparesByInterfaceWhenAsked();
    void countsAsASearchGoesOn();
    void summary_data();
    void summary();
    void outputsCarryTheStatus();
    void jsonLinesEscapeCurrentAndPrevious_data();
    void jsonLinesEscapeCurrentAndPrevious();
};

void TestSavedListComparison::compares_data()
{
    QTest::addColumn<QJsonObject>("before");
    QTest::addColumn<QJsonObject>("now");
    QTest::addColumn<int>("status");
    // Each change is written as the column's title, an equals sign and the value in the saved
    // list, not the new one.
    QTest::addColumn<QStringList>("changes");

    using ReplyFactory::with;
    const QJsonObject device = ReplyFactory::device(5, "AA:BB:00:00:00:05", "10.0.0.5");
    QTest::newRow("same") << device << device << int(DeviceChange::Same) << QStringList();
    // Devices are matched by MAC whatever its letter case and separators, and the other spelling
    // is no change in itself.
    QTest::newRow("MAC written otherwise") << device << with(device, "devmac", "aa-bb-00-00-00-05")
                                           << int(DeviceChange::Same) << QStringList();
    QTest::newRow("firmware") << device << with(device, "version", "V1.0.1")
                              << int(DeviceChange::Changed) << QStringList { "Firmware=V1.0.0" };
    // The changes come in the order of the table's columns, Name before IP Address, not in the
    // order they are made here.
    QTest::newRow("address and name")
        << device << with(with(device, "devaddr", "10.0.0.6"), "alias", "Lobby")
        << int(DeviceChange::Changed) << QStringList { "Name=dev-5", "IP Address=10.0.0.5" };
    QTest::newRow("model") << device << with(device, "devtype", "decoder")
                           << int(DeviceChange::Changed) << QStringList { "Type=TVX100T(TX)" };
    // The port differs, but it has no column, and only columns are compared.
    QTest::newRow("fields off the table do not count")
        << device << with(device, "httpport", 8080) << int(DeviceChange::Same) << QStringList();
    QTest::newRow("another MAC") << device << with(device, "devmac", "AA:BB:00:00:00:06")
                                 << int(DeviceChange::New) << QStringList();
    // A QJsonObject given an undefined value for a key drops that key, so these devices have no
    // MAC and their address has to identify them.
    const QJsonObject noMac = with(device, "devmac", QJsonValue::Undefined);
    QTest::newRow("no MAC: matched by address")
        << noMac << with(noMac, "alias", "x") << int(DeviceChange::Changed)
        << QStringList { "Name=dev-5" };
}

void TestSavedListComparison::compares()
{
    QFETCH(QJsonObject, before);
    QFETCH(QJsonObject, now);
    QFETCH(int, status);
    QFETCH(QStringList, changes);

    // One device on each side: the first entry is the one found, and a saved device that was not
    // found comes after it.
    const QList<DeviceComparison::Entry> entries = DeviceComparison::compareAll(
        { found(before) }, { found(now) }, false);
    QCOMPARE(int(entries.constFirst().status), status);
    QStringList seen;
    for (const auto &change : entries.constFirst().changes)
        seen << QLatin1String(DeviceColumns::at(change.column).title) + QLatin1Char('=')
                + change.before;
    QCOMPARE(seen, changes);
    // A new device leaves the saved one behind, missing.
    QCOMPARE(entries.size(), status == DeviceChange::New ? 2 : 1);
    // With status New the saved device matched nothing, so it must appear under its own MAC as the
    // second entry.
    if (status == DeviceChange::New) {
        QCOMPARE(entries.at(1).status, DeviceChange::Missing);
        QCOMPARE(entries.at(1).device.device.devmac, before.value("devmac").toString());
    }
}

void TestSavedListComparison::comparesByInterfaceWhenAsked()
{
    const QJsonObject device = ReplyFactory::device(5, "AA:BB:00:00:00:05", "10.0.0.5");
    const QList<FoundDevice> saved { found(device, "10.77.0.1") };
    const QList<FoundDevice> now { found(device, "10.77.1.1") };
    // The same device, reached through another interface, is the same as long as interfaces are
    // not asked for. With true, the interface belongs to what identifies it, and the one device
    // becomes one new and one missing.
    QCOMPARE(DeviceComparison::countsOf(DeviceComparison::compareAll(saved, now, false)).same, 1);
    const auto counts = DeviceComparison::countsOf(DeviceComparison::compareAll(saved, now, true));
    QCOMPARE(counts.added, 1);
    QCOMPARE(counts.missing, 1);

    // A device saved twice (it answered with changed values) is its last entry.
    const QList<FoundDevice> twice { found(device),
                                     found(ReplyFactory::with(device, "version", "V2")) };
    // The saved entries have firmware V1.0.0 and then V2, and the device found has V1.0.0.
    // Compared with the first entry it would be the same; compared with the last it has changed
    // from V2. The two saved entries are one device, so none is left over as missing.
    const auto entries = DeviceComparison::compareAll(twice, { found(device) }, false);
    QCOMPARE(entries.size(), 1);
    QCOMPARE(entries.constFirst().status, DeviceChange::Changed);
    QCOMPARE(entries.constFirst().changes.constFirst().before, QStringLiteral("V2"));
}

void TestSavedListComparison::countsAsASearchGoesOn()
{
    const QList<FoundDevice> saved = awkwardDevices();
    DeviceComparison comparison(saved, false);
    // Before anything is found, each saved device counts as missing; add() then takes them off one
    // by one.
    QCOMPARE(comparison.counts().missing, 4);
    QCOMPARE(comparison.add(saved.at(1)).status, DeviceChange::Same);
    QVERIFY(comparison.wasFound(saved.at(1)));
    QCOMPARE(comparison.add(found(ReplyFactory::device(8, "AA:BB:00:00:00:08", "10.0.0.8"))).status,
             DeviceChange::New);
    // The three saved devices not yet found, in their saved order. The new device was never saved,
    // so it cannot be missing.
    QCOMPARE(columnsOf(comparison.missing()), columnsOf({ saved.at(0), saved.at(2), saved.at(3) }));
    DeviceComparison::Counts counts = comparison.counts();
    QCOMPARE(counts.added, 1);
    QCOMPARE(counts.same, 1);
    QCOMPARE(counts.missing, 3);
    // Forgets what was found but keeps the saved list: all four are missing again, as at the
    // start, and the object can serve the next search.
    comparison.reset();
    QCOMPARE(comparison.counts().missing, 4);
    QCOMPARE(comparison.counts().added, 0);
    QVERIFY(!comparison.wasFound(saved.at(1)));
}

void TestSavedListComparison::summary_data()
{
    QTest::addColumn<int>("added");
    QTest::addColumn<int>("missing");
    QTest::addColumn<int>("changed");
    QTest::addColumn<int>("same");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");
    // The 7 that stayed the same are not in the text: their number is told only if nothing
    // differs.
    QTest::newRow("differs") << 3 << 2 << 1 << 7 << "site-a.txt"
                             << "3 new, 2 missing, 1 changed since site-a.txt";
    // One difference is enough for this form, and the counts that are zero are still written out.
    QTest::newRow("only missing") << 0 << 1 << 0 << 0 << "site-a.txt"
                                  << "0 new, 1 missing, 0 changed since site-a.txt";
    QTest::newRow("all the same") << 0 << 0 << 0 << 12 << "site-a.txt"
                                  << "No change since site-a.txt: 12 devices, all the same";
    // A single device gets wording of its own, without "all".
    QTest::newRow("one the same") << 0 << 0 << 0 << 1 << "site-a.txt"
                                  << "No change since site-a.txt: 1 device, the same";
    // A file's name is outside text: the line shows it, a terminal obeys none of it.
    QTest::newRow("escape sequences in the name")
        << 1 << 0 << 0 << 0 << "a\x1b]0;x\x07\x1b[2J.csv"
        << "1 new, 0 missing, 0 changed since a\\x1b]0;x\\x07\\x1b[2J.csv";
    QTest::newRow("an override in the name")
        << 0 << 0 << 0 << 1 << QString(QChar(0x202e)) + "vsc.txt"
        << "No change since \\u202evsc.txt: 1 device, the same";
}

void TestSavedListComparison::summary()
{
    QFETCH(int, added);
    QFETCH(int, missing);
    QFETCH(int, changed);
    QFETCH(int, same);
    QFETCH(QString, name);
    QFETCH(QString, text);
    DeviceComparison::Counts counts;
    counts.added = added;
    counts.missing = missing;
    counts.changed = changed;
    counts.same = same;
    // The counts are filled in by hand, so the wording is tested apart from the comparing.
    QCOMPARE(DeviceComparison::summary(counts, name), text);
}

void TestSavedListComparison::outputsCarryTheStatus()
{
    using ReplyFactory::with;
    // Device a is in both lists with changes, b only in the saved one, c only in the search. The
    // entries therefore run a, c, b: those found in their order, then the missing.
    const QJsonObject a = ReplyFactory::device(1, "AA:BB:00:00:00:01", "10.0.0.1");
    const QJsonObject b = ReplyFactory::device(2, "AA:BB:00:00:00:02", "10.0.0.2");
    const QJsonObject c = ReplyFactory::device(3, "AA:BB:00:00:00:03", "10.0.0.3");
    // Saved values reach a terminal through Previous: control characters are escaped.
    const QList<DeviceComparison::Entry> entries = DeviceComparison::compareAll(
        { found(with(a, "alias", "bell\a")), found(b) },
        { found(with(a, "version", "V1.0.7")), found(c) }, false);

    // Compared byte for byte, because the layout is part of the form: each column is as wide as
    // its longest cell, the changes stand in column order with a semicolon between them, and a row
    // with nothing under Previous ends without trailing blanks.
    QCOMPARE(ComparisonOutput::render(DeviceOutput::Format::Table, entries, false),
             QByteArray("ID  Type         Name   MAC Address        IP Address  Netmask        "
                        "Gateway     Firmware  Status   Previous\n"
                        "1   TVX100T(TX)  dev-1  AA:BB:00:00:00:01  10.0.0.1    255.255.255.0  "
                        "10.0.0.254  V1.0.7    changed  Name: bell\\x07; Firmware: V1.0.0\n"
                        "3   TVX100T(TX)  dev-3  AA:BB:00:00:00:03  10.0.0.3    255.255.255.0  "
                        "10.0.0.254  V1.0.0    new\n"
                        "2   TVX100T(TX)  dev-2  AA:BB:00:00:00:02  10.0.0.2    255.255.255.0  "
                        "10.0.0.254  V1.0.0    missing\n"));

    // The text ends in a line feed, so split() gives an empty fourth part after the three records.
    const QList<QByteArray> lines =
        ComparisonOutput::render(DeviceOutput::Format::Jsonl, entries, false).split('\n');
    const QJsonObject changed = QJsonDocument::fromJson(lines.at(0)).object();
    QCOMPARE(changed.value("status").toString(), QStringLiteral("changed"));
    QCOMPARE(changed.value("firmware").toString(), QStringLiteral("V1.0.7"));
    // Parsed, the saved name has its real control character again; the table above could only show
    // it as \x07.
    QCOMPARE(changed.value("previous").toObject(),
             (QJsonObject { { "name", "bell\a" }, { "firmware", "V1.0.0" } }));
    QCOMPARE(QJsonDocument::fromJson(lines.at(1)).object().value("status").toString(),
             QStringLiteral("new"));
    // A new device has no saved values, and its line leaves the key out instead of giving an empty
    // object.
    QVERIFY(!QJsonDocument::fromJson(lines.at(1)).object().contains("previous"));
    QCOMPARE(QJsonDocument::fromJson(lines.at(2)).object().value("status").toString(),
             QStringLiteral("missing"));

    const QByteArray csv = ComparisonOutput::render(DeviceOutput::Format::Csv, entries, false);
    QVERIFY(csv.startsWith(
        "ID,Type,Name,MAC Address,IP Address,Netmask,Gateway,Firmware,Status,Previous\r\n"));
    // In a file, control characters are shown as their symbols (U+2407 for BEL).
    QVERIFY(csv.contains(",V1.0.7,changed,Name: bell\xe2\x90\x87; Firmware: V1.0.0\r\n"));
    // The CSV keeps the empty Previous field, hence the comma at the end: each row needs as many
    // fields as the header.
    QVERIFY(csv.endsWith(",V1.0.0,missing,\r\n"));
}

void TestSavedListComparison::jsonLinesEscapeCurrentAndPrevious_data()
{
    // JSON itself demands an escape only for characters below U+0020, so of these only ESC. The
    // other three would pass through an ordinary JSON writer as they are.
    QTest::addColumn<QString>("text");
    // Shown by a terminal that obeys the override, these letters would read Hall.
    QTest::newRow("right-to-left override") << QString(QChar(0x202e)) + "llaH";
    // This one character does the work of ESC and [ together, so looking for ESC alone would not
    // find it.
    QTest::newRow("C1 CSI") << QString(QChar(0x9b)) + "2J";
    QTest::newRow("DEL") << "Hall\x7f";
    QTest::newRow("ESC") << "\x1b[2J";
}

// A comparison's JSON lines are written as plain JSON lines are: what a
// terminal would obey is \u-escaped, in the device's fields and in what the
// saved list showed, and reads back as it was.
void TestSavedListComparison::jsonLinesEscapeCurrentAndPrevious()
{
    QFETCH(QString, text);
    using ReplyFactory::with;
    const QJsonObject a = ReplyFactory::device(1, "AA:BB:00:00:00:01", "10.0.0.1");
    // The text is put in three places: the saved name, the name now and the firmware now. The
    // added word makes the names differ, so the saved one appears under previous.
    const QList<DeviceComparison::Entry> entries = DeviceComparison::compareAll(
        { found(with(a, "alias", text + " before")) },
        { found(with(with(a, "alias", text), "version", text)) }, false);
    QCOMPARE(entries.size(), 1);
    QCOMPARE(entries.constFirst().status, DeviceChange::Changed);

    const QByteArray out = ComparisonOutput::render(DeviceOutput::Format::Jsonl, entries, false);
    QVERIFY(out.endsWith('\n'));
    // One entry is one line. A line feed within a value would make a second one.
    QCOMPARE(int(out.count('\n')), 1);
    // The closing line feed is a control character itself, so it is cut off before the check. The
    // bytes are decoded first, since a character such as U+009B takes two bytes in UTF-8.
    for (const QChar c : QString::fromUtf8(out.chopped(1)))
        QVERIFY2(!OutsideText::isControl(c), qPrintable(QString::number(c.unicode(), 16)));
    // Parsing undoes the escapes, so the values must equal the text exactly: the characters were
    // escaped, not replaced or dropped.
    const QJsonObject line = QJsonDocument::fromJson(out).object();
    QCOMPARE(line.value("name").toString(), text);
    QCOMPARE(line.value("firmware").toString(), text);
    QCOMPARE(line.value("previous").toObject(),
             (QJsonObject { { "name", text + " before" }, { "firmware", "V1.0.0" } }));
}

QTEST_GUILESS_MAIN(TestSavedListComparison)
#include "tst_savedlistcomparison.moc"
