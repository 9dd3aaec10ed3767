// SPDX-License-Identifier: MIT
#include "clioptions.h"

#include <QtTest>

// Checks parseCliOptions() against a table of command lines. parse_data() gives each row its
// arguments, the expected outcome, the expected options and a piece of the expected message;
// parse() then runs once for each row. It compares the options only when the outcome is Run, and
// otherwise looks for the piece in the text that came back. The metatype declarations let the
// table's columns hold the two types that are not Qt's own.
Q_DECLARE_METATYPE(ParseOutcome)
Q_DECLARE_METATYPE(CliOptions)

namespace {

// The options as they are when nothing is asked for. In the rows that do not expect Run they only
// fill the column, as parse() does not compare them there.
CliOptions defaults() { return CliOptions(); }

// Applies change to default options, so that a row names just the fields its arguments should
// alter; a field altered by mistake then fails the comparison.
template<typename Change>
CliOptions with(Change change)
{
    CliOptions options;
    change(options);
    return options;
}

// The arg() calls have to keep the order of the markers, since each fills the lowest ones left; a
// call with several strings fills as many markers at once. The text is allocated by qstrdup(), and
// whoever receives it frees it with delete[].
char *describe(const CliOptions &o)
{
    return qstrdup(qPrintable(
        QStringLiteral("list=%1 interface=%2 all=%3 duration=%4 watch=%5 goneAfter=%6 format=%7 "
                       "output=%8 compare=%9 changesOnly=%10 metrics=%11 site=%12 saveSite=%13 "
                       "report=%14")
            .arg(o.listInterfaces)
            .arg(o.chosenInterface)
            .arg(o.allInterfaces)
            .arg(o.durationMs)
            .arg(o.watchMs)
            .arg(o.goneAfter)
            .arg(int(o.format))
            .arg(o.outputFile, o.compareFile)
            .arg(o.changesOnly)
            .arg(o.metricsFile)
            .arg(o.siteFile, o.saveSiteFile, o.reportFile)));
}

} // namespace

namespace QTest {
// QCOMPARE prints its two values through this, so a failed row shows every option by name. It has
// to be declared before the first QCOMPARE of CliOptions.
template<>
char *toString(const CliOptions &options)
{
    return describe(options);
}
} // namespace QTest

// The command line's options, read without a network: what each asks for,
// and each combination that is refused with the reason.
class TestCliOptions : public QObject
{
    Q_OBJECT

private slots:
    void parse_data();
    void parse();
};

