// SPDX-License-Identifier: MIT
#include "clioptions.h"

#include "core/list/devicetracker.h"
#include "core/search/discoverysearch.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <cmath>

namespace {

// QT_TRANSLATE_NOOP only marks the text for extraction and leaves the literal untranslated. The
// lookup happens at run time in parseCliOptions(), whose translate() call must use this same
// "CliOptions" context to find the translation.
const char description[] = QT_TRANSLATE_NOOP(
    "CliOptions",
    "Finds the discovery devices (transmitters, receivers, wall-plate transmitters)\n"
    "on the network of one local address, as the window's Search does, and prints\n"
    "them. Exit status: 0 devices found, 1 none found, 2 error; with --compare,\n"
    "0 all the same, 3 something differs; with --all-interfaces, 4 an address\n"
    "could not be opened and the others were searched.");

// Seconds as whole milliseconds; false unless a number in [low, high].
bool seconds(const QString &text, double low, double high, int *ms)
{
    bool ok = false;
    const double value = text.toDouble(&ok);
    // The finiteness test is needed besides the bounds: NaN compares false with both low and high
    // and would pass them. Both bounds themselves are accepted.
    if (!ok || !std::isfinite(value) || value < low || value > high)
        return false;
    *ms = int(std::lround(value * 1000));
    // *ms is written only on this path, so a refused text leaves the caller's value as it was.
    // Rounding goes to the nearest millisecond: "1.2346" gives 1235, where a plain cast would give
    // 1234. The largest bound passed in this file, 86400 s, is 86400000 ms and fits an int.
    return true;
}

} // namespace

// Compares each field that parseCliOptions() fills. A field added to CliOptions has to be added
// here as well, or two differing sets of options compare equal. File names compare as text, so
// "a.csv" and "./a.csv" differ.
bool CliOptions::operator==(const CliOptions &o) const
{
    return listInterfaces == o.listInterfaces && chosenInterface == o.chosenInterface
        && allInterfaces == o.allInterfaces && durationMs == o.durationMs && watchMs == o.watchMs
        && goneAfter == o.goneAfter && format == o.format && outputFile == o.outputFile
        && compareFile == o.compareFile && siteFile == o.siteFile && saveSiteFile == o.saveSiteFile
        && reportFile == o.reportFile && changesOnly == o.changesOnly
        && metricsFile == o.metricsFile;
}

