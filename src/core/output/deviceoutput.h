// SPDX-License-Identifier: MIT
#ifndef DEVICEOUTPUT_H
#define DEVICEOUTPUT_H

#include "core/list/devicetracker.h"
#include "core/list/devicewarnings.h"
#include "core/list/founddevice.h"
#include "core/output/outsidetext.h"

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QPair>
#include <QVector>

// What the command line tells of devices: the names of its output forms
// (each written and read in core/format, ListFormats::render() choosing),
// a device's fields for machines, a watch's events and the warnings. The
// window, when it lists devices of several addresses, copies them with the
// Interface column through tabSeparated().
namespace DeviceOutput {

enum class Format { Table, Jsonl, Csv, Export };

// The title of the column that --all-interfaces adds to the table and CSV.
QString interfaceColumnTitle();
// The titles of the columns that a site's places (--site) add after it:
// where each device is mounted and the note about it.
QString locationColumnTitle();
QString noteColumnTitle();
// The table's and the CSV's titles: the columns, then those added.
QStringList columnTitles(bool withInterface, bool withPlace);
// A device's cells under columnTitles(), as the device and site tell them.
QStringList cells(const FoundDevice &found, bool withInterface, bool withPlace);

// "table", "jsonl", "csv" or "export"; false for anything else.
bool parseFormat(const QString &name, Format *format);

// A device's fields for machines, in order: the columns under their keys,
// then httpport, chip, devtype and interface. Events and JSON share them.
QVector<QPair<QString, QJsonValue>> fields(const FoundDevice &found);

// fields() as one JSON object, with a "warnings" array of texts: the
// device's own warnings, then its conflicts; and "location" and "note"
// where a site gave it either.
QJsonObject object(const FoundDevice &found);

// DeviceExport::tabSeparatedText(), with an Interface column when withInterface.
QString tabSeparated(const QList<FoundDevice> &devices, bool withTitles, bool withInterface);
// A field of fields() whose value differs between two sightings, with
// both values as text.
struct FieldChange
{
    QString key;
    QString before;
    QString after;
};
QVector<FieldChange> changedFields(const FoundDevice &before, const FoundDevice &after);
// The keys of changedFields().
QStringList changedKeys(const FoundDevice &before, const FoundDevice &after);

// One watch event as a line ending in LF. As text: the event, interface,
// MAC, IP, type and name, tab-separated, and for a change what changed as
// "key: old -> new", each through OutsideText::escaped(); as JSON: object() with
// "event" (and "changed", the keys), escaped as JsonLinesFormat::write() is.
QByteArray eventLine(const DeviceTracker::Event &event, bool json);

// A warning about a device for standard error, without line end, through
// OutsideText::escaped().
QString warningText(const FoundDevice &found, const QString &warning);

// The groups of warnings (DeviceWarnings::byCause() or a part of it) of one
// interface's devices as lines for standard error, without line ends,
// through OutsideText::escaped(): a group of one device as warningText() tells it,
// a cause that several share as "warning: on INTERFACE: TEXT", once for
// them all. Each device's own warnings stay in its JSON (object()).
QStringList warningLines(const QList<FoundDevice> &found,
                         const QList<DeviceWarnings::Group> &groups);

} // namespace DeviceOutput

#endif // DEVICEOUTPUT_H
