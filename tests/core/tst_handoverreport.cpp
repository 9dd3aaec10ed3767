// SPDX-License-Identifier: MIT
#include "core/list/firmwaresummary.h"
#include "core/output/outsidetext.h"
#include "core/report/handoverreport.h"

#include "devicerecords.h"

#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <QtTest>

namespace {

// The most bytes one device may add to the report, at every text's longest
// and of the characters that grow most when made safe. Nothing cuts a row to
// it: the bounds of each text keep a device below it, which these tests hold.
constexpr int maxDeviceBytes = 40 * 1024;

// What the report holds, read back as XML: every element and attribute,
// the links, and the text of each element, joined.
struct ReadBack
{
    // Empty when the whole report was read as well-formed XML. The other fields are only complete
    // then, so tests check this one first.
    QString error;
    QSet<QString> elements;
    QSet<QString> attributes;
    // The href of each a element, in the order of the document, repeats kept.
    QStringList links;
    // Holds the character data of every element, the head's included, with entities already
    // resolved. It therefore shows what a reader sees and not how it was escaped.
    QString text;
    // The text of each row of the table under each h2, by that heading.
    QMap<QString, QList<QStringList>> rows;
};

// Walks the XML once. An h2 names the section, and each row that ends after it is filed under that
// heading until the next h2. A strict XML reader is used because markup that outside text breaks
// then ends in an error, where a forgiving HTML parser would repair it.
ReadBack readBack(const QByteArray &html)
{
    ReadBack result;
    QXmlStreamReader xml(html);
    QString section;
    QStringList row;
    QString cell;
    bool inCell = false;
    bool inHeading = false;
    // atEnd() is also true after an error, so malformed input ends the loop instead of repeating
    // it.
    while (!xml.atEnd()) {
        switch (xml.readNext()) {
        case QXmlStreamReader::StartElement: {
            const QString name = xml.name().toString();
            result.elements << name;
            for (const QXmlStreamAttribute &attribute : xml.attributes()) {
                result.attributes << attribute.name().toString();
                if (name == QLatin1String("a") && attribute.name() == QLatin1String("href"))
                    result.links << attribute.value().toString();
            }
            if (name == QLatin1String("h2")) {
                inHeading = true;
                // The heading's text may come in several pieces, so it is emptied here and added
                // to until the end tag.
                section.clear();
            } else if (name == QLatin1String("tr")) {
                row.clear();
            } else if (name == QLatin1String("td") || name == QLatin1String("th")) {
                inCell = true;
                // A cell may hold a link, a span or a line break. Only td and th start it anew, so
                // text on both sides of such an element ends up joined in the same cell.
                cell.clear();
            }
            break;
        }
        case QXmlStreamReader::EndElement: {
            const QString name = xml.name().toString();
            if (name == QLatin1String("h2"))
                inHeading = false;
            else if (name == QLatin1String("td") || name == QLatin1String("th")) {
                inCell = false;
                // Header cells are kept like data cells, so where a table has a header row it is
                // row 0 and the first data row is row 1.
                row << cell;
            } else if (name == QLatin1String("tr"))
                result.rows[section] << row;
            break;
        }
        case QXmlStreamReader::Characters:
            result.text += xml.text();
            if (inHeading)
                section += xml.text();
            if (inCell)
                cell += xml.text();
            break;
        default:
            break;
        }
    }
    // A document that stops before its last end tag is an error too, so a truncated report does
    // not pass.
    if (xml.hasError())
        result.error = QStringLiteral("line %1: %2").arg(xml.lineNumber()).arg(xml.errorString());
    return result;
}

FoundDevice device(int i, const QString &version, const QString &address)
{
    // An odd number makes a receiver and an even one a transmitter. The number also gives the MAC
    // and the name, so 7 is "Device 7", a TVX100R(RX).
    DEVICEINFO d = DeviceRecords::device(
        QStringLiteral("AA:BB:CC:00:00:%1").arg(i, 2, 10, QLatin1Char('0')), address,
        QStringLiteral("Device %1").arg(i));
    d.devtype = i % 2 ? QStringLiteral("decoder") : QStringLiteral("encoder");
    d.typeName = i % 2 ? QStringLiteral("TVX100R(RX)") : QStringLiteral("TVX100T(TX)");
    d.version = version;
    FoundDevice found = DeviceRecords::found(d);
    // Starts without warnings, so that a device needs attention only for what a test adds or for
    // its firmware.
    found.warnings.clear();
    return found;
}

// count devices added to input, with the comparison they make, whose every
// text is at its longest, of the characters that grow most when escaped;
// each with a conflict too where conflicts.
void addWorstDevices(HandoverReport::Input *input, int count, bool conflicts)
{
    const QString worst = QString(QChar(0x202e)).repeated(SiteFile::maxPlaceLength * 4);
    for (int i = 0; i < count; ++i) {
        // Numbers start at 20, clear of the 1 to 9 in sampleInput. The MAC, the name and the model
        // made from them are replaced on the next line, which leaves the number to decide only the
        // device type.
        FoundDevice found = device(20 + i, worst, worst);
        found.device.alias = found.device.devmac = found.device.typeName = worst;
        found.location = found.note = worst;
        // Two warnings put every one of these devices in the attention table too, so a device is
        // paid for in more than one table.
        found.warnings << worst << worst;
        if (conflicts)
            found.conflicts << worst;
        input->devices << found;
    }
    // The comparison is made from the list of devices, so it has to be made again once the list
    // has grown; the old one would know nothing of the added devices.
    input->comparison = DeviceComparison::compareAll(input->site.expected, input->devices, false);
}

HandoverReport::Input sampleInput(const QString &outside = QString())
{
    HandoverReport::Input input;
    input.hasSite = true;
    // The text given as outside goes in front of each value that comes from a person, a file, a
    // device or the computer. With none given the values stand plain, as holdsTheVisit expects
    // them.
    input.siteFileName = outside + QStringLiteral("aurora.json");
    input.site.details = { outside + QStringLiteral("Hotel Aurora"),
                           outside + QStringLiteral("Aurora Ltd"),
                           outside + QStringLiteral("1 Quay Street"), outside,
                           outside + QStringLiteral("Key at reception") };
    // A fixed time in UTC: the report reads 2027-01-04T21:00:00Z in every time zone, and two calls
    // give the same input.
    input.madeAt = QDateTime(QDate(2027, 1, 4), QTime(21, 0), Qt::UTC);
    input.hostName = outside + QStringLiteral("laptop");
    input.toolVersion = QStringLiteral("1.2.3");
    HandoverReport::Search search;
    search.interfaceAddress = QStringLiteral("10.0.0.1");
    search.interfaceName = outside + QStringLiteral("eth1");
    search.netmask = QHostAddress(QStringLiteral("255.255.255.0"));
    // The figures all differ from each other, so two columns that change places fail the test.
    search.requests = 4;
    search.datagrams = 31;
    search.refused = 2;
    search.duplicates = 24;
    search.unlisted = 0;
    search.systemDrops = 1;
    search.systemDropsCounted = true;
    input.searches << search;
    // Three receivers on one firmware, one behind on another, a transmitter
    // outside the subnet.
    input.devices << device(1, QStringLiteral("V1.5.22"), QStringLiteral("10.0.0.11"))
                  << device(3, QStringLiteral("V1.5.22"), QStringLiteral("10.0.0.13"))
                  << device(5, QStringLiteral("V1.2.1"), QStringLiteral("10.0.0.15"))
                  << device(7, QStringLiteral("V1.5.22"), QStringLiteral("10.0.0.17"))
                  << device(2, QStringLiteral("V2.0"), QStringLiteral("10.78.0.12"));
    // Set before the expected devices are copied from this list below. Set after, they would make
    // Device 1 a changed device.
    input.devices[0].device.alias = outside + QStringLiteral("Device 1");
    input.devices[0].location = outside + QStringLiteral("Ballroom, A3");
    input.devices[0].note = outside + QStringLiteral("behind the stage");
    // The warning goes to Device 2, at index 4, whose address lies in another subnet than the
    // search.
    input.devices[4].warnings << QStringLiteral(
        "address 10.78.0.12 is outside the subnet 10.0.0.0/24 of interface 10.0.0.1");
    FoundDevice missing = device(9, QStringLiteral("V1.5.22"), QStringLiteral("10.0.0.19"));
    // Index 2 is Device 5. The expected copy gets the newer firmware, so the comparison sees
    // V1.5.22 turn into V1.2.1.
    FoundDevice before = input.devices.at(2);
    before.device.version = QStringLiteral("V1.5.22");
    // Expected are devices 1, 3, 5 and 9; found are 1, 3, 5, 7 and 2. So 1 and 3 are the same, 5
    // has changed, 7 and 2 are new and 9 is missing.
    input.site.expected << input.devices.at(0) << input.devices.at(1) << before << missing;
    input.comparison = DeviceComparison::compareAll(input.site.expected, input.devices, false);
    return input;
}

// The elements a report may consist of. An element added to the report has to be added here as
// well, or outsideTextAddsNoMarkup fails.
const QSet<QString> ourElements { "html", "head", "meta", "title", "style", "body",
                                  "h1",   "h2",   "p",    "table", "thead", "tbody",
                                  "tr",   "th",   "td",   "a",     "span",  "br" };
const QSet<QString> ourAttributes { "xmlns", "charset", "class", "href", "width", "cellpadding" };

} // namespace

