// SPDX-License-Identifier: MIT
#include "core/site/sitefile.h"

#include "core/discoverytranslation.h"
#include "core/format/formatreader.h"
#include "core/format/jsonobjects.h"
#include "core/format/textformat.h"
#include "core/io/filewriter.h"
#include "core/list/devicetracker.h"
#include "core/output/outsidetext.h"
#include "core/survey/savedlist.h"

#include <QCoreApplication>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QVector>

#include <algorithm>

namespace SiteFile {

namespace {

// Turns a site (its details, expected devices, places by MAC and firmware targets) into one JSON
// document and back. parse() checks the size, looks at the first character, runs scan() over the
// raw text for bounds and line numbers, then has Qt parse it and DocumentReader fill a Site. Input
// that is not a site document goes to the saved-list parser and gives a site with devices only.
// The caller's Site is replaced only after a whole read succeeds. text() is the reverse of
// parse(), and write() saves what it returns.
const QString detailsKey = QStringLiteral("site");
const QString devicesKey = QStringLiteral("devices");
const QString placesKey = QStringLiteral("places");
const QString targetsKey = QStringLiteral("firmwareTargets");

// The document's own depth: it, its lists, their entries. A device's
// object may nest below its entry as deep as a saved list's.
constexpr int entryDepth = 3;
// One is taken off because an entry is level 3 of the document and also level 1 of a device. If a
// device alone may nest 10 levels, the document may nest 12.
constexpr int maxDepth = FormatReader::maxDepth + entryDepth - 1;

QString tr(const char *text) { return QCoreApplication::translate("SiteFile", text); }

// Where one pass over the document stopped, or the line of each entry of
// its lists, by the list's key.
struct Scan
{
    QString why;
    int line = 0;
    // Filled by DocumentWalk::open() as entries open, and read by DocumentReader::failEntry(),
    // since Qt's parsed values no longer know their lines.
    QHash<QString, QVector<int>> entryLines;
};

// The walk's bounds held over the whole document in one pass, and a saved
// list's beside them: no deeper nesting than a device there plus the document's own
// levels, no entry with more keys and items (counted at every depth) than a
// saved device, no list longer than maxEntries.
class DocumentWalk
{
public:
    DocumentWalk(int maxEntries, Scan *scan)
        : m_maxEntries(maxEntries)
        , m_scan(scan)
        , m_items(maxDepth + 2, 0)
    { }

    static QString tooLongText()
    {
        return tr("a text longer than %1 KiB").arg(FormatReader::maxFieldBytes / 1024);
    }
    void text(int depth, const char *begin, int size)
    {
        // In the root object the last text before a bracket opens is the key of the value that
        // bracket begins, so open() can take it as the list's name.
        if (depth == 1)
            m_lastKey = QString::fromUtf8(begin, size);
    }
    bool open(char bracket, int depth, int line, QString *why)
    {
        // A list's first entry has no comma before it: it counts on opening.
        m_items[depth] = bracket == '[' ? 1 : 0;
        // Kept apart from m_lastKey, so the name holds for every entry until the next bracket
        // opens at this depth.
        if (depth == 2)
            m_listKey = m_lastKey;
        // Each entry gets a fresh budget of members, and its line is noted here, the moment its
        // bracket opens.
        if (depth == entryDepth) {
            m_entryMembers = 0;
            m_scan->entryLines[m_listKey] << line;
        } else if (depth > entryDepth && bracket == '[') {
            // Below an entry the first item of an array is charged to the entry's budget as well.
            // An entry {"a":1,"b":[1,2,3]} comes to five: two keys and three items.
            return entryMember(why);
        }
        return true;
    }
    bool member(int depth, QString *why)
    {
        // Inside an entry, one count runs across all its depths, so splitting content over nested
        // objects gains no room. Above it, the root and each list are counted on their own against
        // m_maxEntries.
        if (depth >= entryDepth)
            return entryMember(why);
        // A list starts at 1 on opening, so with a bound of 4 the third comma brings it to 4 and
        // passes, and the fourth brings it to 5 and stops the walk.
        if (depth >= 1 && ++m_items[depth] > m_maxEntries) {
            *why = tr("more than %1 entries in one list or object").arg(m_maxEntries);
            return false;
        }
        return true;
    }
    // Nothing has to be undone on closing: open() resets the count of a depth when the next
    // bracket opens there.
    bool close(int, int, int) { return false; }

private:
    bool entryMember(QString *why)
    {
        // Counts first and compares after, so an entry with exactly maxObjectMembers passes and
        // the next member fails.
        if (++m_entryMembers <= FormatReader::maxObjectMembers)
            return true;
        *why =
            tr("an entry of more than %1 keys and array items").arg(FormatReader::maxObjectMembers);
        return false;
    }