// Turns the arguments, program name first, into *options. The checks run in order and the first
// that fails decides *message. *options is written only for Run, and *message only for the other
// outcomes, so the caller must look at the outcome before using either. Nothing is printed and the
// process is not ended here.
ParseOutcome parseCliOptions(const QStringList &arguments, CliOptions *options, QString *message)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QCoreApplication::translate("CliOptions", description));
    // The help and version options are kept because parse(), unlike process(), does not act on
    // them; they are tested by hand below.
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version = parser.addVersionOption();
    // An option without a value name is a plain flag: a word after it is not its value but a
    // positional argument, which is refused below.
    const QCommandLineOption list(
        QStringLiteral("list-interfaces"),
        QCoreApplication::translate("CliOptions",
                                    "List the usable addresses (address, interface, "
                                    "host id, netmask), one a line, and exit."));
    const QCommandLineOption interfaceOption(
        { QStringLiteral("i"), QStringLiteral("interface") },
        QCoreApplication::translate(
            "CliOptions",
            "Search on this local address, or on the first usable address of the "
            "interface of this name (default: the first usable address)."),
        QStringLiteral("ADDRESS|NAME"));
    const QCommandLineOption all(
        QStringLiteral("all-interfaces"),
        QCoreApplication::translate("CliOptions",
                                    "Search on every usable address at once; each "
                                    "device carries the address it was found on."));
    // The figures in this help are literal text, so a change of the default length must be
    // repeated here.
    const QCommandLineOption duration(
        QStringLiteral("duration"),
        QCoreApplication::translate(
            "CliOptions",
            "Length of a search in seconds (default 8: requests at 0, 2, 4 and 6 s). "
            "A shorter search spreads its four requests evenly."),
        QStringLiteral("SECONDS"));
    const QCommandLineOption format(
        QStringLiteral("format"),
        QCoreApplication::translate(
            "CliOptions", "table (default), jsonl, csv, or export (the window's Save file)."),
        QStringLiteral("FORMAT"));
    const QCommandLineOption output(
        { QStringLiteral("o"), QStringLiteral("output") },
        QCoreApplication::translate("CliOptions",
                                    "Write the list to FILE, replacing it only "
                                    "once complete, instead of standard output."),
        QStringLiteral("FILE"));
    const QCommandLineOption watch(
        QStringLiteral("watch"),
        QCoreApplication::translate(
            "CliOptions",
            "Search again every SECONDS and print events (new, changed, gone) as "
            "they happen, until interrupted."),
        QStringLiteral("SECONDS"));
    const QCommandLineOption goneAfter(
        QStringLiteral("gone-after"),
        QCoreApplication::translate(
            "CliOptions",
            "With --watch: a device is gone after missing N searches in a row "
            "(default 3)."),
        QStringLiteral("N"));
    const QCommandLineOption compare(
        QStringLiteral("compare"),
        QCoreApplication::translate(
            "CliOptions",
            "Compare the devices found with a list saved before (the window's Save "
            "text or CSV, or this program's output in any --format): each device is "
            "new, changed, the same or missing, matched by MAC address (and "
            "interface with --all-interfaces). Adds a status to the output."),
        QStringLiteral("FILE"));
    // Messages below put "--" before the first of an option's names. The long name must therefore
    // stay first if a short one is ever added here, or to compare, save-site or report.
    const QCommandLineOption site(
        QStringLiteral("site"),
        QCoreApplication::translate(
            "CliOptions",
            "Compare the devices found with the expected devices of a site file (or a "
            "saved list, as --compare), add each device's location and note from it to "
            "the output (Location and Note columns; \"location\" and \"note\" in JSON and "
            "the metrics) and judge firmware by the site's targets."),
        QStringLiteral("FILE"));
    const QCommandLineOption saveSite(
        QStringLiteral("save-site"),
        QCoreApplication::translate(
            "CliOptions",
            "Save the devices found as a site file's expected devices; with --site, keep "
            "that site's details, locations, notes and targets."),
        QStringLiteral("FILE"));
    const QCommandLineOption report(
        QStringLiteral("report"),
        QCoreApplication::translate(
            "CliOptions",
            "Write the search's handover report to FILE as one HTML page that prints "
            "(the site, counts, firmware, devices, those that need attention, the "
            "comparison with --site, the search's figures)."),
        QStringLiteral("FILE.html"));
    const QCommandLineOption changesOnly(
        QStringLiteral("changes-only"),
        QCoreApplication::translate(
            "CliOptions",
            "With --compare or --site: print only the devices that are new, changed or "
            "missing."));
    const QCommandLineOption metricsFile(
        QStringLiteral("metrics-file"),
        QCoreApplication::translate(
            "CliOptions",
            "After each search, write the devices listed and the search's figures to "
            "FILE in Prometheus' text format, for node_exporter's textfile collector "
            "(replaced whole, readable by all)."),
        QStringLiteral("FILE"));
    // An option missing from this list would be reported by parse() as unknown, however it is
    // declared above.
    parser.addOptions({ list, interfaceOption, all, duration, format, output, watch, goneAfter,
                        compare, site, saveSite, report, changesOnly, metricsFile });

    // Fails on an unknown option or a missing value. This comes before the help test, so --help
    // beside an unknown option is still an error.
    if (!parser.parse(arguments)) {
        *message = parser.errorText();
        return ParseOutcome::Error;
    }
    // Tested before any value is checked, so --help works even beside a bad value such as
    // --duration x. With --version also given, help wins.
    if (parser.isSet(help)) {
        *message = parser.helpText();
        return ParseOutcome::Help;
    }
    if (parser.isSet(version)) {
        *message = QCoreApplication::applicationName() + QLatin1Char(' ')
            + QCoreApplication::applicationVersion() + QLatin1Char('\n');
        return ParseOutcome::Version;
    }
    // Catches a word given to a flag as well: in "--changes-only list.csv" the file name ends up
    // here. Only the first such word is named.
    if (!parser.positionalArguments().isEmpty()) {
        *message = QCoreApplication::translate("CliOptions", "unexpected argument \"%1\"")
                       .arg(parser.positionalArguments().constFirst());
        return ParseOutcome::Error;
    }

    // Filled apart from *options, so that an error halfway leaves the caller's options whole.
    // Numbers and the format keep their CliOptions defaults unless given. For an option given
    // twice, value() returns the last.
    CliOptions result;
    result.listInterfaces = parser.isSet(list);
    result.chosenInterface = parser.value(interfaceOption);
    result.allInterfaces = parser.isSet(all);
    if (result.allInterfaces && parser.isSet(interfaceOption)) {
        *message = QCoreApplication::translate(
            "CliOptions", "--interface and --all-interfaces exclude each other");
        return ParseOutcome::Error;
    }
    // isSet() comes first so that seconds() never sees the empty value of an absent option, which
    // it would refuse.
    if (parser.isSet(duration) && !seconds(parser.value(duration), 0.1, 3600, &result.durationMs)) {
        *message = QCoreApplication::translate(
            "CliOptions", "--duration must be a number of seconds from 0.1 to 3600");
        return ParseOutcome::Error;
    }
    if (parser.isSet(format) && !DeviceOutput::parseFormat(parser.value(format), &result.format)) {
        *message = QCoreApplication::translate("CliOptions",
                                               "--format must be table, jsonl, csv or export");
        return ParseOutcome::Error;
    }
    // Read before the --watch block, which tests it.
    result.outputFile = parser.value(output);
    if (parser.isSet(watch)) {
        // Has to be converted before the duration is settled, as both the derived length and the
        // comparison below use watchMs.
        if (!seconds(parser.value(watch), 0.1, 86400, &result.watchMs)) {
            *message = QCoreApplication::translate(
                "CliOptions", "--watch must be a number of seconds from 0.1 to 86400");
            return ParseOutcome::Error;
        }
        // A watch that sets no length searches for its whole period, up to the window's cycle.
        if (!parser.isSet(duration))
            result.durationMs = qMin(result.watchMs, int(DiscoverySearch::cycleMs));
        // Only a given --duration can fail here, since the derived one is at most watchMs. With
        // --watch 5 --duration 8, 8000 is more than 5000 and is refused; equal lengths pass.
        if (result.durationMs > result.watchMs) {
            *message = QCoreApplication::translate("CliOptions",
                                                   "--duration must not be longer than --watch");
            return ParseOutcome::Error;
        }
        if (result.format != DeviceOutput::Format::Table
            && result.format != DeviceOutput::Format::Jsonl) {
            *message = QCoreApplication::translate(
                "CliOptions", "--watch prints events as text (--format table) or jsonl");
            return ParseOutcome::Error;
        }
        if (!result.outputFile.isEmpty()) {
            *message = QCoreApplication::translate(
                "CliOptions", "--watch prints to standard output; -o does not apply");
            return ParseOutcome::Error;
        }
    }
    if (parser.isSet(goneAfter)) {
        bool ok = false;
        result.goneAfter = parser.value(goneAfter).toInt(&ok);
        // The ok flag refuses what is not a whole number, such as "2.5". The range is tested
        // before the need for --watch, so --gone-after 0 alone is told as a range error.
        if (!ok || result.goneAfter < 1 || result.goneAfter > DeviceTracker::maxGoneAfter) {
            *message = QCoreApplication::translate(
                           "CliOptions", "--gone-after must be a whole number from 1 to %1")
                           .arg(DeviceTracker::maxGoneAfter);
            return ParseOutcome::Error;
        }
        if (!parser.isSet(watch)) {
            *message = QCoreApplication::translate("CliOptions", "--gone-after goes with --watch");
            return ParseOutcome::Error;
        }
    }
    result.compareFile = parser.value(compare);
    result.siteFile = parser.value(site);
    result.saveSiteFile = parser.value(saveSite);
    result.reportFile = parser.value(report);
    result.changesOnly = parser.isSet(changesOnly);
    // Pairs each option with the field its value went to, so one loop can refuse an empty name for
    // all three.
    for (const auto &named :
         { qMakePair(&site, &result.siteFile), qMakePair(&saveSite, &result.saveSiteFile),
           qMakePair(&report, &result.reportFile) }) {
        // An empty name must be stopped here: the checks below take an empty siteFile to mean that
        // --site was not given.
        if (parser.isSet(*named.first) && named.second->isEmpty()) {
            *message = QCoreApplication::translate("CliOptions", "--%1 needs a file name")
                           .arg(named.first->names().constFirst());
            return ParseOutcome::Error;
        }
    }
    if (!result.compareFile.isEmpty() && !result.siteFile.isEmpty()) {
        *message = QCoreApplication::translate("CliOptions",
                                               "--compare and --site exclude each other");
        return ParseOutcome::Error;
    }
    // At most one of the two names is non-empty from here on, as both together were refused above.
    const bool comparing = !result.compareFile.isEmpty() || !result.siteFile.isEmpty();
    // Names the option the user gave, for the messages below. Without either it would read
    // "--compare", but it is used only when comparing is true.
    const QString comparingName = QStringLiteral("--")
        + (result.siteFile.isEmpty() ? compare : site).names().constFirst();
    if (result.changesOnly && !comparing) {
        *message = QCoreApplication::translate("CliOptions",
                                               "--changes-only goes with --compare or --site");
        return ParseOutcome::Error;
    }
    if (comparing) {
        if (parser.isSet(watch)) {
            *message = QCoreApplication::translate("CliOptions",
                                                   "%1 and --watch exclude each other")
                           .arg(comparingName);
            return ParseOutcome::Error;
        }
        if (result.format == DeviceOutput::Format::Export) {
            *message = QCoreApplication::translate(
                           "CliOptions",
                           "%1 prints a status, for which the export has no "
                           "place: use --format table, csv or jsonl")
                           .arg(comparingName);
            return ParseOutcome::Error;
        }
    }
    // Both describe one search's end.
    for (const QCommandLineOption *once : { &saveSite, &report }) {
        // Each option is tested by itself so that the message can name it; with both given,
        // --save-site is the one told.
        if (parser.isSet(*once) && parser.isSet(watch)) {
            *message = QCoreApplication::translate("CliOptions",
                                                   "%1 and --watch exclude each other")
                           .arg(QStringLiteral("--") + once->names().constFirst());
            return ParseOutcome::Error;
        }
    }
    result.metricsFile = parser.value(metricsFile);
    // isSet() tells an empty name from an absent option, since value() is empty for both. Unlike
    // the two options above, this one may go with --watch.
    if (parser.isSet(metricsFile) && result.metricsFile.isEmpty()) {
        *message = QCoreApplication::translate("CliOptions", "--metrics-file needs a file name");
        return ParseOutcome::Error;
    }
    *options = result;
    // Run also covers --list-interfaces, which the caller can tell only from listInterfaces.
    return ParseOutcome::Run;
}
