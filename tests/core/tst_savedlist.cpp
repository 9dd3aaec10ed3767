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

namespace {

QByteArray repeated(const QByteArray &unit, int times) { return unit.repeated(times); }

// Compares the devices with a saved list of the same devices and one more, so the entries hold one
// missing device besides those found. The extra one takes the first device's interface address;
// devices must not be empty, since constFirst() needs an element.
QList<DeviceComparison::Entry> withMissing(const QList<FoundDevice> &devices)
{
    QList<FoundDevice> saved = devices;
    saved << found(ReplyFactory::device(99, "AA:BB:00:00:00:99", "10.0.0.99"),
                   devices.constFirst().interfaceAddress);
    return DeviceComparison::compareAll(saved, devices, false);
}

} // namespace

// Reading back what the tool saves: every form it writes, and nothing else,
// each file held to its bounds.
class TestSavedList : public QObject
{
    Q_OBJECT

private slots:
    void readsEveryListItWrites_data();
    void readsEveryListItWrites();
    void readsASearchThatFoundNothing_data();
    void readsASearchThatFoundNothing();
    void readsWhatAWatchLeft();
    void refusesWhatItNeverWrites_data();
    void refusesWhatItNeverWrites();
    void boundsWhatAFileCosts();
    void readErrorsAreErrors_data();
    void readErrorsAreErrors();
    void readsAListThroughAPipe();
};

void TestSavedList::readsEveryListItWrites_data()
{
    QTest::addColumn<QByteArray>("bytes");
    // Whether the form tells the interface address, which is also what hasInterfaces must say once
    // the bytes are read.
    QTest::addColumn<bool>("withInterface");
    // The JSON forms keep every character; the CSV and the table keep what
    // SavedList::keptText() says.
    QTest::addColumn<bool>("lossless");

    // The same devices twice, without an interface address and with one. The command line's forms
    // all get the second list, so a form that does not tell the address has to drop it.
    const QList<FoundDevice> plain = everyDevice();
    const QList<FoundDevice> placed = everyDevice(QStringLiteral("10.77.0.1"));
    // The window's Save, in both its forms.
    QByteArray saveText = TextFormat::write(recordsOf(plain));
    QTest::newRow("save text") << saveText << false << true;
    // replace() changes saveText itself, so this row must come after the one with plain line
    // feeds, which holds its own copy.
    QTest::newRow("save text, CR LF") << saveText.replace("\n", "\r\n") << false << true;
    QTest::newRow("csv") << CsvFormat::text(recordsOf(plain)) << false << false;
    // The mark's three bytes stand before the first title: a reader that took them for part of it
    // would not know the header.
    QTest::newRow("csv with a byte-order mark")
        << QByteArray("\xEF\xBB\xBF") + CsvFormat::text(recordsOf(plain)) << false << false;
    // Every --format of the command line, with and without --all-interfaces.
    const QPair<const char *, DeviceOutput::Format> formats[] = {
        { "table", DeviceOutput::Format::Table },
        { "jsonl", DeviceOutput::Format::Jsonl },
        { "csv", DeviceOutput::Format::Csv },
        { "export", DeviceOutput::Format::Export },
    };
    // Each form gives two rows for a plain list, and each but the export four more for
    // comparisons: 4 * 2 + 3 * 4 = 20 rows.
    for (const auto &format : formats) {
        const bool json = format.second == DeviceOutput::Format::Jsonl
            || format.second == DeviceOutput::Format::Export;
        // JSON lines always tell the interface, the export never.
        for (const bool all : { false, true }) {
            // For the table and the CSV this comes down to the value of all.
            const bool told = format.second == DeviceOutput::Format::Jsonl
                || (all && format.second != DeviceOutput::Format::Export);
            QTest::addRow("--format %s%s", format.first, all ? " --all-interfaces" : "")
                << ListFormats::render(format.second, placed, all) << told << json;
        }
        // A comparison's output lists what went missing; read back, it is gone.
        if (format.second == DeviceOutput::Format::Export)
            continue;
        for (const bool all : { false, true }) {
            // The export has left the loop by now, so JSON lines are the one form that does not
            // follow all.
            const bool told = format.second == DeviceOutput::Format::Jsonl || all;
            QTest::addRow("--compare --format %s%s", format.first, all ? " --all-interfaces" : "")
                << ComparisonOutput::render(format.second, withMissing(placed), all) << told
                << json;
        }
        // With a site, its Location and Note columns stand before the Status.
        QList<FoundDevice> sited = placed;
        // Both values can mislead a reader: the comma makes the CSV quote its field, and a note of
        // "missing" looks like a status, so a reader that took it from the wrong column would drop
        // devices that are present. Writing through the reference gives sited its own copy of the
        // data; placed must stay as it is for the next form.
        for (FoundDevice &found : sited) {
            found.location = QStringLiteral("Hall, B2");
            found.note = QStringLiteral("missing");
        }
        for (const bool all : { false, true }) {
            const bool told = format.second == DeviceOutput::Format::Jsonl || all;
            QTest::addRow("--site --format %s%s", format.first, all ? " --all-interfaces" : "")
                << ComparisonOutput::render(format.second, withMissing(sited), all, true) << told
                << json;
        }
    }
}

