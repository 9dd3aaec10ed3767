// SPDX-License-Identifier: MIT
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

namespace {

FoundDevice found(const QJsonObject &object, const QString &interfaceAddress = QString())
{
    FoundDevice device;
    DiscoveryProtocol::readDevice(object, device.device);
    device.device.typeName = DeviceClassifier::label(
        DeviceClassifier::classify(device.device.chip, device.device.devtype));
    device.interfaceAddress = interfaceAddress;
    return device;
}

// Devices whose fields a spreadsheet, a CSV or a JSON reader could trip on.
QList<FoundDevice> awkwardDevices(const QString &interfaceAddress = QString())
{
    using ReplyFactory::with;
    return {
        found(ReplyFactory::device(1712, "AA:BB:00:00:00:01", "10.0.0.1"), interfaceAddress),
        found(
            with(ReplyFactory::device(3, "AA:BB:00:00:00:02", "10.0.0.2", "lq7100a_16m", "decoder"),
                 "alias", "=HYPERLINK(\"x\"), \"quoted\"\r\nsecond line"),
            interfaceAddress),
        found(with(with(ReplyFactory::device(-7, "aa-bb-00-00-00-03", "", "lq8200awx_32m"), "alias",
                        QString::fromUtf8("Salle d\u2019\u00e9t\u00e9 -1")),
                   "version", "+V2"),
              interfaceAddress),
        found(with(ReplyFactory::device(4, "AA:BB:00:00:00:04", "10.0.0.4"), "alias",
                   "'=not a formula"),
              interfaceAddress),
    };
}

// What a device may send that a terminal would obey or a file could not
// carry as it is: control characters, blanks at the ends, backslashes that
// look like escapes, a value as deep as a reply can nest.
FoundDevice hostileDevice(const QString &interfaceAddress = QString())
{
    using ReplyFactory::with;
    QJsonValue deep = QJsonArray { 1 };
    for (int level = 2; level < SavedList::maxDepth - 1; ++level)
        deep = QJsonArray { deep };
    QJsonObject device = ReplyFactory::device(5, "AA:BB:00:00:00:05", "10.0.0.5");
    device = with(device, "alias",
                  QString::fromUtf8(" bell\a esc\x1b[2J nul") + QChar(0)
                      + QStringLiteral("\\x41 \\u202e tab\tend  "));
    device = with(device, "version", QString::fromUtf8("V1\x7f\u202e\u009b"));
    device = with(device, "nested", deep);
    return found(device, interfaceAddress);
}

QList<FoundDevice> everyDevice(const QString &interfaceAddress = QString())
{
    return awkwardDevices(interfaceAddress) << hostileDevice(interfaceAddress);
}

// Each device's columns and interface, as they are or as every form keeps them.
QStringList columnsOf(const QList<FoundDevice> &devices, bool kept = false)
{
    QStringList texts;
    for (const FoundDevice &device : devices) {
        QStringList columns = DeviceColumns::texts(device.device);
        if (kept)
            std::transform(columns.begin(), columns.end(), columns.begin(), SavedList::keptText);
        texts << columns.join(QLatin1Char('|')) + QLatin1Char('@') + device.interfaceAddress;
    }
    return texts;
}

QByteArray repeated(const QByteArray &unit, int times) { return unit.repeated(times); }

QList<DeviceComparison::Entry> withMissing(const QList<FoundDevice> &devices)
{
    QList<FoundDevice> saved = devices;
    saved << found(ReplyFactory::device(99, "AA:BB:00:00:00:99", "10.0.0.99"),
                   devices.constFirst().interfaceAddress);
    return DeviceComparison::compareAll(saved, devices, false);
}

} // namespace

// Reading back what the tool saves, and comparing a search with it.
class TestSavedListComparison : public QObject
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