// Most tests render sampleInput and read the result back with readBack, so they judge the content
// and not the layout of the markup. One feeds hostile text through every field, two measure the
// size with devices at their worst, and the last compares the written file with the rendered
// bytes.
class TestHandoverReport : public QObject
{
    Q_OBJECT

private slots:
    void holdsTheVisit();
    void outsideTextAddsNoMarkup_data();
    void outsideTextAddsNoMarkup();
    void needsNothingFromOutside();
    void sizeIsBounded();
    void wholeReportIsBounded();
    void writesThroughTheWriter();
};

void TestHandoverReport::holdsTheVisit()
{
    const ReadBack report = readBack(HandoverReport::html(sampleInput()));
    QVERIFY2(report.error.isEmpty(), qPrintable(report.error));
    QVERIFY(report.text.contains(QLatin1String("Handover report: Hotel Aurora")));
    for (const char *fact : { "Aurora Ltd", "1 Quay Street", "Key at reception", "aurora.json",
                              "laptop", "10.0.0.1 (eth1)", "1.2.3", "2027-01-04T21:00:00Z" })
        QVERIFY2(report.text.contains(QLatin1String(fact)), fact);

    // Devices 1, 3, 5 and 7 are receivers and 2 is the only transmitter.
    QCOMPARE(report.rows.value("Devices per model"),
             (QList<QStringList> {
                 { "Model", "Devices" }, { "TVX100R(RX)", "4" }, { "TVX100T(TX)", "1" } }));
    // value(1) skips the header row. On a missing table it gives an empty row, so the comparison
    // fails with a message where at(1) would be out of range.
    QCOMPARE(report.rows.value("Firmware").value(1),
             (QStringList { "TVX100R(RX)", "V1.5.22 (3), V1.2.1 (1)", "V1.5.22 (the most common)",
                            "1" }));

    // In the order given, with the place.
    const QList<QStringList> devices = report.rows.value("Devices");
    // Five devices and the header row.
    QCOMPARE(devices.size(), 6);
    QStringList names;
    for (const QStringList &row : devices.mid(1))
        names << row.at(2);
    QCOMPARE(names, (QStringList { "Device 1", "Device 3", "Device 5", "Device 7", "Device 2" }));
    QCOMPARE(devices.at(1).mid(6), (QStringList { "Ballroom, A3", "behind the stage" }));

    // The cause and the fix of each device that needs it.
    const QList<QStringList> attention = report.rows.value("Devices that need attention");
    // The header and two devices: Device 5 for its firmware and Device 2 for its address. Device 9
    // is missing and so was not found to be judged.
    QCOMPARE(attention.size(), 3);
    // The first column is the device's place in the list of devices, counted from 1: Device 5 is
    // at index 2 and shows as 3.
    QCOMPARE(attention.at(1).at(0), QStringLiteral("3"));
    QCOMPARE(attention.at(1).at(2),
             QStringLiteral("firmware V1.2.1, while 3 other TVX100R(RX) run V1.5.22"));
    QCOMPARE(attention.at(1).at(3), QStringLiteral("update its firmware to V1.5.22"));
    QCOMPARE(attention.at(2).at(0), QStringLiteral("5"));
    QVERIFY2(attention.at(2).at(3).contains(QLatin1String("10.78.0.253/24")),
             qPrintable(attention.at(2).at(3)));

    // Missing, new and changed, with what was and what is.
    const QList<QStringList> comparison = report.rows.value("Compared with the expected devices");
    QStringList statuses;
    for (const QStringList &row : comparison.mid(1))
        statuses << row.at(0);
    // Devices that were found come in their own order and the missing one last. The two that are
    // the same have no row and show only in the sentence checked below.
    QCOMPARE(statuses, (QStringList { "changed", "new", "new", "missing" }));
    QCOMPARE(comparison.at(1).mid(2), (QStringList { "Firmware: V1.5.22", "Firmware: V1.2.1" }));
    QVERIFY(report.text.contains(
        QLatin1String("4 expected; 1 missing, 2 new, 1 changed, 2 the same.")));

    QCOMPARE(report.rows.value("The searches' figures").value(1),
             (QStringList { "10.0.0.1", "4", "31", "2", "24", "0", "1" }));
    // Each device's page, from its parsed address.
    QCOMPARE(report.links.size(), 5);
    // The links follow the list of devices, so the first is Device 1's.
    QCOMPARE(report.links.constFirst(), QStringLiteral("http://10.0.0.11/"));
}