void TestSavedList::readsEveryListItWrites()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, withInterface);
    QFETCH(bool, lossless);

    SavedList::List list;
    QString error;
    QVERIFY2(SavedList::parse(bytes, "site.txt", &list, &error), qPrintable(error));
    // What is expected is built anew, with the address only if the form told it. A list read from
    // a form without it has to match devices that have none.
    const QList<FoundDevice> written = everyDevice(withInterface ? "10.77.0.1" : "");
    // Both sides get the same flag: a lossy form is held to what it can keep, a JSON form to each
    // character.
    QCOMPARE(columnsOf(list.devices, !lossless), columnsOf(written, !lossless));
    QCOMPARE(list.hasInterfaces, withInterface);

    // Each device read back is the same as the one written.
    const QList<DeviceComparison::Entry> entries = DeviceComparison::compareAll(
        list.devices, everyDevice(), false);
    // The count of the same shows that no device was lost or altered. It would not notice an extra
    // one in the list read, which would come out as missing, so differs() is checked as well.
    QCOMPARE(DeviceComparison::countsOf(entries).same, written.size());
    QVERIFY(!DeviceComparison::countsOf(entries).differs());
}

void TestSavedList::readsASearchThatFoundNothing_data()
{
    QTest::addColumn<QByteArray>("bytes");
    // The command line's JSON lines report each search that found nothing.
    const QByteArray report =
        QJsonDocument(EmptySearch::report(EmptySearch::Facts())).toJson(QJsonDocument::Compact)
        + '\n';
    QTest::newRow("table") << ListFormats::render(DeviceOutput::Format::Table, {}, false);
    QTest::newRow("table, all interfaces")
        << ListFormats::render(DeviceOutput::Format::Table, {}, true);
    QTest::newRow("csv") << ListFormats::render(DeviceOutput::Format::Csv, {}, false);
    QTest::newRow("export") << ListFormats::render(DeviceOutput::Format::Export, {}, false);
    QTest::newRow("jsonl: the report") << report;
    // Two reports in a row are still no device: a report must not end the reading or be taken for
    // an entry.
    QTest::newRow("jsonl: a report per interface") << report + report;
    QTest::newRow("comparison table")
        << ComparisonOutput::render(DeviceOutput::Format::Table, {}, false);
    QTest::newRow("comparison csv")
        << ComparisonOutput::render(DeviceOutput::Format::Csv, {}, true);
}

void TestSavedList::readsASearchThatFoundNothing()
{
    QFETCH(QByteArray, bytes);
    SavedList::List list;
    // The list starts with devices in it, so an empty one afterwards shows that parse() replaced
    // the content and did not just leave it alone.
    list.devices = awkwardDevices();
    QString error;
    QVERIFY2(SavedList::parse(bytes, "none.txt", &list, &error), qPrintable(error));
    QVERIFY(list.devices.isEmpty());
}

