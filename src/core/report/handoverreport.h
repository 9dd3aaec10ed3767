// SPDX-License-Identifier: MIT
#ifndef HANDOVERREPORT_H
#define HANDOVERREPORT_H

#include "core/io/filewriter.h"
#include "core/list/founddevice.h"
#include "core/site/sitefile.h"
#include "core/survey/devicecomparison.h"

#include <QByteArray>
#include <QDateTime>
#include <QHostAddress>
#include <QList>
#include <QString>

class DiscoverySearch;

// The record an integrator hands over at the end of a visit, as one HTML
// file that needs nothing else: no style sheet, script, font or picture
// from outside. It prints from a browser on A4 and Letter with the device
// table's header on every page, and stays within what Qt's rich text
// renders, so that the window can print the same text to PDF.
//
// Every text from outside (the site's details, the devices' fields, the
// notes, file and interface names) is cut to a bound and goes through
// OutsideText::html(): none can add markup, a link or a script. A device's
// page is linked only as DeviceLink::webPageUrl() builds it from a parsed
// address.
namespace HandoverReport {

// The longest text of a device's field shown, in characters; a site's
// own texts have the bounds of its file (SiteFile).
constexpr int maxFieldLength = 80;
// The most causes told for one device.
constexpr int maxCauses = 8;
// The most characters of HTML the report grows to before it leaves out the
// rest of a table's rows, telling how many: a list of the most devices, each
// at its worst, would otherwise make a report of gigabytes, and several
// times that in memory while it is made. A real site's stays far below.
constexpr int maxCharacters = 32 * 1000 * 1000;

// The page's margins in millimetres, above and below and at the sides: the
// report's page style and the PDF the window prints of it both read these.
constexpr int pageMarginVertical = 14;
constexpr int pageMarginHorizontal = 12;

// What one search on one local address did.
struct Search
{
    QString interfaceAddress;
    QString interfaceName;
    QHostAddress netmask;
    // The system's index of the interface, for a command on Windows; -1: none.
    int interfaceIndex = -1;
    int requests = 0;
    quint64 datagrams = 0;
    quint64 refused = 0;
    quint64 duplicates = 0;
    // New devices not listed because the list was full.
    quint64 unlisted = 0;
    // Dropped by the system before they were read, where it counts them.
    quint64 systemDrops = 0;
    bool systemDropsCounted = false;

    // What search did in its last cycle, read when it ended.
    static Search of(const DiscoverySearch &search);
};

struct Input
{
    // The site, when one was open; else only its devices are told.
    bool hasSite = false;
    SiteFile::Site site;
    QString siteFileName;
    QDateTime madeAt;
    QString hostName;
    QString toolVersion;
    QList<Search> searches;
    // As shown, in that order, with their warnings, conflicts, locations
    // and notes.
    QList<FoundDevice> devices;
    // The comparison with the site's expected devices, when there is a site.
    QList<DeviceComparison::Entry> comparison;
    // Where the report stops adding rows.
    int maxCharacters = HandoverReport::maxCharacters;
};

// "Handover report", translated: the report's title without a site's name.
QString title();

// The report as UTF-8 HTML that is also well-formed XML.
QByteArray html(const Input &input);

// Writes html() to path as the HTML file through FileWriter::write(), so that either the
// whole report is written or an old file there stays as it was; false with
// the path and the system's reason.
bool write(const QString &path, const Input &input, FileError *error);

} // namespace HandoverReport

#endif // HANDOVERREPORT_H
