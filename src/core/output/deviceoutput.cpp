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

QStringList row(const FoundDevice &found, bool withInterface)
{
    QStringList cells = DeviceColumns::texts(found.device);
    if (withInterface)
        cells << found.interfaceAddress;
    return cells;
}

QStringList forTerminal(QStringList cells)
{
    for (QString &cell : cells)
        cell = OutsideText::escaped(cell);
    return cells;
}

// Each column as wide as its widest cell, unless the table would then be
// more than twice the CSV's size: the widest columns are then narrowed to
// one width, the largest that keeps the table within that, never below a
// column's title.
QVector<int> tableWidths(const QStringList &titles, const QVector<int> &natural, int lines,
                         qint64 csvBytes)
{
    const int columns = int(natural.size());
    const auto total = [&](int cap) {
        qint64 sum = 0;
        for (int i = 0; i < columns; ++i)
            sum += qMin(natural.at(i), qMax(int(titles.value(i).size()), cap));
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
        widths[i] = qMin(natural.at(i), qMax(int(titles.value(i).size()), cap));
    return widths;
}

// cell within width: a longer one ends in an ellipsis, the mark of a cut,
// never between the halves of a surrogate pair.
QString cut(const QString &cell, int width)
{
    if (cell.size() <= width)
        return cell;
    int keep = qMax(0, width - 1);
    if (keep > 0 && cell.at(keep - 1).isHighSurrogate())
        --keep;
    return cell.left(keep) + QChar(0x2026);
}

QString shown(const QJsonValue &value)
{
    return value.isDouble() ? QString::number(value.toInt()) : value.toString();
}

} // namespace

QString interfaceColumnTitle() { return interfaceTitle; }

bool parseFormat(const QString &name, Format *format)
{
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
    return false;
}

QVector<QPair<QString, QJsonValue>> fields(const FoundDevice &found)
{
    QVector<QPair<QString, QJsonValue>> list;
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
    for (const auto &field : fields(found))
        object.insert(field.first, field.second);
    object.insert(QStringLiteral("warnings"),
                  QJsonArray::fromStringList(found.warnings + found.conflicts));
    return object;
}

QByteArray alignedTable(const QList<QStringList> &rows, qint64 csvBytes)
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
            const QString cell = cut(cells.at(i), widths.at(i));
            line += i + 1 < cells.size() ? cell.leftJustified(widths.at(i) + 2) : cell;
        }
        // Empty last cells leave no blanks behind.
        while (line.endsWith(QLatin1Char(' ')))
            line.chop(1);
        out += line.toUtf8() + '\n';
    }
    return out;
}

QByteArray table(const QList<FoundDevice> &devices, bool withInterface)
{
    QList<QStringList> rows;
    QStringList header = DeviceColumns::titles();
    if (withInterface)
        header << interfaceTitle;
    rows << header;
    for (const FoundDevice &found : devices)
        rows << forTerminal(row(found, withInterface));
    return alignedTable(rows, csv(devices, withInterface).size());
}

QByteArray jsonLines(const QList<FoundDevice> &devices)
{
    QByteArray out;
    for (const FoundDevice &found : devices)
        out += OutsideText::jsonLine(object(found));
    return out;
}

QByteArray csv(const QList<FoundDevice> &devices, bool withInterface)
{
    if (!withInterface)
        return DeviceExport::csvText(recordsOf(devices));
    QByteArray out = DeviceExport::csvLine(DeviceColumns::titles() << interfaceTitle);
    for (const FoundDevice &found : devices)
        out += DeviceExport::csvLine(row(found, true));
    return out;
}

QString tabSeparated(const QList<FoundDevice> &devices, bool withTitles, bool withInterface)
{
    QStringList titles = DeviceColumns::titles();
    if (withInterface)
        titles << interfaceTitle;
    QString out = withTitles ? DeviceExport::tabSeparatedLine(titles) : QString();
    for (const FoundDevice &found : devices)
        out += DeviceExport::tabSeparatedLine(row(found, withInterface));
    return out;
}

QByteArray render(Format format, const QList<FoundDevice> &devices, bool withInterface)
{
    switch (format) {
    case Format::Table:
        return table(devices, withInterface);
    case Format::Jsonl:
        return jsonLines(devices);
    case Format::Csv:
        return csv(devices, withInterface);
    case Format::Export:
        break;
    }
    return DeviceExport::text(recordsOf(devices));
}

QVector<FieldChange> changedFields(const FoundDevice &before, const FoundDevice &after)
{
    const auto old = fields(before);
    const auto now = fields(after);
    QVector<FieldChange> changes;
    for (int i = 0; i < now.size(); ++i) {
        if (old.at(i).second != now.at(i).second)
            changes << FieldChange { now.at(i).first, shown(old.at(i).second),
                                     shown(now.at(i).second) };
    }
    return changes;
}

QStringList changedKeys(const FoundDevice &before, const FoundDevice &after)
{
    QStringList keys;
    for (const FieldChange &change : changedFields(before, after))
        keys << change.key;
    return keys;
}

QByteArray eventLine(const DeviceTracker::Event &event, bool json)
{
    const QString name = DeviceTracker::changeName(event.change);
    const QVector<FieldChange> changes = event.change == DeviceTracker::Changed
        ? changedFields(event.before, event.device)
        : QVector<FieldChange>();
    if (json) {
        QJsonObject line = object(event.device);
        line.insert(QStringLiteral("event"), name);
        if (event.change == DeviceTracker::Changed) {
            QJsonArray keys;
            for (const FieldChange &change : changes)
                keys.append(change.key);
            line.insert(QStringLiteral("changed"), keys);
        }
        return OutsideText::jsonLine(line);
    }
    const DEVICEINFO &d = event.device.device;
    QStringList cells { name,   event.device.interfaceAddress, d.devmac, d.devaddr, d.typeName,
                        d.alias };
    for (const FieldChange &change : changes)
        cells << QStringLiteral("%1: %2 -> %3").arg(change.key, change.before, change.after);
    return forTerminal(cells).join(QLatin1Char('\t')).toUtf8() + '\n';
}

QString warningText(const FoundDevice &found, const QString &warning)
{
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
        const FoundDevice &first = found.at(group.members.constFirst());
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