// A watch's JSON lines read back as the devices present when it ended:
// changed as last told, gone ones left out, one back again kept.
void TestSavedList::readsWhatAWatchLeft()
{
    const QList<FoundDevice> devices = everyDevice("10.77.0.1");
    FoundDevice renamed = devices.at(1);
    renamed.device.alias = QStringLiteral("renamed");
    // The first search finds all devices new. In the second, index 1 has a changed name and index
    // 2 is gone for good. Index 3 is absent from the third search and back in the fourth.
    const QList<QList<FoundDevice>> searches {
        devices,
        { devices.at(0), renamed, devices.at(3), devices.at(4) },
        { devices.at(0), renamed, devices.at(4) },
        { devices.at(0), renamed, devices.at(3), devices.at(4) },
    };
    // With 1, a single search without a device is enough to tell it gone. Index 3 misses just one,
    // so without that its return would give no Back event.
    DeviceTracker tracker(1);
    QByteArray log;
    QSet<int> changes;
    for (const QList<FoundDevice> &search : searches) {
        for (const DeviceTracker::Event &event : tracker.update(search)) {
            log += DeviceOutput::eventLine(event, true);
            changes << int(event.change);
        }
    }
    // Makes sure that the log holds all four kinds of event; if one were absent, reading the log
    // would not try that case.
    QCOMPARE(changes,
             QSet<int>({ DeviceChange::New, DeviceChange::Changed, DeviceChange::Gone,
                         DeviceChange::Back }));

    SavedList::List list;
    QString error;
    QVERIFY2(SavedList::parse(log, "watch.jsonl", &list, &error), qPrintable(error));
    QVERIFY(list.hasInterfaces);
    // The same devices as in the last search, the renamed one with its new name.
    const QList<FoundDevice> present { devices.at(0), renamed, devices.at(3), devices.at(4) };
    QCOMPARE(columnsOf(list.devices), columnsOf(present));

    // The list bound holds for the devices present, not for the events.
    QVERIFY(!SavedList::parse(log, "watch.jsonl", &list, &error, present.size() - 1));
    // Four are present, so the bound passed is 4 - 1 = 3, and the message names that bound. The
    // same log was read above without a bound of its own.
    QVERIFY2(error.contains("more than 3 devices"), qPrintable(error));
}