    const int m_maxEntries;
    Scan *const m_scan;
    // Members of the entry being read, at every depth below it.
    int m_entryMembers = 0;
    // Entries counted so far in the open bracket at each depth. open() and member() index it by
    // depth without a check, so its size must stay above maxDepth if that bound changes.
    QVector<int> m_items;
    QString m_lastKey;
    QString m_listKey;
};

bool scan(const QByteArray &bytes, int maxEntries, Scan *result)
{
    // The walk writes entry lines straight into result. After a failure these cover only the part
    // read so far, and why and line tell where it stopped.
    DocumentWalk walk(maxEntries, result);
    FormatReader::Fault fault;
    if (JsonObjects::walk<maxDepth>(bytes, 0, 1, walk, &fault))
        return true;
    result->why = fault.why;
    result->line = fault.line;
    return false;
}

// How deep the brackets of JSON text nest, strings skipped.
int nesting(const QByteArray &json)
{
    // A count of brackets, not a check of the JSON: {"a":[1,{"b":"]"}]} gives 3, as the bracket in
    // the string is passed over. Broken text is left for the parser in deviceObject() to refuse.
    int depth = 0;
    int deepest = 0;
    bool inString = false;
    for (int i = 0; i < json.size(); ++i) {
        const char c = json.at(i);
        if (inString) {
            // Steps over the escaped character too. Otherwise an escaped quote would seem to end
            // the string, and brackets in the rest of it would be counted.
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '{' || c == '[') {
            deepest = qMax(deepest, ++depth);
        } else if (c == '}' || c == ']') {
            --depth;
        }
    }
    return deepest;
}

// A device's own JSON object, as Save writes it; one read from a CSV or
// table has none, and is written from its fields. So is one nested so deep
// that below the site's own levels the parser would no longer take the file.
QJsonObject deviceObject(const DEVICEINFO &d)
{
    if (!d.deviceJson.isEmpty()
        && nesting(d.deviceJson) <= FormatReader::maxDepth - (entryDepth - 1)) {
        // Text that does not parse to an object falls through to the fields below, so the device
        // is still written.
        const QJsonDocument own = QJsonDocument::fromJson(d.deviceJson);
        if (own.isObject())
            return own.object();
    }
    // These six are written even when empty. readDevices() refuses an entry that has neither a
    // devmac nor a devaddr key, so leaving out empty ones could make a saved site unreadable.
    QJsonObject object { { QStringLiteral("alias"), d.alias },
                         { QStringLiteral("devaddr"), d.devaddr },
                         { QStringLiteral("devmac"), d.devmac },
                         { QStringLiteral("version"), d.version },
                         { QStringLiteral("devnetmask"), d.devnetmask },
                         { QStringLiteral("devgateway"), d.devgateway } };
    // A negative number or an empty text means the device did not give the value. The key is then
    // left out, so that no -1 reaches the file as if it were reported.
    if (d.id >= 0)
        object.insert(QStringLiteral("id"), d.id);
    if (!d.chip.isEmpty())
        object.insert(QStringLiteral("chip"), d.chip);
    if (!d.devtype.isEmpty())
        object.insert(QStringLiteral("devtype"), d.devtype);
    if (d.httpport >= 0)
        object.insert(QStringLiteral("httpport"), d.httpport);
    return object;
}

// Reads the site document's parts; each bad entry named with its list and line.
class DocumentReader
{
public:
    DocumentReader(const QString &name, const Scan &scan, int maxDevices)
        : m_name(OutsideText::path(name))
        , m_scan(scan)
        , m_maxDevices(maxDevices)
    { }