void TestHandoverReport::outsideTextAddsNoMarkup_data()
{
    QTest::addColumn<QString>("outside");
    QTest::newRow("a script") << "<script>alert(1)</script>";
    // A link let through would use an element and an attribute the report uses itself; only the
    // check of the links' form and number can tell it.
    QTest::newRow("a link") << "<a href=\"http://e.vil/\">FIX IT</a>";
    QTest::newRow("out of an attribute") << "\"><img src=x onerror=alert(1)>";
    // Tries to open a comment or a CDATA section that would swallow what follows it.
    QTest::newRow("a comment and a section") << "<!-- ]]> --><![CDATA[";
    // Has to come back with its ampersands as typed. Left unescaped, &lt; would be read back as <
    // and the text would no longer match.
    QTest::newRow("entities") << "&lt;b&gt; &amp; &#60;script&#62;";
    // XML 1.0 allows the escape and bell characters in no form, not even as character references,
    // so a raw one would make the report unreadable.
    QTest::newRow("a terminal's escapes") << "\x1b]0;x\x07\x1b[2J";
    QTest::newRow("right-to-left override") << QString(QChar(0x202e)) + "FEDCBA";
    // Half a pair has no form in UTF-8, so it reads back as the replacement character.
    QTest::newRow("a lone surrogate") << QString(QChar(0xd800)) + "x";
}

