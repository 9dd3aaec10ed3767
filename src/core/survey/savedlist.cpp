// SPDX-License-Identifier: MIT
#include "core/survey/savedlist.h"

#include "core/list/deviceclassifier.h"
#include "core/list/devicecolumns.h"
#include "core/survey/devicecomparison.h"
#include "core/output/deviceexport.h"
#include "core/output/deviceoutput.h"
#include "core/protocol/discoveryprotocol.h"
#include "core/protocol/jsonkeys.h"
#include "core/output/outsidetext.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

namespace SavedList {

namespace {

// Walks the bytes of a file and knows the line it is on.
class Reader
{
public:
    // The file's name is outside text, escaped once for every message.
    Reader(const QByteArray &bytes, const QString &name)
        : m_bytes(bytes), m_name(OutsideText::escaped(name))
    {
    }

    bool atEnd() const { return m_pos >= m_bytes.size(); }
    int line() const { return m_line; }
    char peek() const { return m_bytes.at(m_pos); }

    void advance(int count)
    {
        const int end = qMin(m_pos + count, int(m_bytes.size()));
        for (; m_pos < end; ++m_pos) {
            if (m_bytes.at(m_pos) == '\n')
                ++m_line;
        }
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

    // The end of the object or array that starts here, past its closing
    // brace; -1 when the file ends first.
    int containerEnd() const
    {
        int depth = 0;
        bool inString = false;
        for (int i = m_pos; i < m_bytes.size(); ++i) {
            const char c = m_bytes.at(i);
            if (inString) {
                if (c == '\\')
                    ++i;
                else if (c == '"')
                    inString = false;
            } else if (c == '"') {
                inString = true;
            } else if (c == '{' || c == '[') {
                ++depth;
            } else if ((c == '}' || c == ']') && --depth == 0) {
                return i + 1;
            }
        }
        return -1;
    }

    QByteArray mid(int end) const { return m_bytes.mid(m_pos, end - m_pos); }
    int pos() const { return m_pos; }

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

QString tooMany(int maxDevices)
{
    return QCoreApplication::translate("SavedList", "more than %1 devices, the most a list holds")
        .arg(maxDevices);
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

FoundDevice fromDeviceObject(const QJsonObject &object)
{
    FoundDevice found;
    DiscoveryProtocol::readDevice(object, found.device);
    found.device.typeName =
        DeviceClassifier::label(DeviceClassifier::classify(found.device.chip, found.device.devtype));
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

// The Save text and the JSON lines: objects back to back, the kind of the
// first one deciding what all of them must be.
bool parseObjects(const QByteArray &bytes, const QString &name, List *list, QString *error,
                  int maxDevices)
{
    enum Kind { Unknown, DeviceObjects, LineObjects } kind = Unknown;
    Reader reader(bytes, name);
    List result;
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
        const int end = reader.containerEnd();
        if (end < 0) {
            *error = reader.objectError(
                object, line, QCoreApplication::translate("SavedList", "the file ends inside it"));
            return false;
        }
        const QByteArray objectText = reader.mid(end);
        // Qt 5's parser would leak what such a repeat drops.
        if (JsonKeys::repeatsKeyAfterContainer(objectText)) {
            *error = reader.objectError(
                object, line, QCoreApplication::translate("SavedList", "a key stands twice"));
            return false;
        }
        QJsonParseError parseError;
        const QJsonDocument document = QJsonDocument::fromJson(objectText, &parseError);
        if (parseError.error != QJsonParseError::NoError) {
            *error = reader.objectError(object, line, parseError.errorString());
            return false;
        }
        const QJsonObject json = document.object();
        reader.advance(end - reader.pos());

        if (kind == Unknown)
            kind = isLineObject(json) ? LineObjects : isDeviceObject(json) ? DeviceObjects : Unknown;
        if (kind == LineObjects && json.contains(QLatin1String("report")))
            continue;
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
        if (result.devices.size() >= maxDevices) {
            *error = reader.objectError(object, line, tooMany(maxDevices));
            return false;
        }
        result.devices << (kind == LineObjects ? fromLineObject(json) : fromDeviceObject(json));
        result.hasInterfaces = result.hasInterfaces || !result.devices.constLast().interfaceAddress.isEmpty();
    }
    *list = result;
    return true;
}

// One CSV record from the reader's position: its fields, unquoted; false
// when a quote is not closed.
bool csvRecord(Reader &reader, const QByteArray &bytes, QStringList *fields)
{
    QByteArray field;
    bool quoted = false;
    while (!reader.atEnd()) {
        const char c = reader.peek();
        if (quoted) {
            if (c == '"' && reader.pos() + 1 < bytes.size() && bytes.at(reader.pos() + 1) == '"') {
                field += '"';
                reader.advance(2);
                continue;
            }
            if (c == '"')
                quoted = false;
            else
                field += c;
            reader.advance(1);
            continue;
        }
        if (c == '"' && field.isEmpty()) {
            quoted = true;
        } else if (c == ',') {
            *fields << DeviceExport::plainText(QString::fromUtf8(field));
            field.clear();
        } else if (c == '\n') {
            reader.advance(1);
            break;
        } else if (c != '\r') {
            field += c;
        }
        reader.advance(1);
    }
    if (quoted)
        return false;
    *fields << DeviceExport::plainText(QString::fromUtf8(field));
    return true;
}

bool parseCsv(const QByteArray &bytes, const QString &name, List *list, QString *error,
              int maxDevices)
{
    Reader reader(bytes, name);
    QStringList header;
    if (!csvRecord(reader, bytes, &header)) {
        *error = reader.lineError(
            1, QCoreApplication::translate("SavedList", "a quoted field is not closed"));
        return false;
    }
    // The table's columns, then those the command line may add, in its order.
    const QStringList columns = DeviceColumns::titles();
    const QStringList optional { DeviceOutput::interfaceColumnTitle(), DeviceComparison::statusTitle(),
                                 DeviceComparison::previousTitle() };
    int interfaceAt = -1;
    int statusAt = -1;
    bool known = header.mid(0, columns.size()) == columns;
    for (int i = columns.size(), next = 0; known && i < header.size(); ++i) {
        const int which = optional.indexOf(header.at(i), next);
        known = which >= 0;
        next = which + 1;
        if (which == 0)
            interfaceAt = i;
        else if (which == 1)
            statusAt = i;
    }
    if (!known) {
        *error = reader.lineError(
            1,
            QCoreApplication::translate("SavedList",
                                        "not a list this tool saves (expected the "
                                        "Save text, the CSV or JSON lines)"));
        return false;
    }

    List result;
    result.hasInterfaces = interfaceAt >= 0;
    while (true) {
        reader.skipLineEnds();
        if (reader.atEnd())
            break;
        const int line = reader.line();
        QStringList fields;
        if (!csvRecord(reader, bytes, &fields)) {
            *error = reader.lineError(
                line, QCoreApplication::translate("SavedList", "a quoted field is not closed"));
            return false;
        }
        if (fields.size() != header.size()) {
            *error = reader.lineError(
                line,
                QCoreApplication::translate("SavedList", "%1 fields where the header has %2")
                    .arg(fields.size())
                    .arg(header.size()));
            return false;
        }
        if (statusAt >= 0 && isMissingStatus(fields.at(statusAt)))
            continue;
        FoundDevice found;
        DEVICEINFO &d = found.device;
        bool ok = false;
        d.id = fields.at(DeviceColumns::Id).toInt(&ok);
        if (!ok) {
            *error = reader.lineError(
                line,
                QCoreApplication::translate("SavedList", "the ID \"%1\" is no whole number")
                    .arg(OutsideText::escaped(fields.at(DeviceColumns::Id).left(40))));
            return false;
        }
        d.typeName = fields.at(DeviceColumns::Type);
        d.alias = fields.at(DeviceColumns::Name);
        d.devmac = fields.at(DeviceColumns::Mac);
        d.devaddr = fields.at(DeviceColumns::Ip);
        d.devnetmask = fields.at(DeviceColumns::Netmask);
        d.devgateway = fields.at(DeviceColumns::Gateway);
        d.version = fields.at(DeviceColumns::Firmware);
        if (interfaceAt >= 0)
            found.interfaceAddress = fields.at(interfaceAt);
        if (result.devices.size() >= maxDevices) {
            *error = reader.lineError(line, tooMany(maxDevices));
            return false;
        }
        result.devices << found;
    }
    *list = result;
    return true;
}

} // namespace

bool parse(const QByteArray &bytes, const QString &name, List *list, QString *error,
           int maxDevices)
{
    // A byte-order mark, as a spreadsheet may leave in a CSV it saved.
    const QByteArray text = bytes.startsWith("\xEF\xBB\xBF") ? bytes.mid(3) : bytes;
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
    return parseCsv(text, name, list, error, maxDevices);
}

bool read(const QString &path, List *list, QString *error, int maxDevices)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("%1: %2").arg(OutsideText::escaped(path), file.errorString());
        return false;
    }
    // Read up to one byte past the bound, so that a file that grows, or one
    // that is no regular file, cannot make us read more.
    const QByteArray bytes = file.read(maxFileBytes + 1);
    if (bytes.size() > maxFileBytes) {
        *error = QCoreApplication::translate(
                     "SavedList", "%1: larger than %2 MiB, more than any list this tool saves")
                     .arg(OutsideText::escaped(path))
                     .arg(maxFileBytes / (1024 * 1024));
        return false;
    }
    return parse(bytes, path, list, error, maxDevices);
}

} // namespace SavedList