void TestSavedList::refusesWhatItNeverWrites_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("maxDevices");
    QTest::addColumn<QString>("where");

    const QByteArray two = TextFormat::write(recordsOf(awkwardDevices().mid(0, 2)));
    const int secondLine = two.left(two.indexOf("}\n{") + 2).count('\n') + 1;
    // Three bytes less leave the second object open, so the error names that object and the line
    // where it starts.
    QTest::newRow("cut short") << two.left(
        two.size()
        - 3) << 50000 << QStringLiteral("object 2 (line %1): the file ends").arg(secondLine);
    // Takes the quotes off the last "id" key, which belongs to the second object. replace() works
    // in place, so it gets a copy: two is needed whole in the rows below.
    QTest::newRow("bad JSON in the second object")
        << QByteArray(two).replace(two.lastIndexOf("\"id\""), 4, "id") << 50000
        << QStringLiteral("object 2 (line %1)").arg(secondLine);
    QTest::newRow("something else's JSON")
        << QByteArray("{\"name\": \"x\"}\n") << 50000 << "object 1 (line 1): not a device";
    // The end of two is on line count + 1, and the added line feed moves the new object to count +
    // 2. The row below adds no line feed before its text and so expects count + 1.
    QTest::newRow("a device, then something else")
        << two + "\n{\"colour\": 1}" << 50000
        << QStringLiteral("object 3 (line %1): not a device").arg(two.count('\n') + 2);
    QTest::newRow("text after the objects")
        << two + "trailing\n"
        << 50000 << QStringLiteral("line %1: a device object").arg(two.count('\n') + 1);
    // An inner object stands between the two x keys, so the outer object's keys must still be
    // known once the inner one has been read.
    QTest::newRow("a key twice after an object")
        << QByteArray("{\"devmac\": \"A\", \"x\": {\"a\": 1}, \"x\": 2}") << 50000
        << "object 1 (line 1): a key";
    QTest::newRow("another CSV") << QByteArray("Name,Phone\r\nA,1\r\n") << 50000
                                 << "line 1: not a list";
    const QByteArray csv = CsvFormat::text(recordsOf(awkwardDevices()));
    // Four fields where the header has eight titles.
    QTest::newRow("csv row short of a field") << csv + "1,TX,a,b\r\n"
                                              << 50000 << "line 7: 4 fields";
    QTest::newRow("csv quote never closed") << csv + "1,\"TX\r\n" << 50000 << "line 7: a quoted";
    // The row has its full eight fields, so nothing but the ID can be refused.
    QTest::newRow("csv ID no number") << csv + "x1,a,b,c,d,e,f,g\r\n" << 50000 << "line 7: the ID";
    QTest::newRow("more devices than a list holds") << csv << 2 << "line 5: more than 2 devices";
    QTest::newRow("more objects than a list holds") << two << 1 << "object 2 (line";

    // A control character is no part of any field this tool writes.
    QTest::newRow("csv: NUL in the ID") << csv + QByteArray("1\0junk,TX,a,b,c,d,e,f\r\n", 23)
                                        << 50000 << "line 7: a control character (byte 0x00)";
    QTest::newRow("csv: NUL in a name") << csv + QByteArray("1,TX,na\0me,b,c,d,e,f\r\n", 23)
                                        << 50000 << "line 7: a control character (byte 0x00)";
    QTest::newRow("csv: escape in a quoted field, on its second line")
        << csv + "1,TX,\"a\r\nb\x1b[2J\",b,c,d,e,f\r\n"
        << 50000 << "line 8: a control character (byte 0x1b)";
    QTest::newRow("csv: DEL") << csv + "1,TX,a\x7f,b,c,d,e,f\r\n"
                              << 50000 << "line 7: a control character (byte 0x7f)";
    // The length of 17 is given because the byte array would otherwise end at the NUL, and the row
    // would test a text cut short instead.
    QTest::newRow("json: NUL in a text") << QByteArray("{\"devmac\": \"A\0B\"}", 17) << 50000
                                         << "object 1 (line 1): a control character (byte 0x00)";
    QTest::newRow("json: a control character between values, on line 3")
        << QByteArray("{\n\"devmac\": 1,\n\x01\"id\": 2}") << 50000
        << "object 1 (line 3): a control character (byte 0x01)";
    const QByteArray tableHeader = ListFormats::render(DeviceOutput::Format::Table, {}, false);
    QTest::newRow("table: a bell")
        << tableHeader + "1   TX    a\x07" << 50000 << "line 2: a control character (byte 0x07)";

    // The bounds: each refused where it is passed, with the limit.
    QTest::newRow("csv: a header of commas")
        << repeated(",", 1000000) << 50000 << "line 1: more than 13 fields";
    // A row is held to its own header's eight titles, not to the 13 fields a header may have.
    QTest::newRow("csv: a row of commas")
        << csv + "1" + repeated(",", 1000000) << 50000 << "line 7: more than 8 fields";
    // One byte past the bound: 256 * 1024 + 1 = 262145.
    QTest::newRow("csv: a field too long")
        << csv + "1,TX,\"" + repeated("a", SavedList::maxFieldBytes + 1) + "\",b,c,d,e,f\r\n"
        << 50000 << "line 7: a field or text longer than 256 KiB";
    QTest::newRow("json: a text too long")
        << "{\"devmac\": \"" + repeated("a", SavedList::maxFieldBytes + 1) + "\"}" << 50000
        << "object 1 (line 1): a field or text longer than 256 KiB";
    // The first key and 4096 more make 4097, one too many. The key k also repeats, an error of its
    // own, so the bound has to be told before the repeat.
    QTest::newRow("json: too many keys")
        << "{\"devmac\": 1" + repeated(",\"k\": 0", SavedList::maxObjectMembers) + "}" << 50000
        << "object 1 (line 1): more than 4096 keys and array items";
    // Array items are counted together with the keys, so an array cannot get round the bound on an
    // object's keys.
    QTest::newRow("json: too many array items")
        << "{\"devmac\": [0" + repeated(",0", SavedList::maxObjectMembers) + "]}" << 50000
        << "object 1 (line 1): more than 4096 keys and array items";
    // The object is one level and the arrays are 1024 more, 1025 in all. The brackets are closed,
    // so the depth is the only thing to refuse.
    QTest::newRow("json: nested too deep") << "{\"devmac\": " + repeated("[", SavedList::maxDepth)
            + repeated("]", SavedList::maxDepth)
            + "}" << 50000 << "object 1 (line 1): nested deeper than 1024 levels";
    // These brackets are never closed, but the depth must be told and not the early end: reading
    // has to stop at the bound, long before the millionth level.
    QTest::newRow("json: nested without end")
        << "{\"devmac\": " + repeated("[", 1000000) << 50000
        << "object 1 (line 1): nested deeper than 1024 levels";
    // Missing devices and reports count: a file of them is no cheap empty list.
    const QByteArray comparisonCsv = ComparisonOutput::render(DeviceOutput::Format::Csv,
                                                              withMissing(awkwardDevices()), false);
    // The text ends in CR LF. Searching from size - 3 passes over that last pair and finds the one
    // before it; + 2 steps behind it, which leaves the last row, a missing device, with its own
    // line end.
    const QByteArray missingRow = comparisonCsv.mid(
        comparisonCsv.lastIndexOf("\r\n", comparisonCsv.size() - 3) + 2);
    QTest::newRow("csv: missing devices past the records' bound")
        << comparisonCsv.left(comparisonCsv.indexOf("\r\n") + 2) + repeated(missingRow, 5) << 2
        << "line 6: more than 4 records";
    QTest::newRow("jsonl: reports past the records' bound")
        << repeated("{\"report\": \"empty search\"}\n", 5) << 2
        << "object 5 (line 5): more than 4 records";

    // The table: its header's titles, its cells in their columns.
    QTest::newRow("table: another table")
        << QByteArray("ID  Phone\n1   555\n") << 50000 << "line 1: not a list";
    // The MAC cell is 18 characters long with one blank after it, which does not fit a table that
    // sets two blanks between its columns.
    QTest::newRow("table: a cell out of its column")
        << tableHeader + "1   TX    a     AA:BB:00:00:00:01x 10.0.0.1\n"
        << 50000 << "line 2: the cells do not stand in the header's columns";
    // The run of letters alone is 13 * 262146 + 1 = 3407899 bytes. It is too long for a field as
    // well, but the line's own bound must be the one told.
    QTest::newRow("table: a line too long") << tableHeader + "1   TX    "
            + repeated("a", 13 * (SavedList::maxFieldBytes + 2) + 1)
            + "\n" << 50000 << "line 2: a line longer than";
}

