// SPDX-License-Identifier: MIT
#include "core/format/listformats.h"
#include "core/format/textformat.h"
#include "core/output/deviceoutput.h"
#include "core/site/sitefile.h"
#include "core/survey/savedlist.h"

#include "devicerecords.h"

#include <QTemporaryDir>
#include <QtTest>

// Checks that a site (its details, expected devices, places and firmware targets) comes back
// unchanged when SiteFile::text writes it and SiteFile::parse reads it, and that parse refuses
// malformed or oversized input with a message naming the spot. The tests work on sampleSite(),
// which is built anew at each call from device(), so they share no state and don't depend on their
// order. Lists saved in the tool's other formats go through the same parse and become sites with
// devices alone. The last test takes the path through a real file in a temporary folder.
Q_DECLARE_METATYPE(SiteFile::Place)

namespace {

FoundDevice device(int i, const QString &version = QStringLiteral("V1.5.22"))
{
    DEVICEINFO d = DeviceRecords::device(
        QStringLiteral("AA:BB:CC:00:00:%1").arg(i, 2, 10, QLatin1Char('0')),
        QStringLiteral("10.0.0.%1").arg(10 + i), QStringLiteral("Room %1").arg(i));
    d.version = version;
    // The JSON is made from the record as it stands now, so the version has to be set before this
    // line. A field changed later leaves the JSON as it was.
    d.deviceJson = QJsonDocument(DeviceRecords::replyDevice(d)).toJson(QJsonDocument::Compact);
    return DeviceRecords::found(d);
}

// The texts carry markup, quotes, an ampersand and a line break, so a round trip also proves that
// they are escaped and restored. The second device has no place, and the third one's place has an
// empty middle part.
SiteFile::Site sampleSite()
{
    SiteFile::Site site;
    site.details = { QStringLiteral("Hotel <b>Aurora</b>"), QStringLiteral("Aurora & Sons"),
                     QStringLiteral("1 Quay Street\nHarbour"), QStringLiteral("+44 20 0000 0000"),
                     QStringLiteral("Rack \"A\" is locked; key at reception") };
    // The places below are set through positions 0 and 2 of this list, so it must be filled first
    // and keep its order.
    site.expected = { device(1), device(2), device(3, QStringLiteral("V1.2.1")) };
    site.setPlace(
        site.expected.at(0).device,
        { QStringLiteral("Ballroom"), QStringLiteral("A3"), QStringLiteral("behind the stage") });
    site.setPlace(
        site.expected.at(2).device,
        { QStringLiteral("Lobby"), QString(), QStringLiteral("<script>alert(1)</script>") });
    site.targets.insert(QStringLiteral("TVX100T(TX)"), QStringLiteral("V1.5.22"));
    return site;
}

QByteArray siteWith(const QByteArray &members)
{
    return "{\n  \"siteFormat\": 1,\n" + members + "\n}\n";
}

} // namespace

class TestSiteFile : public QObject
{
    Q_OBJECT

private slots:
    void roundTrip();
    void keepsTheDeepestDeviceAReplyMayBe();
    void opensWhatAnEditorSaved_data();
    void opensWhatAnEditorSaved();
    void placeStaysWithItsDevice_data();
    void placeStaysWithItsDevice();
    void opensASavedList_data();
    void opensASavedList();
    void refusesWhatPassesABound_data();
    void refusesWhatPassesABound();
    void namesTheFileAsOutsideText();
    void savingASearchKeepsTheSite();
    void writesThroughTheWriter();
};

void TestSiteFile::roundTrip()
{
    const SiteFile::Site site = sampleSite();
    SiteFile::Site read;
    QString error;
    // The name given to parse names no file on disk; it is what the error messages begin with.
    QVERIFY2(SiteFile::parse(SiteFile::text(site), QStringLiteral("site.json"), &read, &error),
             qPrintable(error));
    QCOMPARE(read.details, site.details);
    QCOMPARE(recordsOf(read.expected), recordsOf(site.expected));
    QCOMPARE(read.places, site.places);
    QCOMPARE(read.targets, site.targets);
    // What it writes again is what it read.
    QCOMPARE(SiteFile::text(read), SiteFile::text(site));
}

