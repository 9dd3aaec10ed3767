// SPDX-License-Identifier: MIT
#include "core/discoverytranslation.h"

#include <QCoreApplication>
#include <QtTest>

// The English translation gives every %n text the words it showed before texts
// were counted by Qt: the core installs it as the application starts.
class TestTranslation : public QObject
{
    Q_OBJECT

private slots:
    // QtTest calls a test slot once for each row added by the slot of the same name with _data at
    // its end, so both names must change together.
    void englishForms_data();
    void englishForms();
    void counted_data();
    void counted();
    void fileForLocale_data();
    void fileForLocale();
    void installsOnce();
};

// Each row holds a lookup key (context and source text), a count and the text expected back. A
// source must match the one in the translation character for character, since Qt finds entries by
// exact text.
void TestTranslation::englishForms_data()
{
    QTest::addColumn<QString>("context");
    QTest::addColumn<QString>("source");
    QTest::addColumn<int>("n");
    QTest::addColumn<QString>("shown");

    // Adds two rows per text, for n = 1 and n = 2, so the singular and the plural are both read.
    const auto both = [](const char *context, const char *source, const char *one,
                         const char *two) {
        // The texts go in as arguments to %s, not as the format itself, so a %1 inside them is
        // copied into the row's name as it stands.
        QTest::addRow("%s one: %s", context, one) << context << source << 1 << one;
        QTest::addRow("%s many: %s", context, two) << context << source << 2 << two;
    };
    both("CountLabel", "%n transmitters TVX100T", "1 transmitter TVX100T",
         "2 transmitters TVX100T");
    both("CountLabel", "%n receivers TVX100R", "1 receiver TVX100R", "2 receivers TVX100R");
    both("CountLabel", "%n wall-plate transmitters TVX100P", "1 wall-plate transmitter TVX100P",
         "2 wall-plate transmitters TVX100P");
    both("DeviceComparison", "%n devices, all the same", "1 device, the same",
         "2 devices, all the same");
    // The singular shows no number at all. %1 stays in each expected text because translate()
    // fills in only %n; the other places are left for a later arg().
    both("DeviceTableModel", "Gone: no answer to %n searches in a row, the last ended at %1",
         "Gone: no answer to the search that ended at %1",
         "Gone: no answer to 2 searches in a row, the last ended at %1");
    both("EmptySearch", "%n senders", "1 sender", "2 senders");
    both("EmptySearch", "%n requests", "1 request", "2 requests");
    both("EmptySearch", "%n datagrams", "1 datagram", "2 datagrams");
    both("EmptySearch", "%n replies", "1 reply", "2 replies");
    // A key of its own beside "%n datagrams": the verb has to change with the noun, 1 datagram
    // was, 2 datagrams were.
    both("EmptySearch", "%n datagrams were", "1 datagram was", "2 datagrams were");
    both("SearchNotices",
         "%n datagrams longer than any reply (over %1 bytes) reached port %2 and were skipped.",
         "1 datagram longer than any reply (over %1 bytes) reached port %2 and was skipped.",
         "2 datagrams longer than any reply (over %1 bytes) reached port %2 and were skipped.");
    both("SearchNotices",
         "%n datagrams sent to port %1 were lost in this search, so devices may be missing: ",
         "1 datagram sent to port %1 was lost in this search, so a device may be missing: ",
         "2 datagrams sent to port %1 were lost in this search, so devices may be missing: ");
    both("EventLogPane", "Event log: %n events", "Event log: 1 event", "Event log: 2 events");
    both("SearchProgress", "Searching: %n s left", "Searching: 1 s left", "Searching: 2 s left");
    both("SearchProgress", "Next search in %n s", "Next search in 1 s", "Next search in 2 s");
    both("SurveyBar", "%n devices need attention", "1 device needs attention",
         "2 devices need attention");
    // The same source stands under two contexts, and a lookup is made within one context, so each
    // needs its own entry.
    both("RepeatPanel", "%n searches", "1 search", "2 searches");
    both("CliApp", "%n searches", "1 search", "2 searches");
    both("CliApp", "%n devices present", "1 device present", "2 devices present");
    both("CliApp", "the metrics file %1 is written again, after %n failed writes",
         "the metrics file %1 is written again, after 1 failed write",
         "the metrics file %1 is written again, after 2 failed writes");
    both("EmptySearch", "%n replies to our request were refused: %1.",
         "1 reply to our request was refused: %1.", "2 replies to our request were refused: %1.");
    both("FirewallProbe", " (its counter: %n packets)", " (its counter: 1 packet)",
         " (its counter: 2 packets)");
    both("CliApp",
         "warning: the watch follows at most %1 devices; %n more were not followed in this search",
         "warning: the watch follows at most %1 devices; 1 more was not followed in this search",
         "warning: the watch follows at most %1 devices; 2 more were not followed in this search");
    // Here n counts the other devices, so only the verb after them changes: 1 other runs, 2 other
    // run.
    both("FirmwareSummary", "firmware %1, while %n other %2 run %3",
         "firmware %1, while 1 other %2 runs %3", "firmware %1, while 2 other %2 run %3");
    both("FirmwareSummary", "%n %1 do not run %2, the site's target: %3",
         "1 %1 does not run %2, the site's target: %3",
         "2 %1 do not run %2, the site's target: %3");
    // n counts only the others, so "do not run" stays plural even for n = 1, while "others run"
    // becomes "other runs".
    both("FirmwareSummary", "%1 %2 do not run %3, which %n others run: %4",
         "%1 %2 do not run %3, which 1 other runs: %4",
         "%1 %2 do not run %3, which 2 others run: %4");
    both("HandoverReport", "and %n more", "and 1 more", "and 2 more");
    both("SiteFile", "more than %n devices, the most a list holds",
         "more than 1 device, the most a list holds", "more than 2 devices, the most a list holds");
    both("Widget",
         "Save this search's %n devices as the site's expected devices? No keeps the %1 "
         "expected now.",
         "Save this search's 1 device as the site's expected devices? No keeps the %1 "
         "expected now.",
         "Save this search's 2 devices as the site's expected devices? No keeps the %1 "
         "expected now.");
    // Nought takes the plural, as it always did.
    QTest::addRow("zero") << "SurveyBar"
                          << "%n devices need attention" << 0 << "0 devices need attention";
}