void TestSavedListComparison::readsEveryListItWrites_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("withInterface");
    // The JSON forms keep every character; the CSV and the table keep what
    // SavedList::keptText() says.
    QTest::addColumn<bool>("lossless");

    const QList<FoundDevice> plain = everyDevice();
    const QList<FoundDevice> placed = everyDevice(QStringLiteral("10.77.0.1"));
    // The window's Save, in both its forms.
    QByteArray saveText = DeviceExport::text(recordsOf(plain));
    QTest::newRow("save text") << saveText << false << true;
    QTest::newRow("save text, CR LF") << saveText.replace("\n", "\r\n") << false << true;
    QTest::newRow("csv") << DeviceExport::csvText(recordsOf(plain)) << false << false;
    QTest::newRow("csv with a byte-order mark")
        << QByteArray("\xEF\xBB\xBF") + DeviceExport::csvText(recordsOf(plain)) << false << false;
    // Every --format of the command line, with and without --all-interfaces.
    const QPair<const char *, DeviceOutput::Format> formats[] = {
        { "table", DeviceOutput::Format::Table },
        { "jsonl", DeviceOutput::Format::Jsonl },
        { "csv", DeviceOutput::Format::Csv },
        { "export", DeviceOutput::Format::Export },
    };
    for (const auto &format : formats) {
        const bool json = format.second == DeviceOutput::Format::Jsonl
            || format.second == DeviceOutput::Format::Export;
        // JSON lines always tell the interface, the export never.
        for (const bool all : { false, true }) {
            const bool told = format.second == DeviceOutput::Format::Jsonl
                || (all && format.second != DeviceOutput::Format::Export);
            QTest::addRow("--format %s%s", format.first, all ? " --all-interfaces" : "")
                << DeviceOutput::render(format.second, placed, all) << told << json;
        }
        // A comparison's output lists what went missing; read back, it is gone.
        if (format.second == DeviceOutput::Format::Export)
            continue;
        for (const bool all : { false, true }) {
            const bool told = format.second == DeviceOutput::Format::Jsonl || all;
            QTest::addRow("--compare --format %s%s", format.first, all ? " --all-interfaces" : "")
                << ComparisonOutput::render(format.second, withMissing(placed), all) << told
                << json;
        }
    }
}

void TestSavedListComparison::readsEveryListItWrites()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, withInterface);
    QFETCH(bool, lossless);

    SavedList::List list;
    QString error;
    QVERIFY2(SavedList::parse(bytes, "site.txt", &list, &error), qPrintable(error));
    const QList<FoundDevice> written = everyDevice(withInterface ? "10.77.0.1" : "");
    QCOMPARE(columnsOf(list.devices, !lossless), columnsOf(written, !lossless));
    QCOMPARE(list.hasInterfaces, withInterface);

    // Each device read back is the same as the one written.
    const QList<DeviceComparison::Entry> entries = DeviceComparison::compareAll(
        list.devices, everyDevice(), false);
    QCOMPARE(DeviceComparison::countsOf(entries).same, written.size());
    QVERIFY(!DeviceComparison::countsOf(entries).differs());
}

void TestSavedListComparison::readsASearchThatFoundNothing_data()
{
    QTest::addColumn<QByteArray>("bytes");
    // The command line's JSON lines report each search that found nothing.
    const QByteArray report =
        QJsonDocument(EmptySearch::report(EmptySearch::Facts())).toJson(QJsonDocument::Compact)
        + '\n';
    QTest::newRow("table") << DeviceOutput::render(DeviceOutput::Format::Table, {}, false);
    QTest::newRow("table, all interfaces")
        << DeviceOutput::render(DeviceOutput::Format::Table, {}, true);
    QTest::newRow("csv") << DeviceOutput::render(DeviceOutput::Format::Csv, {}, false);
    QTest::newRow("export") << DeviceOutput::render(DeviceOutput::Format::Export, {}, false);
    QTest::newRow("jsonl: the report") << report;
    QTest::newRow("jsonl: a report per interface") << report + report;
    QTest::newRow("comparison table")
        << ComparisonOutput::render(DeviceOutput::Format::Table, {}, false);
    QTest::newRow("comparison csv")
        << ComparisonOutput::render(DeviceOutput::Format::Csv, {}, true);
}