// A device nested as deep as the parser takes a reply would stand in the
// site below two levels of the site's own, deeper than the parser takes a
// file: it is saved by its fields, and the site opens again.
void TestSiteFile::keepsTheDeepestDeviceAReplyMayBe()
{
    SiteFile::Site site = sampleSite();
    FoundDevice deep = site.expected.at(0);
    // The device object is itself one level, so with these arrays it reaches exactly maxDepth.
    const int levels = SavedList::maxDepth - 1;
    QByteArray json = deep.device.deviceJson;
    // Compact JSON ends in the closing brace with no line break after it, so cutting one byte
    // opens the object for another member. The brace is put back at the end.
    json.chop(1);
    json += ",\"deep\":" + QByteArray(levels, '[') + QByteArray(levels, ']') + "}";
    // Shows that the device alone is still JSON the parser takes; without this, a broken input
    // could pass for the fallback being tested.
    QVERIFY(QJsonDocument::fromJson(json).isObject());
    deep.device.deviceJson = json;
    site.expected[0] = deep;
    SiteFile::Site read;
    QString error;
    QVERIFY2(SiteFile::parse(SiteFile::text(site), QStringLiteral("site.json"), &read, &error),
             qPrintable(error));
    QCOMPARE(read.expected.size(), site.expected.size());
    const DEVICEINFO &was = site.expected.at(0).device;
    const DEVICEINFO &is = read.expected.at(0).device;
    QCOMPARE(is.devmac, was.devmac);
    QCOMPARE(is.devaddr, was.devaddr);
    QCOMPARE(is.alias, was.alias);
    QCOMPARE(is.version, was.version);
    QCOMPARE(is.devtype, was.devtype);
    // The price of saving by fields: what only the JSON held is gone after reading.
    QVERIFY(!is.deviceJson.contains("deep"));
    // The fallback is for the one deep device; the others keep their full records.
    QCOMPARE(recordsOf(read.expected.mid(1)), recordsOf(site.expected.mid(1)));
    QCOMPARE(read.places, site.places);
}

void TestSiteFile::opensWhatAnEditorSaved_data()
{
    QTest::addColumn<QByteArray>("bytes");
    const QByteArray saved = SiteFile::text(sampleSite());
    QTest::newRow("as saved") << saved;
    QTest::newRow("a byte order mark first") << "\xef\xbb\xbf" + saved;
    // The replacement works in place, hence the copy. It reaches only the real line ends: JSON
    // writes the break within the address as an escape, which stays as it is.
    QTest::newRow("CRLF line ends") << QByteArray(saved).replace("\n", "\r\n");
}

void TestSiteFile::opensWhatAnEditorSaved()
{
    QFETCH(QByteArray, bytes);
    SiteFile::Site read;
    QString error;
    QVERIFY2(SiteFile::parse(bytes, QStringLiteral("site.json"), &read, &error), qPrintable(error));
    // Comparing the written texts covers the whole site at once, with no field left out.
    QCOMPARE(SiteFile::text(read), SiteFile::text(sampleSite()));
}

void TestSiteFile::placeStaysWithItsDevice_data()
{
    QTest::addColumn<QString>("macNow");
    QTest::addColumn<QString>("addressNow");
    QTest::addColumn<QString>("location");

    QTest::newRow("same device") << "AA:BB:CC:00:00:01"
                                 << "10.0.0.11"
                                 << "Ballroom, A3";
    QTest::newRow("its address changed") << "AA:BB:CC:00:00:01"
                                         << "192.168.5.40"
                                         << "Ballroom, A3";
    // Case and separators don't count when MACs are compared, so this is still the first device.
    QTest::newRow("MAC written otherwise") << "aa-bb-cc-00-00-01"
                                           << "10.0.0.99"
                                           << "Ballroom, A3";
    QTest::newRow("another device on its old address") << "AA:BB:CC:00:00:09"
                                                       << "10.0.0.11"
                                                       << "";
    // Without a MAC nothing is matched, even where the address is the one saved.
    QTest::newRow("no MAC reported") << ""
                                     << "10.0.0.11"
                                     << "";
}