// Installs nothing itself, so it reads what is in place once the application has started. With no
// translation found, Qt returns the source with %n replaced, such as "1 transmitters TVX100T"; it
// is mainly the singular rows that show a missing entry.
void TestTranslation::englishForms()
{
    QFETCH(QString, context);
    QFETCH(QString, source);
    QFETCH(int, n);
    QFETCH(QString, shown);
    // The byte arrays are temporaries that live until the whole statement ends, so their
    // constData() stays valid during the call. The nullptr means no disambiguation, and n picks
    // the form.
    QCOMPARE(QCoreApplication::translate(context.toLatin1().constData(),
                                         source.toUtf8().constData(), nullptr, n),
             shown);
}

void TestTranslation::counted_data()
{
    QTest::addColumn<quint64>("count");
    QTest::addColumn<QString>("shown");

    // The cast is needed: QtTest checks a value's type against its column, and a bare 1 is an int,
    // not a quint64.
    QTest::newRow("one") << quint64(1) << "1 datagram";
    QTest::newRow("many") << quint64(3) << "3 datagrams";
    // Qt counts in an int: a larger tally reads as the largest it holds.
    QTest::newRow("beyond an int")
        << (quint64(1) << 40) << QStringLiteral("%1 datagrams").arg(INT_MAX);
}

// For the row of 1 << 40, which is 1099511627776, the text expected is "2147483647 datagrams": the
// count is held at INT_MAX rather than wrapped to a small or negative number.
void TestTranslation::counted()
{
    QFETCH(quint64, count);
    QFETCH(QString, shown);
    QCOMPARE(DiscoveryTranslation::counted("EmptySearch", "%n datagrams", count), shown);
}

void TestTranslation::fileForLocale_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("file");

    // A path starting with ":/" names a resource built into the program, not a file on disk.
    const QString english = QStringLiteral(":/i18n/talvorn-discovery_en.qm");
    QTest::newRow("English") << "en_US" << english;
    QTest::newRow("British") << "en_GB" << english;
    // Languages with no translation of their own read English.
    QTest::newRow("German") << "de_DE" << english;
    QTest::newRow("C") << "C" << english;
}

void TestTranslation::fileForLocale()
{
    QFETCH(QString, locale);
    QFETCH(QString, file);
    const QString found = DiscoveryTranslation::fileFor(QLocale(locale));
    QCOMPARE(found, file);
    // Equal names alone would pass even if the resource had not been built in; this checks that it
    // can be found.
    QVERIFY2(QFile::exists(found), qPrintable(found));
}

void TestTranslation::installsOnce()
{
    // Another translation on top changes nothing the English one reads.
    QVERIFY(DiscoveryTranslation::install(QLocale(QStringLiteral("en_US"))));
    // A count of 1 is what tells the forms apart: the untranslated source would read "1 searches".
    QCOMPARE(QCoreApplication::translate("RepeatPanel", "%n searches", nullptr, 1),
             QStringLiteral("1 search"));
}

// Makes a QCoreApplication before any slot runs, so startup code tied to the application has run
// by then, and no display is needed.
QTEST_GUILESS_MAIN(TestTranslation)
#include "tst_translation.moc"