void TestSavedList::refusesWhatItNeverWrites()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, maxDevices);
    QFETCH(QString, where);

    SavedList::List list;
    // These four devices must still be there at the end: a refused file leaves the caller's list
    // as it was, even if the fault comes after devices that could be read.
    list.devices = awkwardDevices();
    QString error;
    QVERIFY(!SavedList::parse(bytes, "/site/a.txt", &list, &error, maxDevices));
    // A row gives only the start of what follows the path, so the rest of the message may change.
    QVERIFY2(error.startsWith("/site/a.txt, " + where), qPrintable(error));
    QCOMPARE(list.devices.size(), 4);
}

void TestSavedList::boundsWhatAFileCosts()
{
    QTemporaryDir dir;
    QFile big(dir.filePath("big.txt"));
    QVERIFY(big.open(QIODevice::WriteOnly));
    // Sets the size to one byte over the bound without the test having to write 64 MiB.
    QVERIFY(big.resize(SavedList::maxFileBytes + 1));
    big.close();
    SavedList::List list;
    QString error;
    QVERIFY(!SavedList::read(big.fileName(), &list, &error));
    QVERIFY2(error.contains("big.txt: larger than 64 MiB"), qPrintable(error));
    // A file that does not exist is an error, told with its path; the reason after it is left
    // open.
    QVERIFY(!SavedList::read(dir.filePath("none.txt"), &list, &error));
    QVERIFY2(error.startsWith(dir.filePath("none.txt") + ": "), qPrintable(error));

    QFile empty(dir.filePath("empty.txt"));
    QVERIFY(empty.open(QIODevice::WriteOnly));
    empty.close();
    // An empty file, unlike an absent one, is read with success as a list of no devices, and the
    // four put in here must be gone.
    list.devices = awkwardDevices();
    QVERIFY2(SavedList::read(empty.fileName(), &list, &error), qPrintable(error));
    QVERIFY(list.devices.isEmpty());
}

