// SPDX-License-Identifier: MIT
#include "core/format/jsonobjects.h"

#include "core/format/jsonlinesformat.h"
#include "core/format/textformat.h"
#include "core/protocol/jsonkeys.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <bitset>

namespace JsonObjects {

using namespace FormatReader;

namespace {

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

// The command line's account of a search that found nothing, among its
// JSON lines or alone.
bool isReport(const QJsonObject &object)
{
    return object.contains(QLatin1String("report")) && !JsonLinesFormat::isDevice(object)
        && !TextFormat::isDevice(object);
}

} // namespace

bool read(const QByteArray &bytes, const QString &name, List *list, QString *error,
          const Options &options)
{
    const int maxDevices = options.maxDevices;
    enum Kind { Unknown, DeviceObjects, LineObjects } kind = Unknown;
    Reader reader(bytes, name);
    List result;
    JsonLinesFormat::WatchReplay watch;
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
            kind = JsonLinesFormat::isDevice(json) ? LineObjects
                : TextFormat::isDevice(json)       ? DeviceObjects
                                                   : Unknown;
        const bool fits = kind == LineObjects ? JsonLinesFormat::isDevice(json)
                                              : TextFormat::isDevice(json);
        if (!fits) {
            *error = reader.objectError(
                object, line,
                QCoreApplication::translate("SavedList", "not a device of a list this tool saves"));
            return false;
        }
        if (kind == LineObjects
            && json.value(options.words.statusKey).toString() == options.words.missing)
            continue;
        if (kind == LineObjects && JsonLinesFormat::WatchReplay::isEvent(json)) {
            watched = true;
            if (!watch.apply(json, JsonLinesFormat::fromObject(json), maxDevices)) {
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
        result.devices << (kind == LineObjects ? JsonLinesFormat::fromObject(json)
                                               : TextFormat::fromObject(json));
        result.hasInterfaces = result.hasInterfaces
            || !result.devices.constLast().interfaceAddress.isEmpty();
    }
    if (watched)
        result.devices = watch.devices() + result.devices;
    *list = result;
    return true;
}

} // namespace JsonObjects
