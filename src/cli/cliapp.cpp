// SPDX-License-Identifier: MIT
#include "cliapp.h"
#include "closedoutput.h"

#include "core/discoveryversion.h"
#include "core/format/listformats.h"
#include "core/list/firmwaresummary.h"
#include "core/report/handoverreport.h"
#include "core/survey/comparisonoutput.h"
#include "core/io/filewriter.h"
#include "core/output/deviceexport.h"
#include "core/output/deviceoutput.h"
#include "core/list/devicewarnings.h"
#include "core/output/subnetfix.h"
#include "core/output/outsidetext.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QHash>
#include <QSysInfo>

#include <algorithm>
#include <cerrno>
#include <cstdio>

namespace {

// Every message through OutsideText::shown(): what it quotes from outside
// is shown, never obeyed, even where the message forgot to escape it.
void printErr(const QString &line)
{
    int error = 0;
    ClosedOutput::writeAll(2,
                           (QCoreApplication::applicationName() + QStringLiteral(": ")
                            + OutsideText::shown(line) + QLatin1Char('\n'))
                               .toUtf8(),
                           InterruptWatcher::wakeFd(), &error);
}

void printOutputError(int error)
{
    printErr(QCoreApplication::translate("CliApp", "cannot write standard output: %1")
                 .arg(qt_error_string(error)));
}

// False, with the system's reason told, when not all of bytes reached
// standard output (a full disk, a closed pipe, a stalled one interrupted).
bool printOut(const QByteArray &bytes)
{
    int error = 0;
    if (ClosedOutput::writeAll(1, bytes, InterruptWatcher::wakeFd(), &error))
        return true;
    printOutputError(error);
    return false;
}

} // namespace

CliApp::CliApp(const CliOptions &options, QObject *parent)
    : QObject(parent)
    , m_options(options)
{
    // A single search follows its devices too, for the metrics file.
    m_watch.start(options.watchMs, options.goneAfter);
    connect(&m_watch, &DeviceWatch::searchDue, this, &CliApp::periodDue);
    connect(&m_interrupts, &InterruptWatcher::interrupted, this, &CliApp::interrupted);
}

CliApp::~CliApp() = default;

bool CliApp::chooseEntries(QList<InterfaceSelection::Entry> *entries)
{
    const QList<InterfaceSelection::Entry> usable = InterfaceSelection::usableEntries();
    if (usable.isEmpty()) {
        printErr(tr("no usable network interface: no IPv4 address of this computer "
                    "is up and able to multicast"));
        return false;
    }
    if (m_options.allInterfaces) {
        *entries = usable;
        return true;
    }
    if (m_options.chosenInterface.isEmpty()) {
        *entries = { usable.constFirst() };
        return true;
    }
    for (const auto &entry : usable) {
        if (entry.address == m_options.chosenInterface
            || entry.interfaceName == m_options.chosenInterface) {
            *entries = { entry };
            return true;
        }
    }
    printErr(tr("\"%1\" is no usable address or interface here (see "
                "--list-interfaces)")
                 .arg(OutsideText::escaped(m_options.chosenInterface)));
    return false;
}

