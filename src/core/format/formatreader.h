// SPDX-License-Identifier: MIT
#ifndef FORMATREADER_H
#define FORMATREADER_H

#include "core/list/devicecolumns.h"
#include "core/list/founddevice.h"
#include "core/output/outsidetext.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QList>
#include <QString>
#include <QStringList>

// What the readers of the formats share: the list they fill, the bounds
// they hold every file to, the walk over a file's bytes that knows its
// line, and the messages that name the line or object where reading
// stopped. Each format's reader stands beside its writer (csvformat,
// jsonlinesformat, textformat, tableformat); SavedList chooses among them.
namespace FormatReader {

// A file larger than this is refused unread: the most devices a list holds,
// in any of the forms, take far less.
constexpr qint64 maxFileBytes = 64 * 1024 * 1024;
// The longest CSV field, table cell or JSON text (key or string) in bytes.
// What a device reports fits in one datagram, far shorter; the Previous of
// a comparison joins a few such values.
constexpr int maxFieldBytes = 256 * 1024;
// The most keys and array items in one JSON object, counted at every depth.
// A device's object fits in one datagram, which holds far fewer.
constexpr int maxObjectMembers = 4096;
// The deepest a JSON object nests: as deep as the parser takes a reply, so
// that every device the window listed is read back.
constexpr int maxDepth = 1024;
// The most columns a CSV or table header has: the table's, then the
// Interface, Location, Note, Status and Previous columns the command line
// may add.
constexpr int maxColumns = DeviceColumns::Count + 5;

struct List
{
    // Each device with the local address it was found on, where the file
    // tells it (the command line's CSV, table and JSON lines). Devices carry
    // the table's columns; their own JSON is not kept.
    QList<FoundDevice> devices;
    bool hasInterfaces = false;
};

// The words of a comparison that a list written with one carries: its
// Status and Previous columns (statusKey in JSON lines), and the status of
// devices the comparison reported as missing, which are not part of the
// list. The comparison names them; the readers only look for them.
struct Words
{
    QString statusTitle;
    QString previousTitle;
    QString statusKey;
    QString missing;
};

// What one reading is held to: the words, and the most devices the list
// may hold (twice as many records: devices, missing devices and reports).
struct Options
{
    Words words;
    int maxDevices = 0;
};

// A byte that no form writes unescaped: a C0 control but tab, CR and LF.
// The JSON forms escape every control but DEL; the CSV and the table DEL too.
inline bool isControl(char c) { return uchar(c) < 0x20 && c != '\t' && c != '\n' && c != '\r'; }
inline bool isControlOrDel(char c) { return isControl(c) || c == '\x7f'; }

// Missing devices and reports are records too: without a bound of their
// own, a file of millions of them would be read as an empty list, slowly.
inline bool tooManyRecords(qint64 records, int maxDevices)
{
    return records > 2 * qint64(maxDevices);
}

// Why reading stopped, for the messages below.
QString controlText(char c);
QString tooLongText();
QString tooMany(int maxDevices);
QString tooManyRecordsText(int maxDevices);
QString notAListText();

// Walks the bytes of a file and knows the line it is on.
class Reader
{
public:
    // The file's name is outside text, escaped once for every message.
    Reader(const QByteArray &bytes, const QString &name)
        : m_bytes(bytes)
        , m_name(OutsideText::escaped(name))
    { }

    bool atEnd() const { return m_pos >= m_bytes.size(); }
    int line() const { return m_line; }
    int pos() const { return m_pos; }
    char peek() const { return m_bytes.at(m_pos); }
    const QByteArray &bytes() const { return m_bytes; }

    void advance(int count)
    {
        const int end = qMin(m_pos + count, int(m_bytes.size()));
        for (; m_pos < end; ++m_pos) {
            if (m_bytes.at(m_pos) == '\n')
                ++m_line;
        }
    }

    // To pos, on line, which the caller counted.
    void moveTo(int pos, int line)
    {
        m_pos = pos;
        m_line = line;
    }

    void skipSpace()
    {
        while (!atEnd() && (peek() == ' ' || peek() == '\t' || peek() == '\r' || peek() == '\n'))
            advance(1);
    }

    void skipLineEnds()
    {
        while (!atEnd() && (peek() == '\r' || peek() == '\n'))
            advance(1);
    }

    QString lineError(int line, const QString &why) const
    {
        return QCoreApplication::translate("SavedList", "%1, line %2: %3")
            .arg(m_name)
            .arg(line)
            .arg(why);
    }
    QString objectError(int object, int line, const QString &why) const
    {
        return QCoreApplication::translate("SavedList", "%1, object %2 (line %3): %4")
            .arg(m_name)
            .arg(object)
            .arg(line)
            .arg(why);
    }

private:
    const QByteArray &m_bytes;
    const QString m_name;
    int m_pos = 0;
    int m_line = 1;
};

// Where a check stopped: the reason and the line it is on.
struct Fault
{
    QString why;
    int line = 0;
};

// Where the columns of a CSV or table header stand.
struct Layout
{
    int columns = 0;
    int interfaceAt = -1;
    int statusAt = -1;
};

// The layout of a header; false unless it names the table's columns, then
// some of those the command line adds (Interface, a site's Location and
// Note, and a comparison's Status and Previous), in its order.
bool layoutOf(const QStringList &header, const Words &words, Layout *layout);

// A device from the cells of a CSV record or table row; false with *why
// when its ID is no whole number.
bool deviceOf(const QStringList &cells, const Layout &layout, FoundDevice *found, QString *why);

// The records after a CSV or table header, each given as its cells by
// next(); false with *error at the first that is not a device of the list.
template<typename NextRecord>
bool readRecords(Reader &reader, const Layout &layout, NextRecord next, List *list, QString *error,
                 const Options &options)
{
    const int maxDevices = options.maxDevices;
    List result;
    result.hasInterfaces = layout.interfaceAt >= 0;
    for (qint64 records = 1;; ++records) {
        reader.skipLineEnds();
        if (reader.atEnd())
            break;
        const int line = reader.line();
        if (tooManyRecords(records, maxDevices)) {
            *error = reader.lineError(line, tooManyRecordsText(maxDevices));
            return false;
        }
        QStringList cells;
        Fault fault;
        if (!next(&cells, &fault)) {
            *error = reader.lineError(fault.line, fault.why);
            return false;
        }
        if (cells.size() != layout.columns) {
            *error = reader.lineError(
                line,
                QCoreApplication::translate("SavedList", "%1 fields where the header has %2")
                    .arg(cells.size())
                    .arg(layout.columns));
            return false;
        }
        if (layout.statusAt >= 0 && cells.at(layout.statusAt) == options.words.missing)
            continue;
        FoundDevice found;
        QString why;
        if (!deviceOf(cells, layout, &found, &why)) {
            *error = reader.lineError(line, why);
            return false;
        }
        if (result.devices.size() >= maxDevices) {
            *error = reader.lineError(line, tooMany(maxDevices));
            return false;
        }
        result.devices << found;
    }
    *list = result;
    return true;
}

} // namespace FormatReader

#endif // FORMATREADER_H
