// SPDX-License-Identifier: MIT
#include "core/survey/savedlist.h"

#include "core/list/deviceclassifier.h"
#include "core/list/devicecolumns.h"
#include "core/list/devicetracker.h"
#include "core/survey/devicecomparison.h"
#include "core/io/filewriter.h"
#include "core/output/deviceexport.h"
#include "core/output/deviceoutput.h"
#include "core/protocol/discoveryprotocol.h"
#include "core/protocol/jsonkeys.h"
#include "core/output/outsidetext.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QStringList>
#include <QVector>

#include <bitset>

namespace SavedList {

FoundDevice deviceFromObject(const QJsonObject &object);

namespace {

// The most columns a CSV or table header has: the table's, then the
// Interface, Location, Note, Status and Previous columns the command line
// may add.
constexpr int maxColumns = DeviceColumns::Count + 5;
// A table line holds at most that many cells, each padded by two blanks.
constexpr int maxLineBytes = maxColumns * (maxFieldBytes + 2);
// Read at a time from a file whose size the system does not tell.
constexpr qint64 readChunk = 1024 * 1024;

// A byte that no form writes unescaped: a C0 control but tab, CR and LF.
// The JSON forms escape every control but DEL; the CSV and the table DEL too.
bool isControl(char c) { return uchar(c) < 0x20 && c != '\t' && c != '\n' && c != '\r'; }

bool isControlOrDel(char c) { return isControl(c) || c == '\x7f'; }

QString controlText(char c)
{
    return QCoreApplication::translate("SavedList", "a control character (byte 0x%1)")
        .arg(uint(uchar(c)), 2, 16, QLatin1Char('0'));
}

QString tooLongText()
{
    return QCoreApplication::translate("SavedList", "a field or text longer than %1 KiB")
        .arg(maxFieldBytes / 1024);
}

QString tooMany(int maxDevices)
{
    return QCoreApplication::translate("SavedList", "more than %1 devices, the most a list holds")
        .arg(maxDevices);
}

// Missing devices and reports are records too: without a bound of their
// own, a file of millions of them would be read as an empty list, slowly.
bool tooManyRecords(qint64 records, int maxDevices) { return records > 2 * qint64(maxDevices); }

QString tooManyRecordsText(int maxDevices)
{
    return QCoreApplication::translate("SavedList",
                                       "more than %1 records (devices, missing devices, reports), "
                                       "twice the most a list holds")
        .arg(2 * qint64(maxDevices));
}

QString notAListText()
{
    return QCoreApplication::translate("SavedList",
                                       "not a list this tool saves (expected the Save text, "
                                       "the CSV, JSON lines or the table)");
}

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

// ---- The Save text and the JSON lines --------------------------------------

// Where a JSON object ends, and what its scan found on the way.
struct ObjectEnd
{
    // Past the closing brace; -1 when the object passes a bound, or the
    // file ends inside it.
    int end = -1;
    // The line the end is on.
    int line = 0;
    // Whether an object or array stands inside it, which a repeated key
    // could drop.
    bool nests = false;
};

// The end of the JSON object at the reader's position, found in one pass
// that holds it to the bounds before the parser and the repeated-key scan,
// whose costs grow with depth and keys, see it. *fault says why when there
// is none.
ObjectEnd objectEnd(const Reader &reader, Fault *fault)
{
    const char *data = reader.bytes().constData();
    const int size = reader.bytes().size();
    ObjectEnd found;
    int line = reader.line();
    int depth = 0;
    int members = 0;
    // Whether each open container is an array, whose items count as members.
    std::bitset<maxDepth + 1> inArray;
    const auto fail = [&](const QString &why) {
        *fault = Fault { why, line };
        return ObjectEnd();
    };
    for (int i = reader.pos(); i < size; ++i) {
        const char c = data[i];
        if (c == '"') {
            const int start = i;
            bool escaped = false;
            for (++i; i < size; ++i) {
                const char s = data[i];
                if (s == '\n')
                    ++line;
                if (isControl(s))
                    return fail(controlText(s));
                if (i - start > maxFieldBytes)
                    return fail(tooLongText());
                if (escaped)
                    escaped = false;
                else if (s == '\\')
                    escaped = true;
                else if (s == '"')
                    break;
            }
            continue;
        }
        if (c == '\n') {
            ++line;
        } else if (isControl(c)) {
            return fail(controlText(c));
        } else if (c == '{' || c == '[') {
            if (++depth > maxDepth)
                return fail(QCoreApplication::translate("SavedList", "nested deeper than %1 levels")
                                .arg(maxDepth));
            found.nests = found.nests || depth > 1;
            inArray[size_t(depth)] = c == '[';
            if (c == '[')
                ++members;
        } else if (c == '}' || c == ']') {
            if (--depth <= 0) {
                found.end = i + 1;
                found.line = line;
                return found;
            }
        } else if (c == ':' || (c == ',' && depth > 0 && inArray[size_t(depth)])) {
            ++members;
        }
        if (members > maxObjectMembers)
            return fail(
                QCoreApplication::translate("SavedList", "more than %1 keys and array items")
                    .arg(maxObjectMembers));
    }
    *fault = Fault { QCoreApplication::translate("SavedList", "the file ends inside it"),
                     reader.line() };
    return ObjectEnd();
}

// The keys every device object of the command line's JSON lines has.
bool isLineObject(const QJsonObject &object)
{
    const QString mac = QString::fromLatin1(DeviceColumns::at(DeviceColumns::Mac).key);
    const QString ip = QString::fromLatin1(DeviceColumns::at(DeviceColumns::Ip).key);
    return object.contains(mac) && object.contains(ip);
}

// A device object as devices send it, as Save writes it.
bool isDeviceObject(const QJsonObject &object)
{
    return object.contains(QLatin1String("devmac")) || object.contains(QLatin1String("devaddr"));
}

// The command line's account of a search that found nothing, among its
// JSON lines or alone.
bool isReport(const QJsonObject &object)
{
    return object.contains(QLatin1String("report")) && !isLineObject(object)
        && !isDeviceObject(object);
}

FoundDevice fromDeviceObject(const QJsonObject &object)
{
    FoundDevice found = deviceFromObject(object);
    found.device.deviceJson.clear();
    return found;
}

QString textOf(const QJsonValue &value)
{
    return value.isDouble() ? QString::number(value.toDouble()) : value.toString();
}

FoundDevice fromLineObject(const QJsonObject &object)
{
    const auto field = [&](int column) {
        return textOf(object.value(QLatin1String(DeviceColumns::at(column).key)));
    };
    FoundDevice found;
    DEVICEINFO &d = found.device;
    bool ok = false;
    d.id = field(DeviceColumns::Id).toInt(&ok);
    if (!ok)
        d.id = -1;
    d.typeName = field(DeviceColumns::Type);
    d.alias = field(DeviceColumns::Name);
    d.devmac = field(DeviceColumns::Mac);
    d.devaddr = field(DeviceColumns::Ip);
    d.devnetmask = field(DeviceColumns::Netmask);
    d.devgateway = field(DeviceColumns::Gateway);
    d.version = field(DeviceColumns::Firmware);
    d.httpport = object.value(QLatin1String("httpport")).toInt(-1);
    d.chip = object.value(QLatin1String("chip")).toString();
    d.devtype = object.value(QLatin1String("devtype")).toString();
    found.interfaceAddress = object.value(QLatin1String("interface")).toString();
    return found;
}

bool isMissingStatus(const QString &status)
{
    return status == DeviceComparison::statusName(DeviceComparison::Missing);
}

// A watch's JSON lines are events: the list they leave is what the last
// event of each device says, without those gone.
class WatchReplay
{
public:
    static bool isEvent(const QJsonObject &object)
    {
        return object.contains(QLatin1String("event"));
    }

