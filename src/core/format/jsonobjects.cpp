// SPDX-License-Identifier: MIT
#include "core/format/jsonobjects.h"

#include "core/format/jsonlinesformat.h"
#include "core/format/textformat.h"
#include "core/protocol/jsonkeys.h"

#include <QJsonDocument>
#include <QJsonObject>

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

// Ends the walk where the object that opens it closes, counting its keys
// and array items at every depth.
class ObjectWalk
{
public:
    ObjectEnd found;

    static QString tooLongText() { return FormatReader::tooLongText(); }
    void text(int, const char *, int) { }
    bool open(char bracket, int depth, int, QString *why)
    {
        found.nests = found.nests || depth > 1;
        return bracket != '[' || member(depth, why);
    }
    bool member(int, QString *why)
    {
        if (++m_members <= maxObjectMembers)
            return true;
        *why = QCoreApplication::translate("SavedList", "more than %1 keys and array items")
                   .arg(maxObjectMembers);
        return false;
    }
    bool close(int depth, int end, int line)
    {
        if (depth > 0)
            return false;
        found.end = end;
        found.line = line;
        return true;
    }

private:
    int m_members = 0;
};

// The end of the JSON object at the reader's position, found in one pass
// that holds it to the bounds before the parser and the repeated-key scan
// see it. *fault says why when there is none.
ObjectEnd objectEnd(const Reader &reader, Fault *fault)
{
    ObjectWalk walk;
    if (!JsonObjects::walk<maxDepth>(reader.bytes(), reader.pos(), reader.line(), walk, fault))
        return ObjectEnd();
    if (walk.found.end >= 0)
        return walk.found;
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