void TestSiteFile::placeStaysWithItsDevice()
{
    QFETCH(QString, macNow);
    QFETCH(QString, addressNow);
    QFETCH(QString, location);

    SiteFile::Site read;
    QString error;
    QVERIFY2(
        SiteFile::parse(SiteFile::text(sampleSite()), QStringLiteral("site.json"), &read, &error),
        qPrintable(error));
    // Only the two fields change; the device's JSON still holds the first MAC. The rows that
    // expect no place therefore also show that the field decides, not the JSON.
    FoundDevice now = device(1);
    now.device.devmac = macNow;
    now.device.devaddr = addressNow;
    const QList<FoundDevice> placed = read.placed({ now });
    QCOMPARE(placed.constFirst().location, location);
    // Location and note come from the same place, so a device gets both or neither.
    QCOMPARE(placed.constFirst().note,
             location.isEmpty() ? QString() : QStringLiteral("behind the stage"));
}

void TestSiteFile::opensASavedList_data()
{
    QTest::addColumn<QByteArray>("bytes");

    // The first of these has a place in the sample site and the second has none, so the rows with
    // places hold both a filled and an empty one.
    const QList<FoundDevice> devices { device(1), device(2) };
    QTest::newRow("save text") << TextFormat::write(recordsOf(devices));
    QTest::newRow("one device's save text") << TextFormat::write({ devices.at(0).device });
    QTest::newRow("csv") << ListFormats::render(DeviceOutput::Format::Csv, devices, false);
    QTest::newRow("table") << ListFormats::render(DeviceOutput::Format::Table, devices, false);
    QTest::newRow("jsonl") << ListFormats::render(DeviceOutput::Format::Jsonl, devices, false);
    // These lists show the places as well, yet the site read from them must have none:
    // opensASavedList() expects places to be empty for every row.
    QTest::newRow("csv with places") << ListFormats::render(
        DeviceOutput::Format::Csv, sampleSite().placed(devices), false, true);
    QTest::newRow("table with places") << ListFormats::render(
        DeviceOutput::Format::Table, sampleSite().placed(devices), false, true);
}

void TestSiteFile::opensASavedList()
{
    QFETCH(QByteArray, bytes);

    SiteFile::Site site;
    QString error;
    QVERIFY2(SiteFile::parse(bytes, QStringLiteral("old.txt"), &site, &error), qPrintable(error));
    SavedList::List list;
    // The plain list reader takes the same bytes and serves as the measure for what the site
    // reader found.
    QVERIFY2(SavedList::parse(bytes, QStringLiteral("old.txt"), &list, &error), qPrintable(error));
    // Two empty lists would agree on everything, so at least one device has to be there.
    QVERIFY(!list.devices.isEmpty());
    // Equal sizes come first, because at() in the loop below must not go past the end of either
    // list.
    QCOMPARE(recordsOf(site.expected).size(), list.devices.size());
    for (int i = 0; i < list.devices.size(); ++i) {
        QCOMPARE(site.expected.at(i).device.devmac, list.devices.at(i).device.devmac);
        QCOMPARE(site.expected.at(i).device.version, list.devices.at(i).device.version);
    }
    // A list says nothing of the site, so the details stay as a new object has them.
    QCOMPARE(site.details, SiteFile::Details());
    QVERIFY(site.places.isEmpty());
    QVERIFY(site.targets.isEmpty());
}