bool CliApp::start(int *status)
{
    *status = CliExit::Error;
    if (m_options.listInterfaces) {
        QByteArray out;
        // Interface names are the system's text: shown, never obeyed.
        for (const auto &entry : InterfaceSelection::usableEntries())
            out += QStringLiteral("%1\t%2\t%3\t%4\n")
                       .arg(entry.address, OutsideText::escaped(entry.interfaceName), entry.hostId,
                            entry.netmask.toString())
                       .toUtf8();
        if (printOut(out))
            *status = 0;
        return false;
    }
    // A list that cannot be compared with is told before any request leaves.
    QString readError;
    if (!m_options.compareFile.isEmpty()
        && !SavedList::read(m_options.compareFile, &m_saved, &readError)) {
        printErr(readError);
        return false;
    }
    if (!m_options.siteFile.isEmpty()) {
        if (!SiteFile::read(m_options.siteFile, &m_site, &readError)) {
            printErr(readError);
            return false;
        }
        m_hasSite = true;
        m_saved.devices = m_site.expected;
    }
    // A file the search's end would write, and cannot, is told before any
    // request leaves: its folder must be there and writable, and a device,
    // pipe or folder there is never replaced (/dev/null).
    const auto writable = [](const QString &path, const QString &message) {
        if (path.isEmpty())
            return true;
        const QFileInfo folder(QFileInfo(path).absolutePath());
        FileError error { path, QString() };
        if (!folder.isDir() || !folder.isWritable())
            error.reason = folder.isDir() ? tr("its folder is not writable")
                                          : tr("its folder does not exist");
        if (error.reason.isEmpty() && FileWriter::isReplaceable(path, &error))
            return true;
        printErr(error.message(message));
        return false;
    };
    if (!writable(m_options.metricsFile, tr("cannot write the metrics file %1: %2"))
        || !writable(m_options.reportFile, tr("cannot write %1: %2"))
        || !writable(m_options.saveSiteFile, tr("cannot write %1: %2")))
        return false;
    if (!m_options.metricsFile.isEmpty()) {
        m_metrics = std::make_unique<MetricsFile>(m_options.metricsFile);
        m_metrics->setFirmwareTargets(m_site.targets);
    }
    QList<InterfaceSelection::Entry> entries;
    if (!chooseEntries(&entries))
        return false;
    QString interruptError;
    if (!m_interrupts.start(&interruptError)) {
        printErr(interruptError);
        return false;
    }
    m_group = std::make_unique<SearchGroup>(entries);
    if (!openSearches())
        return false;
    connect(m_group.get(), &SearchGroup::cycleEnded, this, &CliApp::cycleEnded);
    startCycle();
    return true;
}

bool CliApp::openSearches()
{
    QString error;
    // One address asked for: searched, or not at all.
    if (!m_options.allInterfaces) {
        if (m_group->open(&error))
            return true;
        printErr(error);
        return false;
    }
    // Every address that opens is searched: one whose port another program
    // holds does not keep the others from being searched.
    QStringList failures;
    for (int i = 0; i < m_group->size(); ++i) {
        if (!m_group->at(i).open(&error)) {
            failures << error;
            m_unsearched.push_back(i);
        }
    }
    if (int(m_unsearched.size()) == m_group->size()) {
        for (const QString &failure : std::as_const(failures))
            printErr(failure);
        return false;
    }
    for (const QString &failure : std::as_const(failures))
        printErr(tr("warning: not searched: %1").arg(failure));
    if (!failures.isEmpty())
        printErr(tr("searching only on the addresses that opened, %1 of %2")
                     .arg(m_group->size() - int(m_unsearched.size()))
                     .arg(m_group->size()));
    return true;
}

bool CliApp::isSearched(int index) const
{
    return !std::binary_search(m_unsearched.cbegin(), m_unsearched.cend(), index);
}

void CliApp::periodDue()
{
    // A watch may have nothing to print for hours: a reader that went away
    // (| head -n 1) is noticed here, once a period, not at the next event.
    int outputError = 0;
    if (ClosedOutput::standardOutputClosed(&outputError)) {
        printOutputError(outputError);
        m_stopping = true;
        finish(CliExit::Error);
        return;
    }
    startCycle();
}

void CliApp::startCycle()
{
    // A search as long as the period may not have ended yet when the next
    // is due: it ends first, so its events come before the next search starts.
    m_group->startCycle(m_options.durationMs);
    m_watch.searchStarted();
}

QList<FoundDevice> CliApp::collect(QStringList *conflicts)
{
    QList<FoundDevice> all;
    conflicts->clear();
    // Card by card: the addresses of one share its list.
    for (int i = 0; i < m_group->size(); ++i) {
        if (!m_group->leadsCard(i))
            continue;
        const QList<FoundDevice> found = m_group->foundOnCard(i);
        *conflicts += DeviceOutput::warningLines(found, DeviceWarnings::sharedByCause(found));
        all += found;
    }
    return m_hasSite ? m_site.placed(all) : all;
}

