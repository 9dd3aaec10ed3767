// SPDX-License-Identifier: MIT
#include "core/format/tableformat.h"
#include "core/survey/comparisonoutput.h"

#include "core/list/devicecolumns.h"
#include "core/output/deviceexport.h"
#include "core/output/outsidetext.h"

namespace ComparisonOutput {

namespace {

// Renders a comparison as bytes in one of three forms. render() picks the form; each walks the
// entries in the order given, takes a device's own cells or object from DeviceOutput and adds the
// status and the saved values, which previousText() joins for table and CSV and previousObject()
// keeps apart for JSON. No state is kept between calls. csv() is declared ahead because table()
// needs the CSV's size.
QByteArray csv(const QList<DeviceComparison::Entry> &entries, bool withInterface, bool withPlace);

QByteArray table(const QList<DeviceComparison::Entry> &entries, bool withInterface, bool withPlace)
{
    // DeviceOutput's table, with the two columns added at its right.
    QList<QStringList> rows { DeviceOutput::columnTitles(withInterface, withPlace)
                              << DeviceComparison::statusTitle()
                              << DeviceComparison::previousTitle() };
    for (const auto &entry : entries) {
        QStringList cells = DeviceOutput::cells(entry.device, withInterface, withPlace);
        cells << DeviceChange::name(entry.status) << previousText(entry);
        // Runs after the status and saved values are appended, so that they are escaped too: a
        // saved value is as much outside text as a found one.
        for (QString &cell : cells)
            cell = OutsideText::escaped(cell);
        rows << cells;
    }
    // The size passed is that of the same entries as CSV, so a table costs a full CSV rendering as
    // well.
    return TableFormat::aligned(rows, csv(entries, withInterface, withPlace).size());
}

QByteArray jsonLines(const QList<DeviceComparison::Entry> &entries)
{
    QByteArray out;
    for (const auto &entry : entries) {
        QJsonObject object = DeviceOutput::object(entry.device);
        object.insert(DeviceComparison::statusKey(), DeviceChange::name(entry.status));
        // For the other statuses the key is absent, where the table and the CSV keep an empty cell
        // so that their columns line up.
        if (entry.status == DeviceChange::Changed)
            object.insert(DeviceComparison::previousKey(), previousObject(entry));
        out += OutsideText::jsonLine(object);
    }
    return out;
}

QByteArray csv(const QList<DeviceComparison::Entry> &entries, bool withInterface, bool withPlace)
{
    QStringList header = DeviceOutput::columnTitles(withInterface, withPlace);
    QByteArray out = DeviceExport::csvLine(header << DeviceComparison::statusTitle()
                                                  << DeviceComparison::previousTitle());
    for (const auto &entry : entries) {
        QStringList cells = DeviceOutput::cells(entry.device, withInterface, withPlace);
        out += DeviceExport::csvLine(cells << DeviceChange::name(entry.status)
                                           << previousText(entry));
    }
    return out;
}

} // namespace

// The parts follow the order of entry.changes; an entry without changes gives an empty text.
QString previousText(const DeviceComparison::Entry &entry)
{
    QStringList parts;
    for (const auto &change : entry.changes)
        parts << QStringLiteral("%1: %2").arg(QLatin1String(DeviceColumns::at(change.column).title),
                                              change.before);
    return parts.join(QStringLiteral("; "));
}

QJsonObject previousObject(const DeviceComparison::Entry &entry)
{
    QJsonObject object;
    for (const auto &change : entry.changes)
        object.insert(QLatin1String(DeviceColumns::at(change.column).key), change.before);
    return object;
}

QByteArray render(DeviceOutput::Format format, const QList<DeviceComparison::Entry> &entries,
                  bool withInterface, bool withPlace)
{
    switch (format) {
    case DeviceOutput::Format::Jsonl:
        return jsonLines(entries);
    case DeviceOutput::Format::Csv:
        return csv(entries, withInterface, withPlace);
    // An export request ends in the table, not in an empty result.
    case DeviceOutput::Format::Table:
    case DeviceOutput::Format::Export:
        break;
    }
    return table(entries, withInterface, withPlace);
}

} // namespace ComparisonOutput