    QString error() const { return m_error; }

    bool read(const QJsonObject &root, Site *site)
    {
        const QJsonValue format = root.value(formatKey());
        // toInt() gives 0 for a number that is not whole or does not fit an int, so 2.5 and
        // 3000000000 both fail the comparison. A missing key is not a double and fails first.
        if (!format.isDouble() || format.toDouble() < 1 || format.toDouble() != format.toInt())
            return fail(1, tr("\"%1\" is no format number").arg(formatKey()));
        // Refused before anything else is read, since a newer format may give the same keys
        // another meaning.
        if (format.toInt() > formatVersion)
            return fail(1,
                        tr("format %1, newer than this tool reads (%2)")
                            .arg(format.toInt())
                            .arg(formatVersion));
        // Stops at the first part that fails, so the error tells one fault. By then site may be
        // partly filled, which is why parse() passes a Site of its own.
        return readDetails(root.value(detailsKey), &site->details)
            && readDevices(root.value(devicesKey), &site->expected)
            && readPlaces(root.value(placesKey), &site->places)
            && readTargets(root.value(targetsKey), &site->targets);
    }

private:
    bool fail(int line, const QString &why)
    {
        m_error = tr("%1, line %2: %3").arg(m_name).arg(line).arg(why);
        return false;
    }
    bool failEntry(const QString &list, int index, const QString &why)
    {
        const QVector<int> lines = m_scan.entryLines.value(list);
        const int line = index < lines.size() ? lines.at(index) : 1;
        m_error =
            tr("%1, %2 entry %3 (line %4): %5").arg(m_name, list).arg(index + 1).arg(line).arg(why);
        return false;
    }

    // A text of at most limit characters; absent is empty.
    bool text(const QJsonValue &value, int limit, QString *out, QString *why)
    {
        // A null counts as absent. The output is cleared rather than left alone, so the caller
        // never sees an older value.
        if (value.isUndefined() || value.isNull()) {
            out->clear();
            return true;
        }
        if (!value.isString()) {
            *why = tr("not a text");
            return false;
        }
        // QString counts UTF-16 units, so a character outside the basic plane, such as an emoji,
        // uses two of the limit.
        if (value.toString().size() > limit) {
            *why = tr("longer than %1 characters").arg(limit);
            return false;
        }
        *out = value.toString();
        return true;
    }

    // Absent is an empty list.
    bool list(const QJsonValue &value, const QString &key, QJsonArray *out)
    {
        // Leaves *out untouched, so the caller must pass an empty array.
        if (value.isUndefined() || value.isNull())
            return true;
        if (!value.isArray())
            return fail(1, tr("\"%1\" is not a list").arg(key));
        *out = value.toArray();
        return true;
    }

    bool readDetails(const QJsonValue &value, Details *details)
    {
        if (value.isUndefined() || value.isNull())
            return true;
        if (!value.isObject())
            return fail(1, tr("\"%1\" is not an object").arg(detailsKey));
        const QJsonObject object = value.toObject();
        // Pairs each key with the member it fills, so reading, the length limit and the error text
        // are the same for all. A new detail needs a line here and one in text().
        const QPair<const char *, QString *> fields[] = {
            { "name", &details->name },       { "customer", &details->customer },
            { "address", &details->address }, { "contact", &details->contact },
            { "notes", &details->notes },
        };
        for (const auto &field : fields) {
            QString why;
            if (!text(object.value(QLatin1String(field.first)), maxDetailLength, field.second,
                      &why))
                return fail(1, tr("the site's %1: %2").arg(QLatin1String(field.first), why));
        }
        return true;
    }

