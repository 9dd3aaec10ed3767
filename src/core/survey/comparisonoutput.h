// SPDX-License-Identifier: MIT
#ifndef COMPARISONOUTPUT_H
#define COMPARISONOUTPUT_H

#include "core/survey/devicecomparison.h"
#include "core/output/deviceoutput.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>

// The command line's forms of a comparison: DeviceOutput's, each device with
// its status (DeviceChange::name()) and, for a changed one, what
// the saved list showed: a Status and a Previous column in the table and the
// CSV, "status" and "previous" fields in JSON lines. Outside text is made
// safe as DeviceOutput makes it: through OutsideText::escaped() in the table, the one
// JSON writer (OutsideText::jsonLine()) for JSON lines.
namespace ComparisonOutput {

// What changed, for a person: "Firmware: V1.0.6; Name: Lobby" (the saved values).
QString previousText(const DeviceComparison::Entry &entry);
// What changed, for machines: the changed columns' keys with their saved values.
QJsonObject previousObject(const DeviceComparison::Entry &entry);

// Table, JSON lines or CSV; the export has no place for a status. With
// withPlace, the Location and Note columns DeviceOutput adds.
QByteArray render(DeviceOutput::Format format, const QList<DeviceComparison::Entry> &entries,
                  bool withInterface, bool withPlace = false);

} // namespace ComparisonOutput

#endif // COMPARISONOUTPUT_H