QStringList CliApp::ownWarnings(const QList<FoundDevice> &devices) const
{
    QStringList lines;
    // With several searches, the devices of each card, sorted out once.
    QHash<int, QList<FoundDevice>> byCard;
    if (m_group->size() > 1) {
        QHash<QString, int> cardOfAddress;
        for (int i = 0; i < m_group->size(); ++i)
            cardOfAddress.insert(m_group->at(i).entry().address, m_group->cardOf(i));
        for (const FoundDevice &found : devices)
            byCard[cardOfAddress.value(found.interfaceAddress, -1)] << found;
    }
    for (int i = 0; i < m_group->size(); ++i) {
        // Told once for each card, not again for each of its addresses.
        if (!m_group->leadsCard(i))
            continue;
        const DiscoverySearch *search = &m_group->at(i);
        // With one search every device is its own; no copy of the list.
        const QList<FoundDevice> here = byCard.value(i);
        const QList<FoundDevice> &mine = m_group->size() > 1 ? here : devices;
        // Each device under the netmask of the address that names it.
        const DeviceWarnings::NetmaskOf netmasks = m_group->netmasksOfCard(i);
        lines += DeviceOutput::warningLines(mine, DeviceWarnings::ownByCause(mine, netmasks));
        // How to reach the devices outside the subnet; told, never run.
        const SubnetFix::System system = SubnetFix::thisSystem();
        lines += SubnetFix::hints(mine, netmasks, search->entry().interfaceName,
                                  system == SubnetFix::System::Windows
                                      ? InterfaceSelection::systemIndexOf(search->entry().address)
                                      : -1);
    }
    return lines;
}

void CliApp::reportNotices()
{
    for (int i = 0; i < m_group->size(); ++i) {
        const DiscoverySearch &search = m_group->at(i);
        // Each receiver loses on its own; a card's addresses share one list,
        // its first's, which is told there even when that address was not
        // searched itself.
        const QString lost = isSearched(i) ? search.lostNotice() : QString();
        const QString listFull = m_group->leadsCard(i) ? search.listFullNotice() : QString();
        for (const QString &notice : { lost, listFull }) {
            if (!notice.isEmpty())
                printErr(tr("warning: on %1: %2").arg(search.entry().address, notice));
        }
    }
}

void CliApp::cycleEnded()
{
    if (m_options.watchMs == 0) {
        finishSearch();
        return;
    }
    const bool json = m_options.format == DeviceOutput::Format::Jsonl;
    QStringList conflicts;
    const QList<FoundDevice> found = collect(&conflicts);
    QByteArray out;
    const QList<DeviceTracker::Event> events = m_watch.searchEnded(found);
    writeMetrics(events);
    // Warnings with what is new about a device, not again every cycle.
    QList<FoundDevice> seen;
    for (const DeviceTracker::Event &event : events) {
        out += DeviceOutput::eventLine(event, json);
        if (event.change != DeviceChange::Gone)
            seen << event.device;
    }
    for (const QString &line : ownWarnings(seen))
        printErr(line);
    if (!printOut(out)) {
        finish(CliExit::Error);
        return;
    }
    // A conflict is told when it appears, not again every search it lasts.
    std::sort(conflicts.begin(), conflicts.end());
    conflicts.erase(std::unique(conflicts.begin(), conflicts.end()), conflicts.end());
    for (const QString &conflict : std::as_const(conflicts)) {
        if (!std::binary_search(m_lastConflicts.cbegin(), m_lastConflicts.cend(), conflict))
            printErr(conflict);
    }
    m_lastConflicts = conflicts;
    if (m_watch.tracker().untracked() > 0)
        printErr(tr("warning: the watch follows at most %1 devices; %n more were "
                    "not followed in this search",
                    nullptr, m_watch.tracker().untracked())
                     .arg(m_watch.tracker().limit()));
    reportNotices();
}

void CliApp::finishSearch()
{
    QStringList conflicts;
    const QList<FoundDevice> found = collect(&conflicts);
    if (m_metrics)
        writeMetrics(m_watch.searchEnded(found));
    for (const QString &line : ownWarnings(found))
        printErr(line);
    for (const QString &conflict : std::as_const(conflicts))
        printErr(conflict);
    for (const QString &line : firmwareWarnings(found))
        printErr(line);
    reportNotices();
    if (!saveSite(found) || !writeReport(found)) {
        finish(CliExit::Error);
        return;
    }
    if (!m_options.compareFile.isEmpty() || m_hasSite) {
        finish(printComparison(found));
        return;
    }
    const QByteArray reports = found.isEmpty() ? explainEmptySearches() : QByteArray();
    if (!writeOut(ListFormats::render(m_options.format, found, m_options.allInterfaces)
                  + reports)) {
        finish(CliExit::Error);
        return;
    }
    if (found.isEmpty())
        printErr(tr("no devices found"));
    finish(found.isEmpty() ? CliExit::NoneFound : CliExit::Found);
}