    bool readDevices(const QJsonValue &value, QList<FoundDevice> *devices)
    {
        QJsonArray array;
        if (!list(value, devicesKey, &array))
            return false;
        // scan() allows lists of twice maxDevices for the sake of places, so devices need their
        // own bound. The index passed is that of the first entry too many: with a limit of 500 the
        // error names entry 501.
        if (array.size() > m_maxDevices)
            return failEntry(
                devicesKey, m_maxDevices,
                DiscoveryTranslation::counted(
                    "SiteFile",
                    QT_TRANSLATE_N_NOOP("SiteFile", "more than %n devices, the most a list holds"),
                    quint64(m_maxDevices)));
        for (int i = 0; i < array.size(); ++i) {
            if (!array.at(i).isObject())
                return failEntry(devicesKey, i, tr("not a device's object"));
            const QJsonObject object = array.at(i).toObject();
            // Only the presence of a key is asked for, not a value in it, which matches what
            // deviceObject() writes for a device with empty fields.
            if (!object.contains(QLatin1String("devmac"))
                && !object.contains(QLatin1String("devaddr")))
                return failEntry(devicesKey, i, tr("a device with neither MAC nor address"));
            *devices << TextFormat::deviceFromObject(object);
        }
        return true;
    }

    bool readPlaces(const QJsonValue &value, QMap<QString, Place> *places)
    {
        QJsonArray array;
        if (!list(value, placesKey, &array))
            return false;
        // Places have no bound of their own here; the one scan() held on every list is what limits
        // them.
        for (int i = 0; i < array.size(); ++i) {
            if (!array.at(i).isObject())
                return failEntry(placesKey, i, tr("not an object"));
            const QJsonObject object = array.at(i).toObject();
            QString mac;
            Place place;
            QString why;
            const QPair<const char *, QString *> fields[] = { { "room", &place.room },
                                                              { "rack", &place.rack },
                                                              { "note", &place.note } };
            if (!text(object.value(QLatin1String("mac")), maxPlaceLength, &mac, &why))
                return failEntry(placesKey, i, tr("mac: %1").arg(why));
            // Must be the same key function that placeOf() and setPlace() use, or a place read
            // from the file would not be found for its device. An empty key is refused because it
            // ties the place to no device.
            const QString key = DeviceTracker::macKey(mac);
            if (key.isEmpty())
                return failEntry(placesKey, i, tr("no MAC address"));
            for (const auto &field : fields) {
                if (!text(object.value(QLatin1String(field.first)), maxPlaceLength, field.second,
                          &why))
                    return failEntry(placesKey, i,
                                     QStringLiteral("%1: %2").arg(QLatin1String(field.first), why));
            }
            // QMap::insert() would silently replace the earlier place, so a second one for the
            // same key is an error. The message shows the MAC as the file spells it, not the key.
            if (places->contains(key))
                return failEntry(placesKey, i,
                                 tr("a second place for %1").arg(OutsideText::escaped(mac)));
            places->insert(key, place);
        }
        return true;
    }

    bool readTargets(const QJsonValue &value, QMap<QString, QString> *targets)
    {
        QJsonArray array;
        if (!list(value, targetsKey, &array))
            return false;
        if (array.size() > maxTargets)
            return failEntry(targetsKey, maxTargets,
                             tr("more than %1 models with a target firmware").arg(maxTargets));
        for (int i = 0; i < array.size(); ++i) {
            if (!array.at(i).isObject())
                return failEntry(targetsKey, i, tr("not an object"));
            const QJsonObject object = array.at(i).toObject();
            QString model;
            QString firmware;
            QString why;
            // The second text is not read when the first fails, so why belongs to the one that
            // failed.
            if (!text(object.value(QLatin1String("model")), maxPlaceLength, &model, &why)
                || !text(object.value(QLatin1String("firmware")), maxPlaceLength, &firmware, &why))
                return failEntry(targetsKey, i, why);
            // text() turns an absent key into an empty text, so this catches a missing model or
            // firmware as well as a blank one.
            if (model.isEmpty() || firmware.isEmpty())
                return failEntry(targetsKey, i, tr("a model and a firmware are both needed"));
            if (targets->contains(model))
                return failEntry(targetsKey, i,
                                 tr("a second target for %1").arg(OutsideText::escaped(model)));
            targets->insert(model, firmware);
        }
        return true;
    }

