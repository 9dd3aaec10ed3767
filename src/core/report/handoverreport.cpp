// SPDX-License-Identifier: MIT
#include "core/report/handoverreport.h"

#include "core/discoverytranslation.h"
#include "core/io/filewriter.h"
#include "core/list/devicecolumns.h"
#include "core/list/devicelink.h"
#include "core/list/devicewarnings.h"
#include "core/list/firmwaresummary.h"
#include "core/output/deviceoutput.h"
#include "core/output/outsidetext.h"
#include "core/output/subnetfix.h"
#include "core/search/discoverysearch.h"
#include "core/survey/comparisonoutput.h"

#include <QCoreApplication>
#include <QHash>
#include <QLocale>
#include <QSet>

namespace HandoverReport {

namespace {

// Builds the handover report as one HTML string and writes it to a file. html() summarises the
// devices' firmware, then passes one Writer through the section functions in a fixed order, and
// they append to its out string. Callers escape text with esc() or own() first, because row(),
// para() and the value of fact() append HTML as given. The Writer also carries the size bound: a
// table that called bounded() stops taking rows once the string is that long, while later sections
// still write their headings. Search::of() turns a search into the plain figures that Input
// carries.
QString tr(const char *text) { return QCoreApplication::translate("HandoverReport", text); }

// Inline only, and plain enough for Qt's rich text: tables, borders, fonts.
const char style[] = "body { font-family: sans-serif; font-size: 9pt; color: #111; }\n"
                     "h1 { font-size: 16pt; margin: 0 0 4pt 0; }\n"
                     "h2 { font-size: 12pt; margin: 14pt 0 4pt 0; border-bottom: 1px solid #888; "
                     "page-break-after: avoid; }\n"
                     "table { border-collapse: collapse; width: 100%; margin: 2pt 0; }\n"
                     "th, td { border: 1px solid #bbb; padding: 2pt 4pt; text-align: left; "
                     "vertical-align: top; }\n"
                     "th { background-color: #e4e8ee; }\n"
                     "thead { display: table-header-group; }\n"
                     "tr { page-break-inside: avoid; }\n"
                     "td { word-wrap: break-word; overflow-wrap: anywhere; }\n"
                     "td.k { white-space: nowrap; overflow-wrap: normal; }\n"
                     "table.facts th { width: 22%; }\n"
                     ".attention { color: #8a1c00; }\n"
                     ".muted { color: #555; }\n";

QString pageStyle()
{
    // Only the @page rule goes through arg(); the fixed style, which has percent signs of its own,
    // is appended afterwards. With the margins of the header this gives "14mm 12mm", above and
    // below first, then the sides.
    return QStringLiteral("@page { margin: %1mm %2mm; }\n")
               .arg(pageMarginVertical)
               .arg(pageMarginHorizontal)
        + QLatin1String(style);
}

// The English locale is fixed, so 12345 reads "12,345" whatever the language of the computer that
// makes the report.
QString number(qlonglong n) { return QLocale(QLocale::English).toString(n); }

// Outside text, limit characters of it at most, then the mark of a cut, and
// escaped; the one way such text enters the report.
QString esc(const QString &text, int limit = maxFieldLength)
{
    return OutsideText::html(OutsideText::cut(text, limit + 1));
}

// Our own text: escaped too, since what it quotes may come from outside.
QString own(const QString &text) { return text.toHtmlEscaped(); }

// Appends to out and never goes back. A table is begun by head() or facts(), filled by row() or
// fact(), and closed by end(); bounded() comes after the head and holds for that table only, since
// end() resets it. Titles are escaped here, cells are not.
class Writer
{
public:
    explicit Writer(int maxCharacters)
        : m_maxCharacters(maxCharacters)
    { }

    QString out;