void TestHandoverReport::outsideTextAddsNoMarkup()
{
    QFETCH(QString, outside);

    HandoverReport::Input input = sampleInput(outside);
    // A device's address is outside text too; one that is no address is no link.
    input.devices[1].device.devaddr = outside;
    const QByteArray html = HandoverReport::html(input);
    const ReadBack report = readBack(html);
    QVERIFY2(report.error.isEmpty(), qPrintable(report.error));
    QVERIFY2((report.elements - ourElements).isEmpty(),
             qPrintable(QStringList((report.elements - ourElements).values()).join(' ')));
    QVERIFY2((report.attributes - ourAttributes).isEmpty(),
             qPrintable(QStringList((report.attributes - ourAttributes).values()).join(' ')));
    // The whole link has to match: four groups of digits, perhaps a port, and a slash, with
    // nothing before or after.
    const QRegularExpression pageLink(
        QStringLiteral("^http://\\d+\\.\\d+\\.\\d+\\.\\d+(:\\d+)?/$"));
    for (const QString &link : report.links)
        QVERIFY2(pageLink.match(link).hasMatch(), qPrintable(link));
    // One fewer than the five devices, as Device 3 now has no address that can be parsed.
    QCOMPARE(report.links.size(), 4);
    // Shown as text, never obeyed: what a terminal or a line would act on
    // as its escape.
    // As UTF-8 holds it: a lone surrogate cannot stand there.
    const QString shown = QString::fromUtf8(OutsideText::escaped(outside).toUtf8());
    // The expected text takes the same way through UTF-8 as the report, or the lone surrogate
    // would differ. The two checks cover a field of the site and a field of a device.
    QVERIFY2(report.text.contains(shown + QStringLiteral("Hotel Aurora")), qPrintable(shown));
    QVERIFY2(report.text.contains(shown + QStringLiteral("behind the stage")), qPrintable(shown));
    // Goes through all of the report's text, not only the fields above. Line feeds are let
    // through.
    for (const QChar c : report.text)
        QVERIFY2(!OutsideText::isControl(c) || c == QLatin1Char('\n'),
                 qPrintable(QString::number(c.unicode(), 16)));
}