int CliApp::printComparison(const QList<FoundDevice> &found)
{
    // Interfaces are compared only where both the search and the list know them.
    const bool byInterface = m_options.allInterfaces && m_saved.hasInterfaces;
    QList<DeviceComparison::Entry> entries = DeviceComparison::compareAll(m_saved.devices, found,
                                                                          byInterface);
    const DeviceComparison::Counts counts = DeviceComparison::countsOf(entries);
    // A missing device keeps its place too: that is where to look for it.
    if (m_hasSite) {
        for (DeviceComparison::Entry &entry : entries) {
            const SiteFile::Place place = m_site.placeOf(entry.device.device);
            entry.device.location = place.location();
            entry.device.note = place.note;
        }
    }
    if (m_options.changesOnly) {
        entries.erase(std::remove_if(entries.begin(), entries.end(),
                                     [](const DeviceComparison::Entry &entry) {
                                         return entry.status == DeviceChange::Same;
                                     }),
                      entries.end());
    }
    const QByteArray reports = found.isEmpty() ? explainEmptySearches() : QByteArray();
    if (!writeOut(
            ComparisonOutput::render(m_options.format, entries, m_options.allInterfaces, m_hasSite)
            + reports))
        return CliExit::Error;
    const QString listFile = m_hasSite ? m_options.siteFile : m_options.compareFile;
    printErr(DeviceComparison::summary(counts, QFileInfo(listFile).fileName()));
    // Nothing found says more about the network than about the site.
    if (found.isEmpty()) {
        printErr(tr("no devices found"));
        return CliExit::NoneFound;
    }
    return counts.differs() ? CliExit::Differs : CliExit::Found;
}

QStringList CliApp::firmwareWarnings(const QList<FoundDevice> &found) const
{
    const FirmwareSummary summary = FirmwareSummary::of(found, m_site.targets);
    if (summary.drifting() == 0)
        return {};
    QStringList lines = DeviceOutput::warningLines(found, summary.groups(found));
    for (const QString &line : summary.summaryLines())
        lines << OutsideText::escaped(line);
    return lines;
}

bool CliApp::saveSite(const QList<FoundDevice> &found)
{
    if (m_options.saveSiteFile.isEmpty())
        return true;
    // An empty search says more about the network than about the site.
    if (found.isEmpty()) {
        printErr(tr("no devices found: the site %1 is not saved")
                     .arg(OutsideText::path(m_options.saveSiteFile)));
        return false;
    }
    FileError error;
    if (!SiteFile::write(m_options.saveSiteFile, SiteFile::withExpected(m_site, found), &error)) {
        printErr(error.message(tr("cannot write %1: %2")));
        return false;
    }
    return true;
}

bool CliApp::writeReport(const QList<FoundDevice> &found)
{
    if (m_options.reportFile.isEmpty())
        return true;
    HandoverReport::Input input;
    input.hasSite = m_hasSite;
    input.site = m_site;
    input.siteFileName = m_hasSite ? QFileInfo(m_options.siteFile).fileName() : QString();
    input.madeAt = QDateTime::currentDateTime();
    input.hostName = QSysInfo::machineHostName();
    input.toolVersion = QStringLiteral(DISCOVERY_VERSION);
    for (int i = 0; i < m_group->size(); ++i) {
        // An address that did not open was not searched; it is told on
        // standard error, not among the searches.
        if (!isSearched(i))
            continue;
        HandoverReport::Search search = HandoverReport::Search::of(m_group->at(i));
        // A card's addresses share its list: what it left out counts once.
        if (!m_group->leadsCard(i))
            search.refused = search.duplicates = search.unlisted = 0;
        input.searches << search;
    }
    input.devices = found;
    if (m_hasSite)
        input.comparison = DeviceComparison::compareAll(m_saved.devices, found, false);
    FileError error;
    if (!HandoverReport::write(m_options.reportFile, input, &error)) {
        printErr(error.message(tr("cannot write %1: %2")));
        return false;
    }
    return true;
}