void TestSavedListComparison::readsASearchThatFoundNothing()
{
    QFETCH(QByteArray, bytes);
    SavedList::List list;
    list.devices = awkwardDevices();
    QString error;
    QVERIFY2(SavedList::parse(bytes, "none.txt", &list, &error), qPrintable(error));
    QVERIFY(list.devices.isEmpty());
}

// A watch's JSON lines read back as the devices present when it ended:
// changed as last told, gone ones left out, one back again kept.
void TestSavedListComparison::readsWhatAWatchLeft()
{
    const QList<FoundDevice> devices = everyDevice("10.77.0.1");
    FoundDevice renamed = devices.at(1);
    renamed.device.alias = QStringLiteral("renamed");
    const QList<QList<FoundDevice>> searches {
        devices,
        { devices.at(0), renamed, devices.at(3), devices.at(4) },
        { devices.at(0), renamed, devices.at(4) },
        { devices.at(0), renamed, devices.at(3), devices.at(4) },
    };
    DeviceTracker tracker(1);
    QByteArray log;
    QSet<int> changes;
    for (const QList<FoundDevice> &search : searches) {
        for (const DeviceTracker::Event &event : tracker.update(search)) {
            log += DeviceOutput::eventLine(event, true);
            changes << int(event.change);
        }
    }
    QCOMPARE(changes,
             QSet<int>({ DeviceTracker::New, DeviceTracker::Changed, DeviceTracker::Gone }));

    SavedList::List list;
    QString error;
    QVERIFY2(SavedList::parse(log, "watch.jsonl", &list, &error), qPrintable(error));
    QVERIFY(list.hasInterfaces);
    const QList<FoundDevice> present { devices.at(0), renamed, devices.at(3), devices.at(4) };
    QCOMPARE(columnsOf(list.devices), columnsOf(present));

    // The list bound holds for the devices present, not for the events.
    QVERIFY(!SavedList::parse(log, "watch.jsonl", &list, &error, present.size() - 1));
    QVERIFY2(error.contains("more than 3 devices"), qPrintable(error));
}