void TestCliOptions::parse_data()
{
    // Each row below streams its values in the order of these columns and with exactly their
    // types, which is why the bare literals are only used for the message.
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<ParseOutcome>("outcome");
    QTest::addColumn<CliOptions>("options");
    // For Help and Version a part of what is printed; for Error of the reason.
    QTest::addColumn<QString>("message");

    using F = DeviceOutput::Format;
    const auto run = ParseOutcome::Run;
    const auto error = ParseOutcome::Error;
    QTest::newRow("nothing") << QStringList() << run << defaults() << QString();
    // The help text has to name --watch; the rest of it is not checked.
    QTest::newRow("help") << QStringList { "-h" } << ParseOutcome::Help << defaults() << "--watch";
    QTest::newRow("version") << QStringList { "--version" } << ParseOutcome::Version << defaults()
                             << QString();
    QTest::newRow("list") << QStringList { "--list-interfaces" } << run
                          << with([](CliOptions &o) { o.listInterfaces = true; }) << QString();
    QTest::newRow("interface by name")
        << QStringList { "-i", "eth1" } << run
        << with([](CliOptions &o) { o.chosenInterface = "eth1"; }) << QString();
    QTest::newRow("all interfaces")
        << QStringList { "--all-interfaces" } << run
        << with([](CliOptions &o) { o.allInterfaces = true; }) << QString();
    // Either option alone is accepted in the rows above; only the pair is refused.
    QTest::newRow("one interface and all") << QStringList { "-i", "eth1", "--all-interfaces" }
                                           << error << defaults() << "exclude each other";
    // Seconds may have a fraction: 2.5 becomes 2500 ms.
    QTest::newRow("duration in tenths")
        << QStringList { "--duration", "2.5" } << run
        << with([](CliOptions &o) { o.durationMs = 2500; }) << QString();
    // Half of the smallest duration that the message allows.
    QTest::newRow("duration too short")
        << QStringList { "--duration", "0.05" } << error << defaults() << "from 0.1 to 3600";
    // "nan" and "inf" can pass a conversion to a number, so they test the range check as well. NaN
    // is the harder one: it compares false with both bounds.
    QTest::newRow("duration not a number")
        << QStringList { "--duration", "nan" } << error << defaults() << "from 0.1 to 3600";
    QTest::newRow("duration infinite")
        << QStringList { "--duration", "inf" } << error << defaults() << "from 0.1 to 3600";
    QTest::newRow("format jsonl and a file")
        << QStringList { "--format", "jsonl", "-o", "list.jsonl" } << run
        << with([](CliOptions &o) {
               o.format = F::Jsonl;
               o.outputFile = "list.jsonl";
           })
        << QString();
    QTest::newRow("unknown format") << QStringList { "--format", "xml" } << error << defaults()
                                    << "table, jsonl, csv or export";
    // Without --duration the search takes the whole period as long as that is no more than a
    // cycle: 5 s gives 5000 ms for both.
    QTest::newRow("watch: the search fills the period up to a cycle")
        << QStringList { "--watch", "5" } << run << with([](CliOptions &o) {
               o.watchMs = 5000;
               o.durationMs = 5000;
           })
        << QString();
    // A period of 60 s is longer than a cycle, so the search stops at cycleMs and the watch waits
    // out the rest.
    QTest::newRow("watch longer than a cycle")
        << QStringList { "--watch", "60", "--gone-after", "5" } << run << with([](CliOptions &o) {
               o.watchMs = 60000;
               o.durationMs = DiscoverySearch::cycleMs;
               o.goneAfter = 5;
           })
        << QString();
    // A search of 3 s would still be running when the next one is due after 2 s.
    QTest::newRow("search longer than the watch")
        << QStringList { "--watch", "2", "--duration", "3" } << error << defaults()
        << "not be longer than";
    QTest::newRow("watch to a file")
        << QStringList { "--watch", "5", "-o", "f" } << error << defaults() << "-o does not apply";
    QTest::newRow("watch as csv") << QStringList { "--watch", "5", "--format", "csv" } << error
                                  << defaults() << "as text";
    // 2 is a value that would do with --watch; it is refused here because there is no watch for it
    // to apply to.
    QTest::newRow("gone-after without watch")
        << QStringList { "--gone-after", "2" } << error << defaults() << "goes with --watch";
    // One below the smallest count that the message allows.
    QTest::newRow("gone-after zero") << QStringList { "--watch", "5", "--gone-after", "0" } << error
                                     << defaults() << "from 1 to 1000";
    QTest::newRow("compare, changes only")
        << QStringList { "--compare", "old.csv", "--changes-only" } << run
        << with([](CliOptions &o) {
               o.compareFile = "old.csv";
               o.changesOnly = true;
           })
        << QString();
    // Changes need something to be measured against; the message names both options that give it.
    QTest::newRow("changes only without compare") << QStringList { "--changes-only" } << error
                                                  << defaults() << "goes with --compare or --site";
    // Options that may all be given together, with every one of them expected to reach its own
    // field.
    QTest::newRow("site, changes only, saved again, reported")
        << QStringList { "--site",   "a.json", "--changes-only", "--save-site", "b.json",
                         "--report", "r.html", "--format",       "csv" }
        << run << with([](CliOptions &o) {
               o.siteFile = "a.json";
               o.changesOnly = true;
               o.saveSiteFile = "b.json";
               o.reportFile = "r.html";
               o.format = DeviceOutput::Format::Csv;
           })
        << QString();
    // Saving a site does not need one to be read first with --site.
    QTest::newRow("a site saved from a search alone")
        << QStringList { "--save-site", "b.json" } << run
        << with([](CliOptions &o) { o.saveSiteFile = "b.json"; }) << QString();
    // From here on come pairs that are each refused, though both options are accepted elsewhere in
    // the table. The messages name the pair or the reason, so that a refusal for something else
    // does not pass.
    QTest::newRow("site and compare") << QStringList { "--site", "a", "--compare", "b" } << error
                                      << defaults() << "--compare and --site exclude each other";
    QTest::newRow("site while watching") << QStringList { "--site", "a", "--watch", "5" } << error
                                         << defaults() << "--site and --watch exclude each other";
    QTest::newRow("site to the export") << QStringList { "--site", "a", "--format", "export" }
                                        << error << defaults() << "--site prints a status";
    QTest::newRow("site saved while watching")
        << QStringList { "--save-site", "a", "--watch", "5" } << error << defaults()
        << "--save-site and --watch exclude each other";
    QTest::newRow("report while watching")
        << QStringList { "--report", "r.html", "--watch", "5" } << error << defaults()
        << "--report and --watch exclude each other";
    // A name left empty is an error of its own and not the same as leaving the option out.
    QTest::newRow("site without a name")
        << QStringList { "--site", "" } << error << defaults() << "--site needs a file name";
    QTest::newRow("report without a name")
        << QStringList { "--report", "" } << error << defaults() << "--report needs a file name";
    QTest::newRow("compare while watching") << QStringList { "--compare", "a", "--watch", "5" }
                                            << error << defaults() << "exclude each other";
    QTest::newRow("compare to the export") << QStringList { "--compare", "a", "--format", "export" }
                                           << error << defaults() << "no place";
    // The period is again longer than a cycle, so the duration is cycleMs, as in the 60 s row.
    QTest::newRow("metrics with a watch")
        << QStringList { "--watch", "30", "--metrics-file", "t.prom" } << run
        << with([](CliOptions &o) {
               o.watchMs = 30000;
               o.durationMs = DiscoverySearch::cycleMs;
               o.metricsFile = "t.prom";
           })
        << QString();
    QTest::newRow("metrics without a name")
        << QStringList { "--metrics-file", "" } << error << defaults() << "needs a file name";
    // The message has to quote the argument, so that the operator sees which one was not
    // understood.
    QTest::newRow("a stray argument") << QStringList { "10.77.0.1" } << error << defaults()
                                      << "unexpected argument \"10.77.0.1\"";
    // Here and in the next row only the option's name is looked for, whatever the wording around
    // it.
    QTest::newRow("an unknown option")
        << QStringList { "--searh" } << error << defaults() << "searh";
    QTest::newRow("an option without its value")
        << QStringList { "--watch" } << error << defaults() << "watch";
}

void TestCliOptions::parse()
{
    // The names have to match those given to addColumn(), as QFETCH finds the columns by them.
    QFETCH(QStringList, arguments);
    QFETCH(ParseOutcome, outcome);
    QFETCH(CliOptions, options);
    QFETCH(QString, message);

    CliOptions read;
    QString said;
    // The list starts with a program name, as QCoreApplication::arguments() does, so the row's own
    // arguments begin at the second place.
    QCOMPARE(parseCliOptions(QStringList { "talvorn-discovery-cli" } + arguments, &read, &said),
             outcome);
    // What read holds after another outcome is not checked. When the message lacks the expected
    // piece, the whole of it is printed.
    if (outcome == ParseOutcome::Run)
        QCOMPARE(read, options);
    else
        QVERIFY2(said.contains(message), qPrintable(said));
}

QTEST_GUILESS_MAIN(TestCliOptions)
#include "tst_clioptions.moc"