    const QString m_name;
    // Held by reference: the Scan must outlive the reader, as it does in parse().
    const Scan &m_scan;
    const int m_maxDevices;
    QString m_error;
};

// A saved list of the tool's other forms, as a site with only its devices.
bool parseList(const QByteArray &bytes, const QString &name, Site *site, QString *error,
               int maxDevices)
{
    SavedList::List list;
    if (!SavedList::parse(bytes, name, &list, error, maxDevices))
        return false;
    // Starts from an empty Site, so details, places and targets that *site held before are gone
    // after a successful read. On failure *site is not touched.
    Site result;
    result.expected = list.devices;
    *site = result;
    return true;
}

} // namespace

QString Place::location() const
{
    // Collects only the filled parts, so no comma is left hanging: room "B12" with rack "3" gives
    // "B12, 3", and the rack alone gives "3". The note is not part of it.
    QStringList parts;
    if (!room.isEmpty())
        parts << room;
    if (!rack.isEmpty())
        parts << rack;
    return parts.join(QStringLiteral(", "));
}

Place Site::placeOf(const DEVICEINFO &device) const
{
    const QString key = DeviceTracker::macKey(device.devmac);
    // A device without a usable MAC has no place, and neither does one whose key is not in the
    // map; both give an empty Place.
    return key.isEmpty() ? Place() : places.value(key);
}

bool Site::setPlace(const DEVICEINFO &device, const Place &place)
{
    const QString key = DeviceTracker::macKey(device.devmac);
    // False tells the caller that nothing was stored, as there is no key to find the place by
    // again.
    if (key.isEmpty())
        return false;
    // Setting an empty place is how one is removed. Removing a key that is not there does no harm
    // and still returns true.
    if (place.isEmpty())
        places.remove(key);
    else
        places.insert(key, place);
    return true;
}

void Site::place(FoundDevice *found) const
{
    // Location and note are overwritten even when no place is known, so a device taken from
    // another site does not keep that site's texts.
    const Place place = placeOf(found->device);
    found->location = place.location();
    found->note = place.note;
}

QList<FoundDevice> Site::placed(QList<FoundDevice> found) const
{
    // Works on the copy passed by value; the caller's list stays as it was.
    for (FoundDevice &device : found)
        place(&device);
    return found;
}

QByteArray text(const Site &site)
{
    QJsonObject root;
    // The order of these inserts does not show in the file, as QJsonObject keeps its keys sorted.
    // DocumentReader finds each part by key, so it does not depend on the order either.
    root.insert(formatKey(), formatVersion);
    root.insert(detailsKey,
                QJsonObject { { QStringLiteral("name"), site.details.name },
                              { QStringLiteral("customer"), site.details.customer },
                              { QStringLiteral("address"), site.details.address },
                              { QStringLiteral("contact"), site.details.contact },
                              { QStringLiteral("notes"), site.details.notes } });
    QJsonArray devices;
    for (const FoundDevice &found : site.expected)
        devices.append(deviceObject(found.device));
    root.insert(devicesKey, devices);
    // A place carries the MAC as the device reports it where the site
    // expects that device, so a person reading the file finds it.
    QHash<QString, QString> shownMac;
    // Of several devices with one key, the last one's spelling is used. Devices without a MAC may
    // meet under the empty key, which readPlaces() and setPlace() never store a place under.
    for (const FoundDevice &found : site.expected)
        shownMac.insert(DeviceTracker::macKey(found.device.devmac), found.device.devmac);
    QJsonArray places;
    for (auto it = site.places.cbegin(); it != site.places.cend(); ++it) {
        // setPlace() stores no empty place, but readPlaces() accepts an entry with just a MAC, so
        // one can still be in the map.
        if (it->isEmpty())
            continue;
        // A place whose device is not expected falls back to its key as the MAC. Either form goes
        // through macKey() again on reading.
        places.append(QJsonObject { { QStringLiteral("mac"), shownMac.value(it.key(), it.key()) },
                                    { QStringLiteral("room"), it->room },
                                    { QStringLiteral("rack"), it->rack },
                                    { QStringLiteral("note"), it->note } });
    }
    root.insert(placesKey, places);
    QJsonArray targets;
    for (auto it = site.targets.cbegin(); it != site.targets.cend(); ++it)
        targets.append(QJsonObject { { QStringLiteral("model"), it.key() },
                                     { QStringLiteral("firmware"), it.value() } });
    root.insert(targetsKey, targets);
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

bool parse(const QByteArray &bytes, const QString &name, Site *site, QString *error, int maxDevices)
{
    // Checked first, so that neither the scan nor a parser starts on an oversized input.
    if (bytes.size() > FormatReader::maxFileBytes) {
        *error = tr("%1: larger than %2 MiB, more than any list this tool saves")
                     .arg(OutsideText::path(name))
                     .arg(FormatReader::maxFileBytes / (1024 * 1024));
        return false;
    }
    // A byte-order mark, as an editor may leave in a site it saved.
    const int mark = bytes.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    // Shares the memory of bytes without a copy, so it must not outlive them. The list parser is
    // still handed bytes itself, mark included.
    const QByteArray text = QByteArray::fromRawData(bytes.constData() + mark, bytes.size() - mark);
    // A site is one JSON object; the CSV and the table never begin with a brace.
    const int first = int(std::find_if(text.cbegin(), text.cend(),
                                       [](char c) { return !QByteArray(" \t\r\n").contains(c); })
                          - text.cbegin());
    // Empty or all-blank text leaves first at the size, so that test has to come before at().
    if (first >= text.size() || text.at(first) != '{')
        return parseList(bytes, name, site, error, maxDevices);
    // The scan runs on any text that begins with a brace, before it is known to be a site, so a
    // saved list in that form must keep within these bounds too.
    Scan scanned;
    // Places may outnumber the devices expected: they stay for a device
    // that is missing from this visit's list.
    if (!scan(text, 2 * maxDevices, &scanned)) {
        *error =
            tr("%1, line %2: %3").arg(OutsideText::path(name)).arg(scanned.line).arg(scanned.why);
        return false;
    }
    // Qt takes one document only, so objects back to back give a parse error, while a single saved
    // device parses but lacks the format key. Both go to the list parser, and so does a damaged
    // site that passed the scan; the error is then the list parser's.
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(text, &parseError);
    // The Save text: devices' own objects, back to back, none of them a site.
    if (parseError.error != QJsonParseError::NoError || !document.isObject()
        || !document.object().contains(formatKey()))
        return parseList(bytes, name, site, error, maxDevices);
    DocumentReader reader(name, scanned, maxDevices);
    // Filled apart from *site, so a document that fails halfway leaves the caller's site as it
    // was.
    Site result;
    if (!reader.read(document.object(), &result)) {
        *error = reader.error();
        return false;
    }
    *site = result;
    return true;
}

bool read(const QString &path, Site *site, QString *error, int maxDevices)
{
    QByteArray bytes;
    // The path doubles as the name in parse()'s messages. If the bytes cannot be read, parse() is
    // not called and the error is the reader's.
    return SavedList::readBytes(path, &bytes, error) && parse(bytes, path, site, error, maxDevices);
}

bool readRegular(const QString &path, Site *site, QString *error, int maxDevices)
{
    QByteArray bytes;
    // Differs from read() only in how SavedList fetches the bytes; the parsing and its bounds are
    // the same.
    return SavedList::readRegularBytes(path, &bytes, error)
        && parse(bytes, path, site, error, maxDevices);
}

bool write(const QString &path, const Site &site, FileError *error)
{
    // The one place a site is written.
    return FileWriter::write(path, text(site), FileWriter::Options(), error);
}

Site withExpected(Site site, const QList<FoundDevice> &found)
{
    // Only the expected devices are replaced. Details, places and targets stay, so a place is kept
    // even when its device is not in found.
    site.expected.clear();
    // Takes each device as a copy on purpose, since the fields cleared below must stay in the
    // caller's list. They belong to one search or come from the site's places, and text() writes
    // none of them from here; place() can fill location and note again.
    for (FoundDevice device : found) {
        device.warnings.clear();
        device.conflicts.clear();
        device.location.clear();
        device.note.clear();
        device.sender.clear();
        site.expected << device;
    }
    return site;
}

} // namespace SiteFile