void TestSavedListComparison::refusesWhatItNeverWrites_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("maxDevices");
    QTest::addColumn<QString>("where");

    const QByteArray two = DeviceExport::text(recordsOf(awkwardDevices().mid(0, 2)));
    const int secondLine = two.left(two.indexOf("}\n{") + 2).count('\n') + 1;
    QTest::newRow("cut short") << two.left(
        two.size()
        - 3) << 50000 << QStringLiteral("object 2 (line %1): the file ends").arg(secondLine);
    QTest::newRow("bad JSON in the second object")
        << QByteArray(two).replace(two.lastIndexOf("\"id\""), 4, "id") << 50000
        << QStringLiteral("object 2 (line %1)").arg(secondLine);
    QTest::newRow("something else's JSON")
        << QByteArray("{\"name\": \"x\"}\n") << 50000 << "object 1 (line 1): not a device";
    QTest::newRow("a device, then something else")
        << two + "\n{\"colour\": 1}" << 50000
        << QStringLiteral("object 3 (line %1): not a device").arg(two.count('\n') + 2);
    QTest::newRow("text after the objects")
        << two + "trailing\n"
        << 50000 << QStringLiteral("line %1: a device object").arg(two.count('\n') + 1);
    QTest::newRow("a key twice after an object")
        << QByteArray("{\"devmac\": \"A\", \"x\": {\"a\": 1}, \"x\": 2}") << 50000
        << "object 1 (line 1): a key";
    QTest::newRow("another CSV") << QByteArray("Name,Phone\r\nA,1\r\n") << 50000
                                 << "line 1: not a list";
    const QByteArray csv = DeviceExport::csvText(recordsOf(awkwardDevices()));
    QTest::newRow("csv row short of a field") << csv + "1,TX,a,b\r\n"
                                              << 50000 << "line 7: 4 fields";
    QTest::newRow("csv quote never closed") << csv + "1,\"TX\r\n" << 50000 << "line 7: a quoted";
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
    QTest::newRow("json: NUL in a text") << QByteArray("{\"devmac\": \"A\0B\"}", 17) << 50000
                                         << "object 1 (line 1): a control character (byte 0x00)";
    QTest::newRow("json: a control character between values, on line 3")
        << QByteArray("{\n\"devmac\": 1,\n\x01\"id\": 2}") << 50000
        << "object 1 (line 3): a control character (byte 0x01)";
    const QByteArray tableHeader = DeviceOutput::render(DeviceOutput::Format::Table, {}, false);
    QTest::newRow("table: a bell")
        << tableHeader + "1   TX    a\x07" << 50000 << "line 2: a control character (byte 0x07)";

    // The bounds: each refused where it is passed, with the limit.
    QTest::newRow("csv: a header of commas")
        << repeated(",", 1000000) << 50000 << "line 1: more than 13 fields";
    QTest::newRow("csv: a row of commas")
        << csv + "1" + repeated(",", 1000000) << 50000 << "line 7: more than 8 fields";
    QTest::newRow("csv: a field too long")
        << csv + "1,TX,\"" + repeated("a", SavedList::maxFieldBytes + 1) + "\",b,c,d,e,f\r\n"
        << 50000 << "line 7: a field or text longer than 256 KiB";
    QTest::newRow("json: a text too long")
        << "{\"devmac\": \"" + repeated("a", SavedList::maxFieldBytes + 1) + "\"}" << 50000
        << "object 1 (line 1): a field or text longer than 256 KiB";
    QTest::newRow("json: too many keys")
        << "{\"devmac\": 1" + repeated(",\"k\": 0", SavedList::maxObjectMembers) + "}" << 50000
        << "object 1 (line 1): more than 4096 keys and array items";
    QTest::newRow("json: too many array items")
        << "{\"devmac\": [0" + repeated(",0", SavedList::maxObjectMembers) + "]}" << 50000
        << "object 1 (line 1): more than 4096 keys and array items";
    QTest::newRow("json: nested too deep") << "{\"devmac\": " + repeated("[", SavedList::maxDepth)
            + repeated("]", SavedList::maxDepth)
            + "}" << 50000 << "object 1 (line 1): nested deeper than 1024 levels";
    QTest::newRow("json: nested without end")
        << "{\"devmac\": " + repeated("[", 1000000) << 50000
        << "object 1 (line 1): nested deeper than 1024 levels";
    // Missing devices and reports count: a file of them is no cheap empty list.
    const QByteArray comparisonCsv = ComparisonOutput::render(DeviceOutput::Format::Csv,
                                                              withMissing(awkwardDevices()), false);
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
    QTest::newRow("table: a cell out of its column")
        << tableHeader + "1   TX    a     AA:BB:00:00:00:01x 10.0.0.1\n"
        << 50000 << "line 2: the cells do not stand in the header's columns";
    QTest::newRow("table: a line too long") << tableHeader + "1   TX    "
            + repeated("a", 13 * (SavedList::maxFieldBytes + 2) + 1)
            + "\n" << 50000 << "line 2: a line longer than";
}

void TestSavedListComparison::refusesWhatItNeverWrites()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, maxDevices);
    QFETCH(QString, where);

    SavedList::List list;
    list.devices = awkwardDevices();
    QString error;
    QVERIFY(!SavedList::parse(bytes, "/site/a.txt", &list, &error, maxDevices));
    QVERIFY2(error.startsWith("/site/a.txt, " + where), qPrintable(error));
    QCOMPARE(list.devices.size(), 4);
}

void TestSavedListComparison::boundsWhatAFileCosts()
{
    QTemporaryDir dir;
    QFile big(dir.filePath("big.txt"));
    QVERIFY(big.open(QIODevice::WriteOnly));
    QVERIFY(big.resize(SavedList::maxFileBytes + 1));
    big.close();
    SavedList::List list;
    QString error;
    QVERIFY(!SavedList::read(big.fileName(), &list, &error));
    QVERIFY2(error.contains("big.txt: larger than 64 MiB"), qPrintable(error));
    QVERIFY(!SavedList::read(dir.filePath("none.txt"), &list, &error));
    QVERIFY2(error.startsWith(dir.filePath("none.txt") + ": "), qPrintable(error));

    QFile empty(dir.filePath("empty.txt"));
    QVERIFY(empty.open(QIODevice::WriteOnly));
    empty.close();
    list.devices = awkwardDevices();
    QVERIFY2(SavedList::read(empty.fileName(), &list, &error), qPrintable(error));
    QVERIFY(list.devices.isEmpty());
}

