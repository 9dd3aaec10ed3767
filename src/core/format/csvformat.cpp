// SPDX-License-Identifier: MIT
#include "core/format/csvformat.h"

#include "core/list/devicecolumns.h"
#include "core/output/deviceexport.h"
#include "core/output/deviceoutput.h"

namespace CsvFormat {

using namespace FormatReader;

namespace {

// One CSV record from the reader's position: its fields, unquoted, at most
// maxFields of them. False with *fault when a quote is not closed (on the
// record's first line), a field is too long, or a control character stands
// in one.
bool csvRecord(Reader &reader, int maxFields, QStringList *fields, Fault *fault)
{
    // Scanning bytes before decoding is sound in UTF-8: the quote, comma, CR, LF and control bytes
    // tested here cannot occur inside a multi-byte character.
    const char *data = reader.bytes().constData();
    const int size = reader.bytes().size();
    const int firstLine = reader.line();
    int line = firstLine;
    int i = reader.pos();
    QByteArray field;
    bool quoted = false;
    // Ends the record with a fault. The reader has not moved yet when this is called from inside
    // the loop, as moveTo() runs only after it.
    const auto fail = [&](const QString &why, int where) {
        *fault = Fault { why, where };
        return false;
    };
    const auto endField = [&] {
        if (fields->size() >= maxFields)
            return fail(
                QCoreApplication::translate("SavedList", "more than %1 fields").arg(maxFields),
                line);
        *fields << DeviceExport::plainText(QString::fromUtf8(field));
        field.clear();
        return true;
    };
    // Plain bytes are taken a run at a time, up to the next that means something.
    const auto takeRun = [&](auto ends) {
        // The callers' branches have already handled each byte that ends a run, so a run takes at
        // least one byte and the loop advances. Line feeds are counted here for quoted fields; an
        // unquoted run stops before one, which the loop then counts itself.
        int run = i;
        for (; run < size && !ends(data[run]); ++run) {
            if (data[run] == '\n')
                ++line;
        }
        // Compares against the room left, so a field gathered from several runs is held to the
        // same bound as one taken in a single run.
        if (run - i > maxFieldBytes - field.size())
            return false;
        field.append(data + i, run - i);
        i = run;
        return true;
    };
    while (i < size) {
        const char c = data[i];
        // Tested before the quote state, so quoting does not let a control character through. Runs
        // stop at such a byte so that it arrives here.
        if (isControlOrDel(c))
            return fail(controlText(c), line);
        if (quoted) {
            // A doubled quote stands for one: "a ""b""" opens, takes a, a space, a quote, b and a
            // quote, and the last single quote closes it, leaving a "b".
            if (c == '"' && i + 1 < size && data[i + 1] == '"') {
                field += '"';
                i += 2;
            } else if (c == '"') {
                quoted = false;
                ++i;
            } else if (!takeRun([](char b) { return b == '"' || isControlOrDel(b); })) {
                return fail(tooLongText(), line);
            }
        } else if (c == '"' && field.isEmpty()) {
            // A quote opens a quoted field only while the field is empty; later ones are kept as
            // text, so a"b stays a"b.
            quoted = true;
            ++i;
        } else if (c == ',') {
            if (!endField())
                return false;
            ++i;
        } else if (c == '\n') {
            ++i;
            ++line;
            break;
        } else if (c == '\r') {
            ++i;
        } else if (c == '"') {
            field += c;
            ++i;
        } else if (!takeRun([](char b) {
                       return b == ',' || b == '\n' || b == '\r' || b == '"' || isControlOrDel(b);
                   })) {
            return fail(tooLongText(), line);
        }
    }
    reader.moveTo(i, line);
    if (quoted)
        return fail(QCoreApplication::translate("SavedList", "a quoted field is not closed"),
                    firstLine);
    // No comma follows the last field, so it is added here: "a,b," gives three fields, the last
    // empty. This also completes a record that ends with the file instead of a line feed.
    return endField();
}

} // namespace

QByteArray text(const QList<DEVICEINFO> &devices)
{
    QByteArray out = DeviceExport::csvLine(DeviceColumns::titles());
    for (const DEVICEINFO &device : devices)
        out += DeviceExport::csvLine(DeviceColumns::texts(device));
    return out;
}

QByteArray write(const QList<FoundDevice> &devices, bool withInterface, bool withPlace)
{
    // Without added columns the output is the same as that of text().
    if (!withInterface && !withPlace)
        return text(recordsOf(devices));
    QByteArray out = DeviceExport::csvLine(DeviceOutput::columnTitles(withInterface, withPlace));
    for (const FoundDevice &found : devices)
        out += DeviceExport::csvLine(DeviceOutput::cells(found, withInterface, withPlace));
    return out;
}

bool read(const QByteArray &bytes, const QString &name, List *list, QString *error,
          const Options &options)
{
    Reader reader(bytes, name);
    QStringList header;
    Fault fault;
    Layout layout;
    if (!csvRecord(reader, maxColumns, &header, &fault)) {
        *error = reader.lineError(fault.line, fault.why);
        return false;
    }
    if (!layoutOf(header, options.words, &layout)) {
        *error = reader.lineError(1, notAListText());
        return false;
    }
    // A record with too many fields stops inside csvRecord(); one with too few is returned and
    // refused by readRecords(), which compares the counts.
    const auto next = [&](QStringList *cells, Fault *where) {
        return csvRecord(reader, layout.columns, cells, where);
    };
    return readRecords(reader, layout, next, list, error, options);
}

} // namespace CsvFormat