    // False when the event would make more than maxDevices devices present.
    bool apply(const QJsonObject &object, FoundDevice found, int maxDevices)
    {
        const bool gone = object.value(QLatin1String("event")).toString()
            == DeviceTracker::changeName(DeviceTracker::Gone);
        const QString key = DeviceTracker::key(found);
        // Ordered, as the tracker's: crafted MACs cannot slow the reading down.
        const auto it = m_slots.constFind(key);
        if (gone) {
            if (it != m_slots.constEnd() && m_present.at(*it)) {
                m_present[*it] = false;
                --m_count;
            }
            return true;
        }
        if (it != m_slots.constEnd()) {
            if (!m_present.at(*it)) {
                if (m_count >= maxDevices)
                    return false;
                m_present[*it] = true;
                ++m_count;
            }
            m_devices[*it] = found;
            return true;
        }
        if (m_count >= maxDevices)
            return false;
        m_slots.insert(key, int(m_devices.size()));
        m_devices << found;
        m_present << true;
        ++m_count;
        return true;
    }

    // The devices present, in the order each was first told.
    QList<FoundDevice> devices() const
    {
        QList<FoundDevice> result;
        for (int i = 0; i < m_devices.size(); ++i) {
            if (m_present.at(i))
                result << m_devices.at(i);
        }
        return result;
    }

private:
    QMap<QString, int> m_slots;
    QList<FoundDevice> m_devices;
    QVector<bool> m_present;
    int m_count = 0;
};

// The Save text and the JSON lines: objects back to back, the kind of the
// first device deciding what all of them must be.
bool parseObjects(const QByteArray &bytes, const QString &name, List *list, QString *error,
                  int maxDevices)
{
    enum Kind { Unknown, DeviceObjects, LineObjects } kind = Unknown;
    Reader reader(bytes, name);
    List result;
    WatchReplay watch;
    bool watched = false;
    for (int object = 1;; ++object) {
        reader.skipSpace();
        if (reader.atEnd())
            break;
        const int line = reader.line();
        if (reader.peek() != '{') {
            *error = reader.lineError(
                line,
                QCoreApplication::translate("SavedList", "a device object (\"{\") was expected"));
            return false;
        }
        if (tooManyRecords(object, maxDevices)) {
            *error = reader.objectError(object, line, tooManyRecordsText(maxDevices));
            return false;
        }
        Fault fault;
        const ObjectEnd end = objectEnd(reader, &fault);
        if (end.end < 0) {
            *error = reader.objectError(object, fault.line, fault.why);
            return false;
        }
        const QByteArray objectText = QByteArray::fromRawData(bytes.constData() + reader.pos(),
                                                              end.end - reader.pos());
        // Qt 5's parser would leak what such a repeat drops.
        if (end.nests && JsonKeys::repeatsKeyAfterContainer(objectText)) {
            *error = reader.objectError(
                object, line, QCoreApplication::translate("SavedList", "a key stands twice"));
            return false;
        }
        QJsonParseError parseError;
        const QJsonObject json = QJsonDocument::fromJson(objectText, &parseError).object();
        if (parseError.error != QJsonParseError::NoError) {
            *error = reader.objectError(object, line, parseError.errorString());
            return false;
        }
        reader.moveTo(end.end, end.line);

        if (isReport(json))
            continue;
        if (kind == Unknown)
            kind = isLineObject(json)  ? LineObjects
                : isDeviceObject(json) ? DeviceObjects
                                       : Unknown;
        const bool fits = kind == LineObjects ? isLineObject(json) : isDeviceObject(json);
        if (!fits) {
            *error = reader.objectError(
                object, line,
                QCoreApplication::translate("SavedList", "not a device of a list this tool saves"));
            return false;
        }
        if (kind == LineObjects
            && isMissingStatus(json.value(DeviceComparison::statusKey()).toString()))
            continue;
        if (kind == LineObjects && WatchReplay::isEvent(json)) {
            watched = true;
            if (!watch.apply(json, fromLineObject(json), maxDevices)) {
                *error = reader.objectError(object, line, tooMany(maxDevices));
                return false;
            }
            result.hasInterfaces = true;
            continue;
        }
        if (result.devices.size() >= maxDevices) {
            *error = reader.objectError(object, line, tooMany(maxDevices));
            return false;
        }
        result.devices << (kind == LineObjects ? fromLineObject(json) : fromDeviceObject(json));
        result.hasInterfaces = result.hasInterfaces
            || !result.devices.constLast().interfaceAddress.isEmpty();
    }
    if (watched)
        result.devices = watch.devices() + result.devices;
    *list = result;
    return true;
}

// ---- The CSV and the table -------------------------------------------------

// Where the columns a header names stand; false unless it names the
// table's columns, then some of those the command line adds, in its order.
struct Layout
{
    int columns = 0;
    int interfaceAt = -1;
    int statusAt = -1;
};

bool layoutOf(const QStringList &header, Layout *layout)
{
    const QStringList columns = DeviceColumns::titles();
    const QStringList optional { DeviceOutput::interfaceColumnTitle(),
                                 DeviceOutput::locationColumnTitle(),
                                 DeviceOutput::noteColumnTitle(), DeviceComparison::statusTitle(),
                                 DeviceComparison::previousTitle() };
    if (header.mid(0, columns.size()) != columns)
        return false;
    Layout result;
    result.columns = header.size();
    for (int i = columns.size(), next = 0; i < header.size(); ++i) {
        const int which = optional.indexOf(header.at(i), next);
        if (which < 0)
            return false;
        next = which + 1;
        if (which == 0)
            result.interfaceAt = i;
        else if (which == 3)
            result.statusAt = i;
    }
    *layout = result;
    return true;
}

// A device from the cells of a CSV record or table row; false with *why
// when its ID is no whole number.
bool deviceOf(const QStringList &cells, const Layout &layout, FoundDevice *found, QString *why)
{
    DEVICEINFO &d = found->device;
    bool ok = false;
    d.id = cells.at(DeviceColumns::Id).toInt(&ok);
    if (!ok) {
        *why = QCoreApplication::translate("SavedList", "the ID \"%1\" is no whole number")
                   .arg(OutsideText::escaped(cells.at(DeviceColumns::Id).left(40)));
        return false;
    }
    d.typeName = cells.at(DeviceColumns::Type);
    d.alias = cells.at(DeviceColumns::Name);
    d.devmac = cells.at(DeviceColumns::Mac);
    d.devaddr = cells.at(DeviceColumns::Ip);
    d.devnetmask = cells.at(DeviceColumns::Netmask);
    d.devgateway = cells.at(DeviceColumns::Gateway);
    d.version = cells.at(DeviceColumns::Firmware);
    if (layout.interfaceAt >= 0)
        found->interfaceAddress = cells.at(layout.interfaceAt);
    return true;
}

// The records after a CSV or table header, each given as its cells by
// next(); false with *error at the first that is not a device of the list.
template<typename NextRecord>
bool readRecords(Reader &reader, const Layout &layout, NextRecord next, List *list, QString *error,
                 int maxDevices)
{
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
        if (layout.statusAt >= 0 && isMissingStatus(cells.at(layout.statusAt)))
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

// One CSV record from the reader's position: its fields, unquoted, at most
// maxFields of them. False with *fault when a quote is not closed (on the
// record's first line), a field is too long, or a control character stands
// in one.
bool csvRecord(Reader &reader, int maxFields, QStringList *fields, Fault *fault)
{
    const char *data = reader.bytes().constData();
    const int size = reader.bytes().size();
    const int firstLine = reader.line();
    int line = firstLine;
    int i = reader.pos();
    QByteArray field;
    bool quoted = false;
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
        int run = i;
        for (; run < size && !ends(data[run]); ++run) {
            if (data[run] == '\n')
                ++line;
        }
        if (run - i > maxFieldBytes - field.size())
            return false;
        field.append(data + i, run - i);
        i = run;
        return true;
    };
    while (i < size) {
        const char c = data[i];
        if (isControlOrDel(c))
            return fail(controlText(c), line);
        if (quoted) {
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
    return endField();
}

bool parseCsv(const QByteArray &bytes, const QString &name, List *list, QString *error,
              int maxDevices)
{
    Reader reader(bytes, name);
    QStringList header;
    Fault fault;
    Layout layout;
    if (!csvRecord(reader, maxColumns, &header, &fault)) {
        *error = reader.lineError(fault.line, fault.why);
        return false;
    }
    if (!layoutOf(header, &layout)) {
        *error = reader.lineError(1, notAListText());
        return false;
    }
    const auto next = [&](QStringList *cells, Fault *where) {
        return csvRecord(reader, layout.columns, cells, where);
    };
    return readRecords(reader, layout, next, list, error, maxDevices);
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

// The command line's table: the header's titles stand at the left of their
// columns, each cell padded with blanks to the next, through OutsideText::escaped().
bool parseTable(const QByteArray &bytes, const QString &name, List *list, QString *error,
                int maxDevices)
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
    if (!layoutOf(titles, &layout)) {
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
    return readRecords(reader, layout, next, list, error, maxDevices);
}

// Reads the whole file, up to one byte past maxFileBytes; false with
// *error holding the system's reason when a read fails. A failed read is
// never taken for the end of the file: only a read that returns nothing is.
bool readAll(QFile &file, QByteArray *bytes, QString *error)
{
    // A regular file's size, to read it with no copying as it grows; a
    // stream's pages are only taken as they are filled.
    const qint64 size = file.size();
    bytes->reserve(int(size > 0 ? qMin(size, maxFileBytes) + 1 : maxFileBytes + 1));
    while (bytes->size() <= maxFileBytes) {
        const int at = bytes->size();
        const qint64 wanted = qMin(readChunk, maxFileBytes + 1 - at);
        bytes->resize(int(at + wanted));
        const qint64 got = file.read(bytes->data() + at, wanted);
        bytes->resize(at + int(qMax<qint64>(got, 0)));
        if (got < 0) {
            *error = file.errorString();
            return false;
        }
        if (got == 0)
            break;
    }
    return true;
}

} // namespace

bool parse(const QByteArray &bytes, const QString &name, List *list, QString *error, int maxDevices)
{
    // A byte-order mark, as a spreadsheet may leave in a CSV it saved.
    const int mark = bytes.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    const QByteArray text = QByteArray::fromRawData(bytes.constData() + mark, bytes.size() - mark);
    int first = 0;
    while (first < text.size() && QByteArray(" \t\r\n").contains(text.at(first)))
        ++first;
    if (first == text.size()) {
        // Save writes an empty list as an empty file.
        *list = List();
        return true;
    }
    if (text.at(first) == '{')
        return parseObjects(text, name, list, error, maxDevices);
    // The table's first title is followed by blanks, the CSV's by a comma.
    if (text.startsWith(DeviceColumns::titles().constFirst().toLatin1() + "  "))
        return parseTable(text, name, list, error, maxDevices);
    return parseCsv(text, name, list, error, maxDevices);
}

namespace {

bool readOpenedBytes(QFile &file, const QString &path, QByteArray *bytes, QString *error)
{
    QByteArray read;
    QString reason;
    if (file.size() <= maxFileBytes && !readAll(file, &read, &reason)) {
        *error = FileError { path, reason }.message(QStringLiteral("%1: %2"));
        return false;
    }
    if (file.size() > maxFileBytes || read.size() > maxFileBytes) {
        *error = QCoreApplication::translate(
                     "SavedList", "%1: larger than %2 MiB, more than any list this tool saves")
                     .arg(OutsideText::path(path))
                     .arg(maxFileBytes / (1024 * 1024));
        return false;
    }
    *bytes = read;
    return true;
}

bool readOpened(QFile &file, const QString &path, List *list, QString *error, int maxDevices)
{
    QByteArray bytes;
    return readOpenedBytes(file, path, &bytes, error)
        && parse(bytes, path, list, error, maxDevices);
}

} // namespace

bool read(const QString &path, List *list, QString *error, int maxDevices)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        *error = FileError { path, file.errorString() }.message(QStringLiteral("%1: %2"));
        return false;
    }
    return readOpened(file, path, list, error, maxDevices);
}

bool readRegular(const QString &path, List *list, QString *error, int maxDevices)
{
    QFile file;
    FileError failure;
    if (!FileReader::openRegular(path, &file, &failure)) {
        *error = failure.message(QStringLiteral("%1: %2"));
        return false;
    }
    return readOpened(file, path, list, error, maxDevices);
}

bool readBytes(const QString &path, QByteArray *bytes, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        *error = FileError { path, file.errorString() }.message(QStringLiteral("%1: %2"));
        return false;
    }
    return readOpenedBytes(file, path, bytes, error);
}

bool readRegularBytes(const QString &path, QByteArray *bytes, QString *error)
{
    QFile file;
    FileError failure;
    if (!FileReader::openRegular(path, &file, &failure)) {
        *error = failure.message(QStringLiteral("%1: %2"));
        return false;
    }
    return readOpenedBytes(file, path, bytes, error);
}

FoundDevice deviceFromObject(const QJsonObject &object)
{
    FoundDevice found;
    DiscoveryProtocol::readDevice(object, found.device);
    found.device.typeName = DeviceClassifier::label(
        DeviceClassifier::classify(found.device.chip, found.device.devtype));
    return found;
}

QString keptText(const QString &text)
{
    // Every form is UTF-8, which has no place for a lone surrogate.
    QString kept = QString::fromUtf8(DeviceExport::visibleControls(text).toUtf8());
    while (kept.endsWith(QLatin1Char(' ')))
        kept.chop(1);
    return kept;
}

} // namespace SavedList