void TestSavedListComparison::readErrorsAreErrors_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("reason");
#ifdef _WIN32
    QSKIP("the fixtures are POSIX files");
#else
    // Open, but every read fails (EIO): never an empty list.
    QTest::newRow("a read that fails") << "/proc/self/mem" << qt_error_string(EIO);
    QTest::newRow("a folder") << QDir::tempPath() << "";
    QTest::newRow("a stream without end") << "/dev/zero"
                                          << "larger than 64 MiB";
#endif
}

void TestSavedListComparison::readErrorsAreErrors()
{
    QFETCH(QString, path);
    QFETCH(QString, reason);
    SavedList::List list;
    list.devices = awkwardDevices();
    QString error;
    QVERIFY(!SavedList::read(path, &list, &error));
    QVERIFY2(error.startsWith(path + ": " + reason), qPrintable(error));
    QVERIFY(error.size() > path.size() + 2);
    QCOMPARE(list.devices.size(), 4);
}

void TestSavedListComparison::readsAListThroughAPipe()
{
#ifdef _WIN32
    QSKIP("no named pipes here");
#else
    // As --compare <(command) gives it: a stream whose size no one knows.
    QTemporaryDir dir;
    const QString fifo = dir.filePath("list");
    QCOMPARE(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QByteArray csv = DeviceExport::csvText(recordsOf(awkwardDevices()));
    std::thread writer([&] {
        QFile out(fifo);
        if (out.open(QIODevice::WriteOnly))
            out.write(csv);
    });
    SavedList::List list;
    QString error;
    const bool read = SavedList::read(fifo, &list, &error);
    writer.join();
    QVERIFY2(read, qPrintable(error));
    QCOMPARE(columnsOf(list.devices), columnsOf(awkwardDevices()));
#endif
}

void TestSavedListComparison::compares_data()
{
    QTest::addColumn<QJsonObject>("before");
    QTest::addColumn<QJsonObject>("now");
    QTest::addColumn<int>("status");
    QTest::addColumn<QStringList>("changes");

    using ReplyFactory::with;
    const QJsonObject device = ReplyFactory::device(5, "AA:BB:00:00:00:05", "10.0.0.5");
    QTest::newRow("same") << device << device << int(DeviceComparison::Same) << QStringList();
    QTest::newRow("MAC written otherwise") << device << with(device, "devmac", "aa-bb-00-00-00-05")
                                           << int(DeviceComparison::Same) << QStringList();
    QTest::newRow("firmware") << device << with(device, "version", "V1.0.1")
                              << int(DeviceComparison::Changed)
                              << QStringList { "Firmware=V1.0.0" };
    QTest::newRow("address and name")
        << device << with(with(device, "devaddr", "10.0.0.6"), "alias", "Lobby")
        << int(DeviceComparison::Changed) << QStringList { "Name=dev-5", "IP Address=10.0.0.5" };
    QTest::newRow("model") << device << with(device, "devtype", "decoder")
                           << int(DeviceComparison::Changed) << QStringList { "Type=TVX100T(TX)" };
    QTest::newRow("fields off the table do not count")
        << device << with(device, "httpport", 8080) << int(DeviceComparison::Same) << QStringList();
    QTest::newRow("another MAC") << device << with(device, "devmac", "AA:BB:00:00:00:06")
                                 << int(DeviceComparison::New) << QStringList();
    const QJsonObject noMac = with(device, "devmac", QJsonValue::Undefined);
    QTest::newRow("no MAC: matched by address")
        << noMac << with(noMac, "alias", "x") << int(DeviceComparison::Changed)
        << QStringList { "Name=dev-5" };
}

void TestSavedListComparison::compares()
{
    QFETCH(QJsonObject, before);
    QFETCH(QJsonObject, now);
    QFETCH(int, status);
    QFETCH(QStringList, changes);

    const QList<DeviceComparison::Entry> entries = DeviceComparison::compareAll(
        { found(before) }, { found(now) }, false);
    QCOMPARE(int(entries.constFirst().status), status);
    QStringList seen;
    for (const auto &change : entries.constFirst().changes)
        seen << QLatin1String(DeviceColumns::at(change.column).title) + QLatin1Char('=')
                + change.before;
    QCOMPARE(seen, changes);
    // A new device leaves the saved one behind, missing.
    QCOMPARE(entries.size(), status == DeviceComparison::New ? 2 : 1);
    if (status == DeviceComparison::New) {
        QCOMPARE(entries.at(1).status, DeviceComparison::Missing);
        QCOMPARE(entries.at(1).device.device.devmac, before.value("devmac").toString());
    }
}

void TestSavedListComparison::comparesByInterfaceWhenAsked()
{
    const QJsonObject device = ReplyFactory::device(5, "AA:BB:00:00:00:05", "10.0.0.5");
    const QList<FoundDevice> saved { found(device, "10.77.0.1") };
    const QList<FoundDevice> now { found(device, "10.77.1.1") };
    QCOMPARE(DeviceComparison::countsOf(DeviceComparison::compareAll(saved, now, false)).same, 1);
    const auto counts = DeviceComparison::countsOf(DeviceComparison::compareAll(saved, now, true));
    QCOMPARE(counts.added, 1);
    QCOMPARE(counts.missing, 1);

    // A device saved twice (it answered with changed values) is its last entry.
    const QList<FoundDevice> twice { found(device),
                                     found(ReplyFactory::with(device, "version", "V2")) };
    const auto entries = DeviceComparison::compareAll(twice, { found(device) }, false);
    QCOMPARE(entries.size(), 1);
    QCOMPARE(entries.constFirst().status, DeviceComparison::Changed);
    QCOMPARE(entries.constFirst().changes.constFirst().before, QStringLiteral("V2"));
}

void TestSavedListComparison::countsAsASearchGoesOn()
{
    const QList<FoundDevice> saved = awkwardDevices();
    DeviceComparison comparison(saved, false);
    QCOMPARE(comparison.counts().missing, 4);
    QCOMPARE(comparison.add(saved.at(1)).status, DeviceComparison::Same);
    QVERIFY(comparison.wasFound(saved.at(1)));
    QCOMPARE(comparison.add(found(ReplyFactory::device(8, "AA:BB:00:00:00:08", "10.0.0.8"))).status,
             DeviceComparison::New);
    QCOMPARE(columnsOf(comparison.missing()), columnsOf({ saved.at(0), saved.at(2), saved.at(3) }));
    DeviceComparison::Counts counts = comparison.counts();
    QCOMPARE(counts.added, 1);
    QCOMPARE(counts.same, 1);
    QCOMPARE(counts.missing, 3);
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
    QTest::newRow("differs") << 3 << 2 << 1 << 7 << "site-a.txt"
                             << "3 new, 2 missing, 1 changed since site-a.txt";
    QTest::newRow("only missing") << 0 << 1 << 0 << 0 << "site-a.txt"
                                  << "0 new, 1 missing, 0 changed since site-a.txt";
    QTest::newRow("all the same") << 0 << 0 << 0 << 12 << "site-a.txt"
                                  << "No change since site-a.txt: 12 devices, all the same";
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
    QCOMPARE(DeviceComparison::summary(counts, name), text);
}

void TestSavedListComparison::outputsCarryTheStatus()
{
    using ReplyFactory::with;
    const QJsonObject a = ReplyFactory::device(1, "AA:BB:00:00:00:01", "10.0.0.1");
    const QJsonObject b = ReplyFactory::device(2, "AA:BB:00:00:00:02", "10.0.0.2");
    const QJsonObject c = ReplyFactory::device(3, "AA:BB:00:00:00:03", "10.0.0.3");
    // Saved values reach a terminal through Previous: control characters are escaped.
    const QList<DeviceComparison::Entry> entries = DeviceComparison::compareAll(
        { found(with(a, "alias", "bell\a")), found(b) },
        { found(with(a, "version", "V1.0.7")), found(c) }, false);

    QCOMPARE(ComparisonOutput::render(DeviceOutput::Format::Table, entries, false),
             QByteArray("ID  Type         Name   MAC Address        IP Address  Netmask        "
                        "Gateway     Firmware  Status   Previous\n"
                        "1   TVX100T(TX)  dev-1  AA:BB:00:00:00:01  10.0.0.1    255.255.255.0  "
                        "10.0.0.254  V1.0.7    changed  Name: bell\\x07; Firmware: V1.0.0\n"
                        "3   TVX100T(TX)  dev-3  AA:BB:00:00:00:03  10.0.0.3    255.255.255.0  "
                        "10.0.0.254  V1.0.0    new\n"
                        "2   TVX100T(TX)  dev-2  AA:BB:00:00:00:02  10.0.0.2    255.255.255.0  "
                        "10.0.0.254  V1.0.0    missing\n"));

    const QList<QByteArray> lines =
        ComparisonOutput::render(DeviceOutput::Format::Jsonl, entries, false).split('\n');
    const QJsonObject changed = QJsonDocument::fromJson(lines.at(0)).object();
    QCOMPARE(changed.value("status").toString(), QStringLiteral("changed"));
    QCOMPARE(changed.value("firmware").toString(), QStringLiteral("V1.0.7"));
    QCOMPARE(changed.value("previous").toObject(),
             (QJsonObject { { "name", "bell\a" }, { "firmware", "V1.0.0" } }));
    QCOMPARE(QJsonDocument::fromJson(lines.at(1)).object().value("status").toString(),
             QStringLiteral("new"));
    QVERIFY(!QJsonDocument::fromJson(lines.at(1)).object().contains("previous"));
    QCOMPARE(QJsonDocument::fromJson(lines.at(2)).object().value("status").toString(),
             QStringLiteral("missing"));

    const QByteArray csv = ComparisonOutput::render(DeviceOutput::Format::Csv, entries, false);
    QVERIFY(csv.startsWith(
        "ID,Type,Name,MAC Address,IP Address,Netmask,Gateway,Firmware,Status,Previous\r\n"));
    // In a file, control characters are shown as their symbols (U+2407 for BEL).
    QVERIFY(csv.contains(",V1.0.7,changed,Name: bell\xe2\x90\x87; Firmware: V1.0.0\r\n"));
    QVERIFY(csv.endsWith(",V1.0.0,missing,\r\n"));
}

void TestSavedListComparison::jsonLinesEscapeCurrentAndPrevious_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("right-to-left override") << QString(QChar(0x202e)) + "llaH";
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
    const QList<DeviceComparison::Entry> entries = DeviceComparison::compareAll(
        { found(with(a, "alias", text + " before")) },
        { found(with(with(a, "alias", text), "version", text)) }, false);
    QCOMPARE(entries.size(), 1);
    QCOMPARE(entries.constFirst().status, DeviceComparison::Changed);

    const QByteArray out = ComparisonOutput::render(DeviceOutput::Format::Jsonl, entries, false);
    QVERIFY(out.endsWith('\n'));
    QCOMPARE(int(out.count('\n')), 1);
    for (const QChar c : QString::fromUtf8(out.chopped(1)))
        QVERIFY2(!OutsideText::isControl(c), qPrintable(QString::number(c.unicode(), 16)));
    const QJsonObject line = QJsonDocument::fromJson(out).object();
    QCOMPARE(line.value("name").toString(), text);
    QCOMPARE(line.value("firmware").toString(), text);
    QCOMPARE(line.value("previous").toObject(),
             (QJsonObject { { "name", text + " before" }, { "firmware", "V1.0.0" } }));
}

QTEST_GUILESS_MAIN(TestSavedListComparison)
#include "tst_savedlistcomparison.moc"