void TestHandoverReport::needsNothingFromOutside()
{
    const QString html = QString::fromUtf8(HandoverReport::html(sampleInput()));
    // Looks for what a browser would load by itself on opening the report. The devices' links are
    // not among them, since they load nothing until someone follows them.
    for (const char *outside :
         { "<link", "<script", "<img", "src=", "url(", "@import", "@font-face" })
        QVERIFY2(!html.contains(QLatin1String(outside), Qt::CaseInsensitive), outside);
    // Printable with the table's header on every page.
    QVERIFY(html.contains(QLatin1String("@page")));
    QVERIFY(html.contains(QLatin1String("thead { display: table-header-group; }")));
}

void TestHandoverReport::sizeIsBounded()
{
    // Every text at its longest: a device's cost stays under its bound.
    HandoverReport::Input input = sampleInput();
    // Measured before the devices are added, so that the fixed parts and the sample's own devices
    // are not charged to the 50 new ones.
    const int base = HandoverReport::html(input).size();
    const int devices = 50;
    addWorstDevices(&input, devices, true);
    const int size = HandoverReport::html(input).size();
    // The bound is on the average: 50 devices may add 50 * 40960 = 2048000 bytes together.
    QVERIFY2(size - base <= devices * maxDeviceBytes,
             qPrintable(QStringLiteral("%1 bytes a device").arg((size - base) / devices)));
}

// Past its bound the report adds no more rows; each table it cut says how
// many it left out, and what is written stays well-formed.
void TestHandoverReport::wholeReportIsBounded()
{
    HandoverReport::Input input = sampleInput();
    // Set low enough that the 200 devices do not fit, so the cut is sure to happen.
    input.maxCharacters = 1024 * 1024;
    addWorstDevices(&input, 200, false);
    const QByteArray html = HandoverReport::html(input);
    // The bound may be passed by a few rows but not by more: 4 * 40960 = 163840 bytes are allowed
    // on top of it.
    QVERIFY2(html.size() <= input.maxCharacters + 4 * maxDeviceBytes,
             qPrintable(QString::number(html.size())));
    const ReadBack report = readBack(html);
    QVERIFY2(report.error.isEmpty(), qPrintable(report.error));

    // Less the header row. A missing table gives -1, which the next check catches.
    const int listed = int(report.rows.value("Devices").size()) - 1;
    QVERIFY(listed > 0);
    QVERIFY(listed < input.devices.size());
    // The sample's 5 and the 200 added make 205 devices. With 30 of them listed the report would
    // have to say 175.
    const QString told = QStringLiteral("Rows left out: %1.").arg(input.devices.size() - listed);
    QVERIFY2(report.text.contains(told), qPrintable(told));
    // The tables after it hold no rows, and say how many they leave out.
    const FirmwareSummary summary = FirmwareSummary::of(input.devices);
    int attention = 0;
    // Counted from the input alone, as the report should have. The condition covers both reasons
    // together, so a device with a warning and a firmware that drifts counts once.
    for (int i = 0; i < input.devices.size(); ++i)
        attention += !input.devices.at(i).warnings.isEmpty() || summary.drifts(i) ? 1 : 0;
    // Only the header row is left.
    QCOMPARE(report.rows.value("Devices that need attention").size(), 1);
    QVERIFY(report.text.contains(QStringLiteral("Rows left out: %1.").arg(attention)));
    // The searches' figures are always there.
    QCOMPARE(report.rows.value("The searches' figures").size(), 2);
}

void TestHandoverReport::writesThroughTheWriter()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("visit.html"));
    FileError error;
    QVERIFY2(HandoverReport::write(path, sampleInput(), &error), qPrintable(error.reason));
    QFile written(path);
    QVERIFY(written.open(QIODevice::ReadOnly));
    // Rendering again gives the same bytes because sampleInput has a fixed time, host name and
    // version.
    QCOMPARE(written.readAll(), HandoverReport::html(sampleInput()));
    const QString nowhere = dir.filePath(QStringLiteral("no/such/folder/visit.html"));
    // The folders do not exist and write() does not make them; it returns false and fills in the
    // path it was given and a reason.
    QVERIFY(!HandoverReport::write(nowhere, sampleInput(), &error));
    QCOMPARE(error.path, nowhere);
    QVERIFY(!error.reason.isEmpty());
}

QTEST_GUILESS_MAIN(TestHandoverReport)
#include "tst_handoverreport.moc"