QByteArray CliApp::explainEmptySearches()
{
    QByteArray lines;
    for (int i = 0; i < m_group->size(); ++i) {
        if (!m_group->leadsCard(i) || !m_group->cardListedNothing(i))
            continue;
        // Once for each card, from the first of its addresses that was
        // searched; a card with none has been told already.
        int searched = -1;
        for (int j = i; j < m_group->size() && searched < 0; ++j) {
            if (m_group->cardOf(j) == i && isSearched(j))
                searched = j;
        }
        if (searched < 0)
            continue;
        const EmptySearch::Facts facts = m_group->emptySearchFacts(searched);
        printErr(EmptySearch::explanation(facts));
        if (m_options.format == DeviceOutput::Format::Jsonl)
            lines += OutsideText::jsonLine(EmptySearch::report(facts));
    }
    return lines;
}

bool CliApp::writeOut(const QByteArray &bytes)
{
    if (m_options.outputFile.isEmpty())
        return printOut(bytes);
    FileWriter::Options options;
    // The export keeps the platform's line ends, as the window's Save.
    options.textLineEnds = m_options.format == DeviceOutput::Format::Export;
    // -o /dev/stdout, a pipe or a terminal is written to as it is.
    options.streams = true;
    options.inPlace = true;
    FileError error;
    if (!FileWriter::write(m_options.outputFile, bytes, options, &error)) {
        printErr(error.message(tr("cannot write %1: %2")));
        return false;
    }
    return true;
}

void CliApp::interrupted()
{
    if (m_stopping)
        return;
    m_stopping = true;
    m_watch.stop();
    if (m_options.watchMs == 0) {
        // A single search ends now and prints what it has.
        m_group->endCycle();
        return;
    }
    printErr(tr("watch ended after %1: %2; %3 new, %4 changed, %5 gone")
                 .arg(tr("%n searches", nullptr, m_watch.searches()),
                      tr("%n devices present", nullptr, m_watch.tracker().size()))
                 .arg(m_watch.counts().arrived())
                 .arg(m_watch.counts().of(DeviceChange::Changed))
                 .arg(m_watch.counts().of(DeviceChange::Gone)));
    if (!m_unsearched.empty())
        printErr(tr("the watch searched only on the addresses that opened, %1 of %2")
                     .arg(m_group->size() - int(m_unsearched.size()))
                     .arg(m_group->size()));
    if (m_metricsFailures > 0)
        printErr(tr("%1 of %2 writes of the metrics file %3 failed")
                     .arg(m_metricsFailures)
                     .arg(m_watch.searches())
                     .arg(OutsideText::path(m_options.metricsFile)));
    finish(m_watch.counts().arrived() > 0 ? CliExit::Found : CliExit::NoneFound);
}

void CliApp::writeMetrics(const QList<DeviceTracker::Event> &events)
{
    if (!m_metrics)
        return;
    QList<MetricsFile::Search> searches;
    for (int i = 0; i < m_group->size(); ++i) {
        searches << MetricsFile::Search::of(m_group->at(i));
        // A card's addresses share its list: what it left out counts once.
        if (!m_group->leadsCard(i))
            searches.last().list = IntakeCounters();
    }
    m_metrics->cycleEnded(searches, events, QDateTime::currentMSecsSinceEpoch());
    FileError error { m_options.metricsFile, QString() };
    if (m_metrics->write(m_watch.tracker(), &error.reason)) {
        if (!m_metricsError.isEmpty())
            printErr(tr("the metrics file %1 is written again, after %n failed writes", nullptr,
                        m_metricsFailures)
                         .arg(OutsideText::path(m_options.metricsFile)));
        m_metricsError.clear();
        return;
    }
    ++m_metricsFailures;
    if (error.reason != m_metricsError)
        printErr(error.message(tr("cannot write the metrics file %1: %2")));
    m_metricsError = error.reason;
}

void CliApp::finish(int status)
{
    // The list or the events were told, but the metrics were not all written.
    if (m_metricsFailures > 0)
        status = CliExit::Error;
    // What was told is of fewer addresses than asked for.
    else if (!m_unsearched.empty() && status != CliExit::Error)
        status = CliExit::PartlySearched;
    m_watch.stop();
    QCoreApplication::exit(status);
}
