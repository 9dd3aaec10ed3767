// SPDX-License-Identifier: MIT
#include "core/format/tableformat.h"

#include "core/format/csvformat.h"
#include "core/list/devicecolumns.h"
#include "core/output/deviceoutput.h"
#include "core/output/outsidetext.h"

#include <QVector>

namespace TableFormat {

using namespace FormatReader;

namespace {

// A table line holds at most that many cells, each padded by two blanks.
constexpr int maxLineBytes = maxColumns * (maxFieldBytes + 2);

QStringList forTerminal(const FoundDevice &found, bool withInterface, bool withPlace)
{
    QStringList cells = DeviceOutput::cells(found, withInterface, withPlace);
    for (QString &cell : cells)
        cell = OutsideText::escaped(cell);
    return cells;
}

// The narrowest a cell is cut to: an escaped address or a name stays whole.
constexpr int narrowestCut = 32;

// Each column as wide as its widest cell, unless the table would then be
// more than twice the CSV's size: the widest columns are then narrowed to
// one width, the largest that keeps the table within that, never below a
// column's title or narrowestCut.
QVector<int> tableWidths(const QStringList &titles, const QVector<int> &natural, int lines,
                         qint64 csvBytes)
{
    const int columns = int(natural.size());
    const auto widthOf = [&](int i, int cap) {
        return qMin(natural.at(i), qMax(qMax(int(titles.value(i).size()), narrowestCut), cap));
    };
    const auto total = [&](int cap) {
        qint64 sum = 0;
        for (int i = 0; i < columns; ++i)
            sum += widthOf(i, cap);
        return sum;
    };
    // Per line: the cells, two blanks between them, the line end, and the two
    // bytes more than one that each cut cell's ellipsis takes in UTF-8.
    const qint64 budget = lines == 0 ? 0 : 2 * csvBytes / lines - 4 * columns - 1;
    int widest = 0;
    for (int width : natural)
        widest = qMax(widest, width);
    int cap = widest;
    if (total(cap) > budget) {
        int low = 0;
        int high = widest;
        while (low < high) {
            const int middle = low + (high - low + 1) / 2;
            if (total(middle) <= budget)
                low = middle;
            else
                high = middle - 1;
        }
        cap = low;
    }
    QVector<int> widths(columns);
    for (int i = 0; i < columns; ++i)
        widths[i] = widthOf(i, cap);
    return widths;
}

// The next line of a table, without its line end; false with *fault when
// it is too long or holds a control character.
bool tableLine(Reader &reader, QString *line, Fault *fault)
{
    const QByteArray &bytes = reader.bytes();
    const int start = reader.pos();
    int end = start;
    for (; end < bytes.size() && bytes.at(end) != '\n'; ++end) {
        if (isControlOrDel(bytes.at(end)) && bytes.at(end) != '\r') {
            *fault = Fault { controlText(bytes.at(end)), reader.line() };
            return false;
        }
        if (end - start >= maxLineBytes) {
            *fault = Fault { QCoreApplication::translate("SavedList", "a line longer than %1 KiB")
                                 .arg(maxLineBytes / 1024),
                             reader.line() };
            return false;
        }
    }
    *line = QString::fromUtf8(bytes.constData() + start, end - start);
    while (line->endsWith(QLatin1Char('\r')))
        line->chop(1);
    reader.advance(end + 1 - start);
    return true;
}

} // namespace

QByteArray aligned(const QList<QStringList> &rows, qint64 csvBytes)
{
    const int columns = rows.isEmpty() ? 0 : int(rows.constFirst().size());
    QVector<int> natural(columns, 0);
    for (const QStringList &cells : rows)
        for (int i = 0; i < cells.size() && i < columns; ++i)
            natural[i] = qMax(natural[i], int(cells.at(i).size()));
    const QVector<int> widths = tableWidths(rows.value(0), natural, rows.size(), csvBytes);

    QByteArray out;
    for (const QStringList &cells : rows) {
        QString line;
        for (int i = 0; i < cells.size() && i < columns; ++i) {
            // Never inside an escape, so that the table reads back as the text's start.
            const QString cell = OutsideText::cut(cells.at(i), widths.at(i));
            line += i + 1 < cells.size() ? cell.leftJustified(widths.at(i) + 2) : cell;
        }
        // Empty last cells leave no blanks behind.
        while (line.endsWith(QLatin1Char(' ')))
            line.chop(1);
        out += line.toUtf8() + '\n';
    }
    return out;
}

QByteArray write(const QList<FoundDevice> &devices, bool withInterface, bool withPlace)
{
    QList<QStringList> rows;
    rows << DeviceOutput::columnTitles(withInterface, withPlace);
    for (const FoundDevice &found : devices)
        rows << forTerminal(found, withInterface, withPlace);
    return aligned(rows, CsvFormat::write(devices, withInterface, withPlace).size());
}

bool read(const QByteArray &bytes, const QString &name, List *list, QString *error,
          const Options &options)
{
    Reader reader(bytes, name);
    QString header;
    Fault fault;
    if (!tableLine(reader, &header, &fault)) {
        *error = reader.lineError(fault.line, fault.why);
        return false;
    }
    QStringList titles;
    QVector<int> starts;
    const QString gap = QStringLiteral("  ");
    for (int at = 0; at < header.size() && titles.size() <= maxColumns;) {
        const int end = header.indexOf(gap, at);
        starts << at;
        titles << header.mid(at, (end < 0 ? header.size() : end) - at);
        at = end < 0 ? header.size() : end;
        while (at < header.size() && header.at(at) == QLatin1Char(' '))
            ++at;
    }
    Layout layout;
    if (!layoutOf(titles, options.words, &layout)) {
        *error = reader.lineError(1, notAListText());
        return false;
    }
    const auto next = [&](QStringList *cells, Fault *where) {
        const int line = reader.line();
        QString row;
        if (!tableLine(reader, &row, where))
            return false;
        for (int i = 0; i < starts.size(); ++i) {
            const bool last = i + 1 == starts.size();
            const int end = last ? row.size() : starts.at(i + 1);
            // A cell ends in the two blanks that part it from the next.
            if (!last && row.size() > end
                && (row.at(end - 1) != QLatin1Char(' ') || row.at(end - 2) != QLatin1Char(' '))) {
                *where = Fault { QCoreApplication::translate(
                                     "SavedList", "the cells do not stand in the header's columns"),
                                 line };
                return false;
            }
            QString cell = row.mid(starts.at(i), end - starts.at(i));
            while (cell.endsWith(QLatin1Char(' ')))
                cell.chop(1);
            *cells << OutsideText::unescaped(cell);
        }
        return true;
    };
    return readRecords(reader, layout, next, list, error, options);
}

} // namespace TableFormat
