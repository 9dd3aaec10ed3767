// SPDX-License-Identifier: MIT
#include "core/survey/comparisonoutput.h"

#include "core/list/devicecolumns.h"
#include "core/output/deviceexport.h"
#include "core/output/outsidetext.h"

namespace ComparisonOutput {

namespace {

QList<FoundDevice> devicesOf(const QList<DeviceComparison::Entry> &entries)
{
    QList<FoundDevice> devices;
    devices.reserve(entries.size());
    for (const auto &entry : entries)
        devices << entry.device;
    return devices;
}

QByteArray table(const QList<DeviceComparison::Entry> &entries, bool withInterface, bool withPlace)
{
    // DeviceOutput's table, with the two columns added at its right.
    QList<QByteArray> lines =
        DeviceOutput::table(devicesOf(entries), withInterface, withPlace).split('\n');
    lines.removeLast();
    QList<QStringList> added { { DeviceComparison::statusTitle(),
                                 DeviceComparison::previousTitle() } };
    for (const auto &entry : entries)
        added << QStringList { DeviceComparison::statusName(entry.status),
                               OutsideText::escaped(previousText(entry)) };
    int width = 0;
    int statusWidth = 0;
    for (int i = 0; i < lines.size(); ++i) {
        width = qMax(width, QString::fromUtf8(lines.at(i)).size());
        statusWidth = qMax(statusWidth, added.at(i).at(0).size());
    }
    QByteArray out;
    for (int i = 0; i < lines.size(); ++i) {
        QString line = QString::fromUtf8(lines.at(i)).leftJustified(width + 2)
            + added.at(i).at(0).leftJustified(statusWidth + 2) + added.at(i).at(1);
        while (line.endsWith(QLatin1Char(' ')))
            line.chop(1);
        out += line.toUtf8() + '\n';
    }
    return out;
}

QByteArray jsonLines(const QList<DeviceComparison::Entry> &entries)
{
    QByteArray out;
    for (const auto &entry : entries) {
        QJsonObject object = DeviceOutput::object(entry.device);
        object.insert(DeviceComparison::statusKey(), DeviceComparison::statusName(entry.status));
        if (entry.status == DeviceComparison::Changed)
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
        QStringList cells = DeviceColumns::texts(entry.device.device);
        if (withInterface)
            cells << entry.device.interfaceAddress;
        if (withPlace)
            cells << entry.device.location << entry.device.note;
        out += DeviceExport::csvLine(cells << DeviceComparison::statusName(entry.status)
                                           << previousText(entry));
    }
    return out;
}

} // namespace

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
    case DeviceOutput::Format::Table:
    case DeviceOutput::Format::Export:
        break;
    }
    return table(entries, withInterface, withPlace);
}

} // namespace ComparisonOutput
