// SPDX-License-Identifier: MIT
#ifndef DEVICEEXPORT_H
#define DEVICEEXPORT_H

#include "core/protocol/deviceinfo.h"

#include <QStringList>

namespace DeviceExport {

// One device's part of the export: its own JSON object, indented, keys in
// ascending order, ending in a line break.
QByteArray recordText(const DEVICEINFO &device);

// The export file's content: each device's part, back to back, in list order.
QByteArray text(const QList<DEVICEINFO> &devices);

// A value as a spreadsheet will take it as text: where it would run as a
// formula (it starts with =, +, -, @, a tab or a carriage return and is no
// plain number), a leading apostrophe makes it text; so it does where such
// a value stands behind apostrophes of its own, which would be hidden.
QString spreadsheetText(const QString &value);
// The value spreadsheetText() was made from: the apostrophe it added taken
// off again, anything else as it is.
QString plainText(const QString &spreadsheetValue);

// value with each control character that a text file should not carry (the
// C0 controls but tab, CR and LF, and DEL) as its symbol from Unicode's
// Control Pictures (U+2400 for NUL to U+241F, U+2421 for DEL): seen in a
// spreadsheet or on a terminal, obeyed by neither.
QString visibleControls(const QString &value);

// One field of a CSV line: spreadsheetText() of visibleControls(), quoted
// where it holds a comma, a quote or a line break.
QString csvField(const QString &value);

// One CSV line: each field through csvField(), separated by commas, ending
// in CR LF, UTF-8.
QByteArray csvLine(const QStringList &fields);

// The table's columns of the devices as tab-separated lines, the way
// spreadsheets take a paste: spreadsheetText() of each field, with tabs and
// line breaks inside a field made blanks so that it stays one cell. With
// the column titles first when withTitles.
QString tabSeparatedText(const QList<DEVICEINFO> &devices, bool withTitles);
// One line of tabSeparatedText(), of any fields, ending in LF.
QString tabSeparatedLine(const QStringList &fields);

// The devices as CSV: a header line of the table's column titles, then one
// line per device in list order, each the table's columns; UTF-8, lines
// ending in CR LF.
QByteArray csvText(const QList<DEVICEINFO> &devices);

} // namespace DeviceExport

#endif // DEVICEEXPORT_H
