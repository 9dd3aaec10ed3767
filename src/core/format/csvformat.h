// SPDX-License-Identifier: MIT
#ifndef CSVFORMAT_H
#define CSVFORMAT_H

#include "core/format/formatreader.h"
#include "core/list/founddevice.h"
#include "core/protocol/deviceinfo.h"

#include <QByteArray>
#include <QList>

// The CSV: a header line of the table's column titles, then one line per
// device in list order, each the table's columns through
// DeviceExport::csvLine() (formulas and control characters made harmless);
// UTF-8, lines ending in CR LF. The window's CSV and the command line's
// --format csv, and the reader that takes either back.
namespace CsvFormat {

// The window's CSV of the devices.
QByteArray text(const QList<DEVICEINFO> &devices);
// text(), with an Interface column when withInterface, a site's Location and
// Note when withPlace (DeviceOutput::columnTitles()).
QByteArray write(const QList<FoundDevice> &devices, bool withInterface, bool withPlace = false);

// The CSV in bytes, with the command line's Interface, Location, Note,
// Status and Previous columns where it added them, back to a list; false
// with *error naming name and the line that is no device of such a list.
bool read(const QByteArray &bytes, const QString &name, FormatReader::List *list, QString *error,
          const FormatReader::Options &options);

} // namespace CsvFormat

#endif // CSVFORMAT_H