void TestSiteFile::refusesWhatPassesABound_data()
{
    QTest::addColumn<QByteArray>("bytes");
    // Passed to parse as its bound. Rows that test something else use 100, so that the number of
    // devices is not what refuses them.
    QTest::addColumn<int>("maxDevices");
    QTest::addColumn<QString>("because");

    const QByteArray twoDevices =
        "\"devices\": [\n{\"devmac\": \"AA:01\"},\n{\"devmac\": \"AA:02\"}\n]";
    QTest::newRow("more devices than the bound")
        << siteWith(twoDevices) << 1
        << "site.json, devices entry 2 (line 5): more than 1 device, the most a list holds";
    // The literal is split because a hex escape takes every hex digit after it: written in one
    // piece, \x01b would be the single byte 0x1b.
    QTest::newRow("a raw control character")
        << siteWith("\"site\": {\"name\": \"a\x01"
                    "b\"}")
        << 100 << "site.json, line 3: a control character (byte 0x01)";
    // One byte over the bound. The bounds on details and notes below are far smaller, so their
    // rows pass this check and reach their own.
    QTest::newRow("a text past a saved list's bound")
        << siteWith("\"site\": {\"notes\": \"" + QByteArray(SavedList::maxFieldBytes + 1, 'x')
                    + "\"}")
        << 100 << "line 3: a text longer than 256 KiB";
    QTest::newRow("a detail past its bound")
        << siteWith("\"site\": {\"customer\": \"" + QByteArray(SiteFile::maxDetailLength + 1, 'x')
                    + "\"}")
        << 100 << "line 1: the site's customer: longer than 4096 characters";
    QTest::newRow("a note past its bound")
        << siteWith("\"places\": [\n{\"mac\": \"AA:01\", \"note\": \""
                    + QByteArray(SiteFile::maxPlaceLength + 1, 'x') + "\"}]")
        << 100 << "places entry 1 (line 4): note: longer than 1024 characters";
    // The site's object and its list are two levels already, so the brackets bring the depth to
    // maxDepth + 3.
    QTest::newRow("nested deeper than a device may")
        << siteWith("\"devices\": [" + QByteArray(SavedList::maxDepth + 1, '[')
                    + QByteArray(SavedList::maxDepth + 1, ']') + "]")
        << 100 << "line 3: nested deeper than 1026 levels";
    QByteArray manyKeys = "{\"devmac\": \"AA:01\"";
    // The loop includes its end value and devmac is there before it, so the device has two keys
    // more than maxObjectMembers.
    for (int i = 0; i <= SavedList::maxObjectMembers; ++i)
        manyKeys += ", \"k" + QByteArray::number(i) + "\": 0";
    QTest::newRow("a device of more keys than a saved one")
        << siteWith("\"devices\": [\n" + manyKeys + "}]") << 100
        << "line 4: an entry of more than 4096 keys and array items";
    // Each list is held to twice the devices before the parser sees it.
    QTest::newRow("a list longer than its bound")
        << siteWith("\"places\": [\n{\"mac\": \"AA:01\"},\n{\"mac\": \"AA:02\"},\n"
                    "{\"mac\": \"AA:03\"},\n{\"mac\": \"AA:04\"}]")
        << 1 << "site.json, line 5: more than 2 entries in one list or object";
    // The comma that would begin a third entry passes the bound.
    QTest::newRow("a list one entry past its bound")
        << siteWith("\"places\": [\n{\"mac\": \"AA:01\"},\n{\"mac\": \"AA:02\"},\n"
                    "{\"mac\": \"AA:03\"}]")
        << 1 << "site.json, line 5: more than 2 entries in one list or object";
    QTest::newRow("a bracket closing what was not opened")
        << QByteArray("{\"siteFormat\": 1}\n]\n{}") << 100
        << "site.json, line 2: a bracket closes what was not opened";
    QTest::newRow("a newer format") << QByteArray("{\"siteFormat\": 2}") << 100
                                    << "line 1: format 2, newer than this tool reads (1)";
    // A number in quotes is not converted, even when it spells the format this tool reads.
    QTest::newRow("a format that is no number")
        << QByteArray("{\"siteFormat\": \"1\"}") << 100 << "\"siteFormat\" is no format number";
    QTest::newRow("devices not a list")
        << siteWith("\"devices\": {}") << 100 << "\"devices\" is not a list";
    QTest::newRow("a device that is none")
        << siteWith("\"devices\": [\n{\"alias\": \"x\"}]") << 100
        << "devices entry 1 (line 4): a device with neither MAC nor address";
    QTest::newRow("a place without a MAC") << siteWith("\"places\": [\n{\"room\": \"x\"}]") << 100
                                           << "places entry 1 (line 4): no MAC address";
    // The two spellings are one MAC, so the second entry is refused rather than replacing the
    // first. The message quotes it as the file writes it.
    QTest::newRow("two places for one device")
        << siteWith("\"places\": [\n{\"mac\": \"AA:01\"},\n{\"mac\": \"aa-01\"}]") << 100
        << "places entry 2 (line 5): a second place for aa-01";
    QTest::newRow("a target without firmware")
        << siteWith("\"firmwareTargets\": [\n{\"model\": \"TVX100T(TX)\"}]") << 100
        << "firmwareTargets entry 1 (line 4): a model and a firmware are both needed";
    // With no siteFormat the bytes are read as a saved list, and the refusal of that reader, with
    // its own count of objects and lines, comes through.
    QTest::newRow("a saved list's own refusal")
        << QByteArray("{\"devmac\": \"AA:01\"}\n{\"nodevice\": 1}\n") << 100
        << "object 2 (line 2): not a device of a list this tool saves";
}

