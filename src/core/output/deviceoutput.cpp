// SPDX-License-Identifier: MIT
#include "core/output/deviceoutput.h"

#include "core/list/devicecolumns.h"
#include "core/output/deviceexport.h"
#include "core/output/outsidetext.h"

#include <QCoreApplication>
#include <QJsonArray>

#include <utility>

namespace DeviceOutput {

namespace {

const QString interfaceTitle = QStringLiteral("Interface");
const QString locationTitle = QStringLiteral("Location");
const QString noteTitle = QStringLiteral("Note");

QStringList forTerminal(QStringList cells)
{
    // Works on the function's own copy of the list. Cells are escaped one by one before
    // eventLine() joins them, so the tabs it puts between them do not pass through the escaping.
    for (QString &cell : cells)
        cell = OutsideText::escaped(cell);
    return cells;
}

QString shown(const QJsonValue &value)
{
    // QJsonValue holds numbers as doubles; going through int makes 80 read "80". A value that is
    // neither number nor string comes out empty.
    return value.isDouble() ? QString::number(value.toInt()) : value.toString();
}

} // namespace

QString interfaceColumnTitle() { return interfaceTitle; }
QString locationColumnTitle() { return locationTitle; }
QString noteColumnTitle() { return noteTitle; }

QStringList columnTitles(bool withInterface, bool withPlace)
{
    // The optional titles must be added in the same order as the values in cells(), and callers
    // must pass both functions the same flags, or titles and values no longer line up.
    QStringList titles = DeviceColumns::titles();
    if (withInterface)
        titles << interfaceTitle;
    if (withPlace)
        titles << locationTitle << noteTitle;
    return titles;
}

QStringList cells(const FoundDevice &found, bool withInterface, bool withPlace)
{
    // Same order as columnTitles(). The optional cells are added even when their text is empty, so
    // each row has the same number of cells for the same flags.
    QStringList texts = DeviceColumns::texts(found.device);
    if (withInterface)
        texts << found.interfaceAddress;
    if (withPlace)
        texts << found.location << found.note;
    return texts;
}

bool parseFormat(const QString &name, Format *format)
{
    // Names are compared exactly, case included: "csv" matches, "CSV" does not.
    static const QPair<const char *, Format> names[] = { { "table", Format::Table },
                                                         { "jsonl", Format::Jsonl },
                                                         { "csv", Format::Csv },
                                                         { "export", Format::Export } };
    for (const auto &entry : names) {
        if (name == QLatin1String(entry.first)) {
            *format = entry.second;
            return true;
        }
    }
    // *format is left as it was, so a caller's default survives an unknown name.
    return false;
}

QVector<QPair<QString, QJsonValue>> fields(const FoundDevice &found)
{
    QVector<QPair<QString, QJsonValue>> list;
    // The table's columns come first, then four more values. No entry is left out for being empty:
    // changedFields() pairs two of these lists by index and needs the same keys at the same
    // places.
    for (int i = 0; i < DeviceColumns::Count; ++i)
        list << qMakePair(QString::fromLatin1(DeviceColumns::at(i).key),
                          QJsonValue(DeviceColumns::text(found.device, i)));
    list << qMakePair(QStringLiteral("httpport"), QJsonValue(found.device.httpport))
         << qMakePair(QStringLiteral("chip"), QJsonValue(found.device.chip))
         << qMakePair(QStringLiteral("devtype"), QJsonValue(found.device.devtype))
         << qMakePair(QStringLiteral("interface"), QJsonValue(found.interfaceAddress));
    return list;
}

QJsonObject object(const FoundDevice &found)
{
    QJsonObject object;
    // QJsonObject keeps its members sorted by key, so the order of fields() does not carry over,
    // and inserting a key again replaces its value.
    for (const auto &field : fields(found))
        object.insert(field.first, field.second);
    // Present for each device, as an empty array when there is nothing to warn of.
    object.insert(QStringLiteral("warnings"),
                  QJsonArray::fromStringList(found.warnings + found.conflicts));
    // A site's place, where the device has one.
    if (!found.location.isEmpty() || !found.note.isEmpty()) {
        // If either text is set both keys are written, the other perhaps as an empty string, so a
        // reader finds the two together or not at all.
        object.insert(QStringLiteral("location"), found.location);
        object.insert(QStringLiteral("note"), found.note);
    }
    return object;
}

QString tabSeparated(const QList<FoundDevice> &devices, bool withTitles, bool withInterface)
{
    // The place is left out of titles and rows alike; the two false arguments have to agree.
    QString out = withTitles ? DeviceExport::tabSeparatedLine(columnTitles(withInterface, false))
                             : QString();
    for (const FoundDevice &found : devices)
        out += DeviceExport::tabSeparatedLine(cells(found, withInterface, false));
    return out;
}

QVector<FieldChange> changedFields(const FoundDevice &before, const FoundDevice &after)
{
    // Compares just what fields() lists. The interface is among it, so a device seen on another
    // interface counts as changed; warnings, location and note are not, so a difference there
    // yields nothing.
    const auto old = fields(before);
    const auto now = fields(after);
    QVector<FieldChange> changes;
    for (int i = 0; i < now.size(); ++i) {
        // Type and value are both compared. A port going from 80 to 8080 gives { "httpport", "80",
        // "8080" }.
        if (old.at(i).second != now.at(i).second)
            changes << FieldChange { now.at(i).first, shown(old.at(i).second),
                                     shown(now.at(i).second) };
    }
    return changes;
}

QStringList changedKeys(const FoundDevice &before, const FoundDevice &after)
{
    // Keys come in the order of fields(), the same order eventLine() uses for its changes.
    QStringList keys;
    for (const FieldChange &change : changedFields(before, after))
        keys << change.key;
    return keys;
}

QByteArray eventLine(const DeviceTracker::Event &event, bool json)
{
    // A device back after it had gone is told as new, as it always was.
    const QString name = DeviceChange::name(event.change == DeviceChange::Back ? DeviceChange::New
                                                                               : event.change);
    // event.before is read for a Changed event alone; for the others the list stays empty and adds
    // nothing to the line.
    const QVector<FieldChange> changes = event.change == DeviceChange::Changed
        ? changedFields(event.before, event.device)
        : QVector<FieldChange>();
    if (json) {
        QJsonObject line = object(event.device);
        line.insert(QStringLiteral("event"), name);
        // The JSON line names just the keys that changed, since the object already holds the new
        // values. The key "changed" is there for each Changed event, with an empty array if no
        // field differs.
        if (event.change == DeviceChange::Changed) {
            QJsonArray keys;
            for (const FieldChange &change : changes)
                keys.append(change.key);
            line.insert(QStringLiteral("changed"), keys);
        }
        return OutsideText::jsonLine(line);
    }
    const DEVICEINFO &d = event.device.device;
    // Six cells in a fixed order, then one more for each change, so a reader can rely on the
    // position of the first six.
    QStringList cells { name,   event.device.interfaceAddress, d.devmac, d.devaddr, d.typeName,
                        d.alias };
    // Gives cells such as "httpport: 80 -> 8080". Passing the three texts to one arg() call fills
    // them in a single pass, so a "%2" inside a device's value is not taken for a placeholder.
    for (const FieldChange &change : changes)
        cells << QStringLiteral("%1: %2 -> %3").arg(change.key, change.before, change.after);
    return forTerminal(cells).join(QLatin1Char('\t')).toUtf8() + '\n';
}

QString warningText(const FoundDevice &found, const QString &warning)
{
    // Escapes the finished sentence, so the device's own texts and the warning are covered
    // together.
    return OutsideText::escaped(
        QCoreApplication::translate("DeviceOutput", "warning: device %1 (%2) on %3: %4")
            .arg(found.device.devmac, found.device.devaddr, found.interfaceAddress, warning));
}

QStringList warningLines(const QList<FoundDevice> &found,
                         const QList<DeviceWarnings::Group> &groups)
{
    QStringList lines;
    lines.reserve(groups.size());
    for (const DeviceWarnings::Group &group : groups) {
        // The members are indexes into found, so groups must have been made from this same list,
        // and each group needs at least one member.
        const FoundDevice &first = found.at(group.members.constFirst());
        // A lone device is named by its addresses. A group of several gets one line that names the
        // interface of its first member and not the devices.
        if (group.members.size() == 1)
            lines << warningText(first, group.text);
        else
            lines << OutsideText::escaped(
                QCoreApplication::translate("DeviceOutput", "warning: on %1: %2")
                    .arg(first.interfaceAddress, group.text));
    }
    return lines;
}

} // namespace DeviceOutput
