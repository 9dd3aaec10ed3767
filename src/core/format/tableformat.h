// SPDX-License-Identifier: MIT
#ifndef TABLEFORMAT_H
#define TABLEFORMAT_H

#include "core/format/formatreader.h"
#include "core/list/founddevice.h"

#include <QByteArray>
#include <QList>
#include <QStringList>

// The command line's table, for people: the titles stand at the left of
// their columns, each cell padded with blanks to the next, lines ending in
// LF, cells through OutsideText::escaped(); and the reader that takes it
// back.
namespace TableFormat {

// rows (the first the titles, the cells made safe by the caller) as an
// aligned table, lines ending in LF. Each column is as wide as its widest
// cell, unless the table would then be more than twice csvBytes (the same
// rows' CSV): then the widest columns are narrowed to the largest width
// that keeps it within that, never below their titles or 32 characters,
// and a cell cut to fit ends in an ellipsis (U+2026). However long a few
// cells are, the table stays within about twice the CSV's size.
QByteArray aligned(const QList<QStringList> &rows, qint64 csvBytes);

// The devices as an aligned() table with the column titles as header; with
// an Interface column when withInterface, a site's Location and Note when
// withPlace (DeviceOutput::columnTitles()). Cells through OutsideText::escaped().
QByteArray write(const QList<FoundDevice> &devices, bool withInterface, bool withPlace = false);
// The table in bytes back to a list, its cells unescaped; false with
// *error naming name and the line whose cells do not stand in the header's
// columns or are no device of such a list.
bool read(const QByteArray &bytes, const QString &name, FormatReader::List *list, QString *error,
          const FormatReader::Options &options);

} // namespace TableFormat

#endif // TABLEFORMAT_H