void TestSiteFile::refusesWhatPassesABound()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, maxDevices);
    QFETCH(QString, because);

    // Starts out filled, so that a parse which clears or partly fills the site before it fails
    // would show in the last comparison.
    SiteFile::Site site = sampleSite();
    QString error;
    QVERIFY(!SiteFile::parse(bytes, QStringLiteral("site.json"), &site, &error, maxDevices));
    QVERIFY2(error.contains(because), qPrintable(error));
    // Untouched.
    QCOMPARE(SiteFile::text(site), SiteFile::text(sampleSite()));
}

void TestSiteFile::namesTheFileAsOutsideText()
{
    SiteFile::Site site;
    QString error;
    // The name holds the escape sequence that clears a terminal. The message must spell the escape
    // byte as visible text, so that printing the error can't act on the screen. Format 9 is there
    // just to cause a refusal.
    QVERIFY(!SiteFile::parse("{\"siteFormat\": 9}", QStringLiteral("\x1b[2J.json"), &site, &error));
    QVERIFY2(error.startsWith(QLatin1String("\\x1b[2J.json, line 1:")), qPrintable(error));
}

void TestSiteFile::savingASearchKeepsTheSite()
{
    const SiteFile::Site old = sampleSite();
    // The first device is known to the site but has newer firmware, and the address set below is
    // new too; the fourth is not in the site at all.
    QList<FoundDevice> search { device(1, QStringLiteral("V1.6.0")), device(4) };
    search[0].device.devaddr = QStringLiteral("10.0.0.200");
    search[0].warnings << QStringLiteral("a warning of this search");
    // Fills in location and note before saving, so the checks on the saved site can show that
    // withExpected() takes them out again.
    search = old.placed(search);
    const SiteFile::Site saved = SiteFile::withExpected(old, search);
    QCOMPARE(saved.details, old.details);
    // The third device is missing from this search, yet its place stays: places are not pruned to
    // the devices found.
    QCOMPARE(saved.places, old.places);
    QCOMPARE(saved.targets, old.targets);
    // The search replaces the expected devices as a whole, so the second and third are no longer
    // expected.
    QCOMPARE(recordsOf(saved.expected), recordsOf(search));
    // Warnings belong to one search and locations to the places, so neither is kept with an
    // expected device.
    QVERIFY(saved.expected.at(0).warnings.isEmpty());
    QVERIFY(saved.expected.at(0).location.isEmpty());

    // The place of the moved device is found again from the file.
    SiteFile::Site read;
    QString error;
    QVERIFY2(SiteFile::parse(SiteFile::text(saved), QStringLiteral("site.json"), &read, &error),
             qPrintable(error));
    QCOMPARE(read.placeOf(search.at(0).device).location(), QStringLiteral("Ballroom, A3"));
}

void TestSiteFile::writesThroughTheWriter()
{
    // The folder and what was written into it are removed when this object goes out of scope, also
    // when a check fails and returns early.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("site.json"));
    FileError failure;
    QVERIFY2(SiteFile::write(path, sampleSite(), &failure), qPrintable(failure.reason));
    SiteFile::Site read;
    QString error;
    QVERIFY2(SiteFile::read(path, &read, &error), qPrintable(error));
    QCOMPARE(read.details, sampleSite().details);
    const QString nowhere = dir.filePath(QStringLiteral("no/such/folder/site.json"));
    // Missing folders are not created: the write fails, and the error names the path asked for and
    // a reason.
    QVERIFY(!SiteFile::write(nowhere, sampleSite(), &failure));
    QCOMPARE(failure.path, nowhere);
    QVERIFY(!failure.reason.isEmpty());
}

// Sets up a QCoreApplication and no GUI, so the tests run without a display.
QTEST_GUILESS_MAIN(TestSiteFile)
#include "tst_sitefile.moc"