    void heading(const QString &title) { out += QStringLiteral("<h2>") + own(title) + "</h2>\n"; }
    void para(const QString &html, const char *cls = nullptr)
    {
        out += cls ? QStringLiteral("<p class=\"%1\">").arg(QLatin1String(cls))
                   : QStringLiteral("<p>");
        out += html + QStringLiteral("</p>\n");
    }
    void head(const QStringList &titles, const char *cls = nullptr)
    {
        out += cls ? QStringLiteral("<table class=\"%1\" width=\"100%\" cellpadding=\"3\">")
                         .arg(QLatin1String(cls))
                   : QStringLiteral("<table width=\"100%\" cellpadding=\"3\">");
        out += QStringLiteral("<thead><tr>");
        for (const QString &title : titles)
            out += QStringLiteral("<th>") + own(title) + QStringLiteral("</th>");
        out += QStringLiteral("</tr></thead><tbody>\n");
    }
    // Past the bound a row is counted, not written: a bounded table's rows ask
    // this before their cells are made, and are written only when it says no.
    bool skipped()
    {
        // The size is compared before a row is made, so the last row written may carry the text
        // past the bound. As a skipped row adds nothing, all later rows of the same table are
        // skipped too, and what is left out is always its tail.
        if (!m_bounded || out.size() < m_maxCharacters)
            return false;
        ++m_left;
        return true;
    }
    // Cells already HTML; those of short values (keep) not broken across lines.
    void row(const QStringList &cells, const QVector<bool> &keep = {})
    {
        out += QStringLiteral("<tr>");
        // value() gives false past the end of keep, so an empty list lets all cells wrap and {
        // true } alone keeps just the first column whole.
        for (int i = 0; i < cells.size(); ++i)
            out += (keep.value(i) ? QStringLiteral("<td class=\"k\">") : QStringLiteral("<td>"))
                + cells.at(i) + QStringLiteral("</td>");
        out += QStringLiteral("</tr>\n");
    }
    void fact(const QString &title, const QString &html)
    {
        out += QStringLiteral("<tr><th>") + own(title) + QStringLiteral("</th><td>") + html
            + QStringLiteral("</td></tr>\n");
    }
    // The width as an attribute too: Qt's rich text takes no table width from CSS.
    void facts()
    {
        out += QStringLiteral("<table class=\"facts\" width=\"100%\" cellpadding=\"3\"><tbody>\n");
    }
    // The rows of the table begun, one per device or entry, stop at the bound.
    void bounded() { m_bounded = true; }
    void end()
    {
        // The table is closed before the note on rows left out, because a paragraph cannot stand
        // between table rows. With the default bound of 32,000,000 characters the note says 32
        // million.
        out += QStringLiteral("</tbody></table>\n");
        if (m_left > 0)
            para(own(tr("Rows left out: %1. This report stops growing at %2 million "
                        "characters; the command line's CSV and JSON lines list every device.")
                         .arg(number(m_left), number(m_maxCharacters / (1000 * 1000)))),
                 "attention");
        // Both are reset so that the next table counts its own rows and is unbounded until it asks
        // otherwise.
        m_left = 0;
        m_bounded = false;
    }

private:
    const int m_maxCharacters;
    bool m_bounded = false;
    // Rows of the table being written that were left out.
    int m_left = 0;
};

// "AA:BB:.. 10.0.0.5 Lobby": a device as the lists of the report name it.
QString deviceName(const DEVICEINFO &d)
{
    // One arg() call with all three texts replaces the markers in a single pass; chained calls
    // would treat a "%2" inside a device's alias as a marker.
    return QStringLiteral("%1 <span class=\"muted\">%2 %3</span>")
        .arg(esc(d.alias), esc(d.devmac), esc(d.devaddr));
}

// Gives the address as a link to the device's page, or as plain escaped text when webPageUrl()
// finds no valid URL for it.
QString ipCell(const DEVICEINFO &d)
{
    const QUrl url = DeviceLink::webPageUrl(d.devaddr, d.httpport);
    if (!url.isValid())
        return esc(d.devaddr);
    // Built from the parsed address and port alone; the text shown is the address.
    const QHostAddress address(url.host());
    const int port = url.port(80);
    const QString link = QStringLiteral("http://%1%2/")
                             .arg(address.toString(),
                                  port == 80 ? QString() : QStringLiteral(":%1").arg(port));
    return QStringLiteral("<a href=\"%1\">%2</a>").arg(link, address.toString());
}

// The first table, without a heading of its own as it stands right under the title. The Site row
// is written even when no site is open; the others appear only when they have text.
void details(Writer &w, const Input &input)
{
    const SiteFile::Details &d = input.site.details;
    w.facts();
    w.fact(tr("Site"),
           input.hasSite ? esc(d.name, SiteFile::maxDetailLength) : own(tr("no site open")));
    const QPair<QString, QString> rows[] = {
        { tr("Customer"), d.customer },
        { tr("Address"), d.address },
        { tr("Contact"), d.contact },
        { tr("Notes"), d.notes },
    };
    for (const auto &row : rows) {
        if (!row.second.isEmpty())
            w.fact(row.first, esc(row.second, SiteFile::maxDetailLength));
    }
    if (input.hasSite && !input.siteFileName.isEmpty())
        w.fact(tr("Site file"), esc(input.siteFileName));
    w.end();
}

void visit(Writer &w, const Input &input)
{
    w.heading(tr("This visit"));
    w.facts();
    w.fact(tr("Made"), own(input.madeAt.toString(Qt::ISODate)));
    w.fact(tr("Computer"), esc(input.hostName));
    QStringList interfaces;
    // Each address and name is escaped on its own before joining, so the brackets and commas
    // between them are the report's.
    for (const Search &search : input.searches)
        interfaces << QStringLiteral("%1 (%2)").arg(esc(search.interfaceAddress),
                                                    esc(search.interfaceName));
    w.fact(tr("Searched on"), interfaces.join(QStringLiteral(", ")));
    w.fact(tr("Tool version"), own(input.toolVersion));
    w.fact(tr("Devices listed"), number(input.devices.size()));
    w.end();
}

// Neither this table nor the firmware and figures tables call bounded(), so their rows are written
// whatever the length of the report.
void perModel(Writer &w, const FirmwareSummary &summary)
{
    w.heading(tr("Devices per model"));
    w.head({ tr("Model"), tr("Devices") });
    for (const FirmwareSummary::Model &model : summary.models())
        w.row({ esc(model.model), number(model.devices) });
    w.end();
}

void firmware(Writer &w, const FirmwareSummary &summary)
{
    w.heading(tr("Firmware"));
    w.head({ tr("Model"), tr("Versions found (devices)"), tr("Expected"), tr("Not on it") });
    for (const FirmwareSummary::Model &model : summary.models()) {
        QStringList versions;
        // A model's versions share one cell, each with its number of devices, such as "1.2 (14),
        // 1.1 (3)"; devices that gave no version are told as "none".
        for (const auto &version : model.versions)
            versions << QStringLiteral("%1 (%2)").arg(
                version.firmware.isEmpty() ? own(tr("none")) : esc(version.firmware),
                number(version.devices));
        // The plus binds tighter than the conditional, so the remark on where the version comes
        // from follows a known version only, never the "none" text.
        const QString expected = model.expected.isEmpty() ? own(tr("none: no version runs on most"))
                                                          : esc(model.expected)
                + own(model.fromTarget ? tr(" (the site's target)") : tr(" (the most common)"));
        w.row({ esc(model.model), versions.join(QStringLiteral(", ")), expected,
                number(model.drifting) });
    }
    w.end();
}

void deviceTable(Writer &w, const Input &input)
{
    w.heading(tr("Devices"));
    // With a single search the interface would be the same in each row, so its column is added
    // only for two or more. The title here and the cell below hang on this same flag and have to
    // stay in step.
    const bool interfaces = input.searches.size() > 1;
    QStringList titles { QStringLiteral("#"),
                         QString::fromLatin1(DeviceColumns::at(DeviceColumns::Type).title),
                         QString::fromLatin1(DeviceColumns::at(DeviceColumns::Name).title),
                         QString::fromLatin1(DeviceColumns::at(DeviceColumns::Mac).title),
                         QString::fromLatin1(DeviceColumns::at(DeviceColumns::Ip).title),
                         QString::fromLatin1(DeviceColumns::at(DeviceColumns::Firmware).title),
                         DeviceOutput::locationColumnTitle(),
                         DeviceOutput::noteColumnTitle() };
    if (interfaces)
        titles << DeviceOutput::interfaceColumnTitle();
    w.head(titles);
    w.bounded();
    // The number, model, MAC, address, firmware and interface: short, kept whole.
    const QVector<bool> keep { true, true, false, true, true, true, false, false, true };
    int n = 0;
    for (const FoundDevice &found : input.devices) {
        // Counted before the bound is asked, so a number is the device's place in input.devices.
        // The table of devices that need attention numbers by the same place, and a reader can go
        // from one to the other.
        ++n;
        if (w.skipped())
            continue;
        const DEVICEINFO &d = found.device;
        QStringList cells { number(n),
                            esc(d.typeName),
                            esc(d.alias),
                            esc(d.devmac),
                            ipCell(d),
                            esc(d.version),
                            esc(found.location, 2 * SiteFile::maxPlaceLength),
                            esc(found.note, SiteFile::maxPlaceLength) };
        if (interfaces)
            cells << esc(found.interfaceAddress);
        w.row(cells, keep);
    }
    w.end();
}

// Lists the devices with at least one cause: their warnings, their conflicts, and a firmware that
// differs from the one expected of the model. Two kinds of fix are offered, a new address for a
// device outside the subnet and a firmware update.
void attention(Writer &w, const Input &input, const FirmwareSummary &summary)
{
    w.heading(tr("Devices that need attention"));
    // Holds pointers into input.searches, which stays unchanged for the whole call. Should two
    // searches have the same address, the later one is found.
    QHash<QString, const Search *> byAddress;
    for (const Search &search : input.searches)
        byAddress.insert(search.interfaceAddress, &search);
    QSet<QString> reported;
    for (const FoundDevice &found : input.devices)
        reported.insert(found.device.devaddr);
    // Lets SubnetFix::suggest() ask whether a listed device already reports an address.
    const auto inUse = [&](const QString &address) { return reported.contains(address); };
    QHash<QString, QString> expected;
    for (const FirmwareSummary::Model &model : summary.models())
        expected.insert(model.model, model.expected);

    int told = 0;
    // Goes by index because summary.warning() takes the device's place in the list the summary was
    // made from, which is input.devices in html().
    for (int i = 0; i < input.devices.size(); ++i) {
        const FoundDevice &found = input.devices.at(i);
        QStringList causes = found.warnings + found.conflicts;
        const QString drift = summary.warning(i);
        if (!drift.isEmpty())
            causes << drift;
        if (causes.isEmpty())
            continue;
        // The last line allowed goes to the remark, which counts the cause it displaces. With 10
        // causes and a limit of 8, the first 7 stay and "and 3 more" follows, 8 lines in all.
        if (causes.size() > maxCauses)
            causes = causes.mid(0, maxCauses - 1) << DiscoveryTranslation::counted(
                         "HandoverReport", QT_TRANSLATE_N_NOOP("HandoverReport", "and %n more"),
                         quint64(causes.size() - maxCauses + 1));
        // The head is written at the first device with a cause, so a list without any gets a
        // sentence instead of an empty table. Rows left out at the bound count as told too, so
        // end() still closes the table and tells their number.
        if (told++ == 0) {
            w.head({ QStringLiteral("#"), tr("Device"), tr("Cause"), tr("Fix") });
            w.bounded();
        }
        if (w.skipped())
            continue;
        QStringList fixes;
        // Null when the device's interface address is not among the searches; no address is then
        // suggested, as there is no netmask to judge by.
        const Search *search = byAddress.value(found.interfaceAddress);
        // The subnet is tested again here rather than read from the warnings, which are plain text
        // and may have been cut above.
        if (search
            && !DeviceWarnings::outsideSubnet(found.device, found.interfaceAddress, search->netmask)
                    .isEmpty()) {
            const SubnetFix::Suggestion suggestion = SubnetFix::suggest(found.device, inUse);
            const QString command = SubnetFix::command(
                SubnetFix::thisSystem(), suggestion, search->interfaceName, search->interfaceIndex);
            if (suggestion.isValid())
                fixes << esc(SubnetFix::hint(found.interfaceAddress, suggestion, command),
                             4 * maxFieldLength);
        }
        // Looks at drift itself, not at causes: the drift is added last and may have fallen to the
        // limit, yet its fix is still told. The sentence is escaped before arg() puts in the
        // version, which esc() has escaped already; the other way round it would be escaped twice.
        if (!drift.isEmpty())
            fixes << tr("update its firmware to %1")
                         .toHtmlEscaped()
                         .arg(esc(expected.value(FirmwareSummary::modelOf(found.device))));
        QStringList causeCells;
        for (const QString &cause : std::as_const(causes))
            causeCells << esc(cause, 4 * maxFieldLength);
        // A device whose causes have neither kind of fix gets a dash, so the cell does not look
        // forgotten.
        w.row({ number(i + 1), deviceName(found.device), causeCells.join(QStringLiteral("<br/>")),
                fixes.isEmpty() ? own(QStringLiteral("\u2014"))
                                : fixes.join(QStringLiteral("<br/>")) },
              { true });
    }
    if (told > 0)
        w.end();
    else
        w.para(own(tr("None: no device draws a warning.")));
}

// Tells the counts over the whole comparison, then a table of the entries that are not the same.
// When none differ, the sentence with the counts stands alone.
void comparison(Writer &w, const Input &input)
{
    w.heading(tr("Compared with the expected devices"));
    const DeviceComparison::Counts counts = DeviceComparison::countsOf(input.comparison);
    w.para(own(tr("%1 expected; %2 missing, %3 new, %4 changed, %5 the same.")
                   .arg(number(input.site.expected.size()), number(counts.missing),
                        number(counts.added), number(counts.changed), number(counts.same))));
    bool any = false;
    for (const DeviceComparison::Entry &entry : input.comparison) {
        if (entry.status == DeviceChange::Same)
            continue;
        if (!any) {
            w.head({ tr("Status"), tr("Device"), tr("Before"), tr("Now") });
            w.bounded();
        }
        // Set before the bound is asked, so a table whose rows were all left out is still closed
        // by end().
        any = true;
        if (w.skipped())
            continue;
        QStringList before;
        QStringList now;
        // Before and Now are filled side by side, one line per changed column, so the lines of
        // both cells match. The old value comes from the change, the new one from the device as it
        // is now.
        for (const DeviceComparison::Change &change : entry.changes) {
            const QString title = QString::fromLatin1(DeviceColumns::at(change.column).title);
            before << own(title) + QStringLiteral(": ") + esc(change.before);
            now << own(title) + QStringLiteral(": ")
                    + esc(DeviceColumns::text(entry.device.device, change.column));
        }
        w.row({ own(DeviceChange::name(entry.status)), deviceName(entry.device.device),
                before.join(QStringLiteral("<br/>")), now.join(QStringLiteral("<br/>")) });
    }
    if (any)
        w.end();
}

void figures(Writer &w, const Input &input)
{
    w.heading(tr("The searches' figures"));
    w.head({ tr("Interface"), tr("Requests sent"), tr("Datagrams received"), tr("Replies refused"),
             tr("Repeated"), tr("Not listed (list full)"), tr("Lost before reading") });
    // Where the system does not count its drops the cell says so, as a 0 would claim that nothing
    // was lost.
    for (const Search &search : input.searches)
        w.row({ esc(search.interfaceAddress), number(search.requests),
                number(qlonglong(search.datagrams)), number(qlonglong(search.refused)),
                number(qlonglong(search.duplicates)), number(qlonglong(search.unlisted)),
                search.systemDropsCounted ? number(qlonglong(search.systemDrops))
                                          : own(tr("not counted here")) });
    w.end();
}

} // namespace

// Copies the figures into plain values, so the report does not hang on the search once this
// returns. Refused, duplicates and unlisted are those of the search's list, which may be shared
// with other searches.
Search Search::of(const DiscoverySearch &search)
{
    Search facts;
    facts.interfaceAddress = search.entry().address;
    facts.interfaceName = search.entry().interfaceName;
    facts.netmask = search.entry().netmask;
    // The index is looked up on Windows only; elsewhere it stays -1.
    if (SubnetFix::thisSystem() == SubnetFix::System::Windows)
        facts.interfaceIndex = InterfaceSelection::systemIndexOf(search.entry().address);
    facts.requests = search.requestsSent();
    facts.datagrams = search.tally().datagrams();
    facts.refused = search.list().counters().refused;
    facts.duplicates = search.list().counters().duplicates;
    facts.unlisted = search.list().counters().unlisted;
    const ReceiverCounters counters = search.cycleCounters();
    facts.systemDrops = counters.kernelDrops;
    facts.systemDropsCounted = counters.dropsCounted;
    return facts;
}

QString title() { return tr("Handover report"); }

QByteArray html(const Input &input)
{
    // Made once and shared by three sections, so the model tables and the drift told for single
    // devices agree.
    const FirmwareSummary summary = FirmwareSummary::of(input.devices, input.site.targets);
    Writer w(input.maxCharacters);
    // Room for about 700 characters a device, to spare repeated growing: 100 devices reserve
    // 72,048. The cap keeps a huge list from reserving more than the bound and 4096 characters;
    // the text may still outgrow it.
    w.out.reserve(
        qMin(2048 + qsizetype(input.devices.size()) * 700, qsizetype(input.maxCharacters) + 4096));
    // The heading is HTML already and goes into both the title element and the h1 as it is. A site
    // without a name gets the plain title.
    const QString heading = input.hasSite && !input.site.details.name.isEmpty()
        ? own(tr("Handover report: %1")).arg(esc(input.site.details.name, SiteFile::maxDetailLength))
        : own(title());
    w.out += QStringLiteral("<!DOCTYPE html>\n<html xmlns=\"http://www.w3.org/1999/xhtml\">"
                            "<head><meta charset=\"utf-8\"/><title>")
        + heading + QStringLiteral("</title>\n<style>") + pageStyle()
        + QStringLiteral("</style></head>\n<body>\n<h1>") + heading + QStringLiteral("</h1>\n");
    details(w, input);
    visit(w, input);
    perModel(w, summary);
    firmware(w, summary);
    deviceTable(w, input);
    attention(w, input, summary);
    if (input.hasSite)
        comparison(w, input);
    figures(w, input);
    w.out += QStringLiteral("</body></html>\n");
    return w.out.toUtf8();
}

bool write(const QString &path, const Input &input, FileError *error)
{
    // The HTML file; ReportWriter prints the same html() to PDF.
    return FileWriter::write(path, html(input), FileWriter::Options(), error);
}

} // namespace HandoverReport