void TestSavedList::readErrorsAreErrors_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("reason");
#ifdef _WIN32
    // Skipping in the data function skips the test itself, so it does not run without rows.
    QSKIP("the fixtures are POSIX files");
#else
    // Open, but every read fails (EIO): never an empty list.
    QTest::newRow("a read that fails") << "/proc/self/mem" << qt_error_string(EIO);
    // No reason is expected here; the test then asks only that some text follows the path.
    QTest::newRow("a folder") << QDir::tempPath() << "";
    // The device gives zeros for ever and has no size to check beforehand, so the bound must be
    // kept while reading.
    QTest::newRow("a stream without end") << "/dev/zero"
                                          << "larger than 64 MiB";
#endif
}

void TestSavedList::readErrorsAreErrors()
{
    QFETCH(QString, path);
    QFETCH(QString, reason);
    SavedList::List list;
    list.devices = awkwardDevices();
    QString error;
    QVERIFY(!SavedList::read(path, &list, &error));
    QVERIFY2(error.startsWith(path + ": " + reason), qPrintable(error));
    // Two characters are the colon and the blank. With an empty reason the check above would
    // accept a message that ends there.
    QVERIFY(error.size() > path.size() + 2);
    // A read that fails leaves the caller's list alone, just as a refused parse does.
    QCOMPARE(list.devices.size(), 4);
}

void TestSavedList::readsAListThroughAPipe()
{
#ifdef _WIN32
    QSKIP("no named pipes here");
#else
    // As --compare <(command) gives it: a stream whose size no one knows.
    QTemporaryDir dir;
    const QString fifo = dir.filePath("list");
    QCOMPARE(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QByteArray csv = CsvFormat::text(recordsOf(awkwardDevices()));
    // Opening a pipe waits until its other end is opened too, so writer and reader need a thread
    // each; in one thread the first open would never return. The lambda uses fifo and csv by
    // reference, so the thread must end before they do.
    std::thread writer([&] {
        // Closes when the lambda ends, which is how the reader learns that the list is complete.
        QFile out(fifo);
        if (out.open(QIODevice::WriteOnly))
            out.write(csv);
    });
    SavedList::List list;
    QString error;
    // The result is kept and checked after the join: a failing QVERIFY returns at once, and
    // destroying a thread not yet joined ends the whole program.
    const bool read = SavedList::read(fifo, &list, &error);
    writer.join();
    QVERIFY2(read, qPrintable(error));
    QCOMPARE(columnsOf(list.devices), columnsOf(awkwardDevices()));
#endif
}

QTEST_GUILESS_MAIN(TestSavedList)
#include "tst_savedlist.moc"
