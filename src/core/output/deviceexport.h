// SPDX-License-Identifier: MIT
#ifndef DEVICEEXPORT_H
#define DEVICEEXPORT_H

#include "core/protocol/deviceinfo.h"

#include <QStringList>

namespace DeviceExport {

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

// One cell as a spreadsheet takes it from a paste or a tab-separated file:
// tabs and line breaks made blanks so that it stays one cell, then
// spreadsheetText(). Copy cell, Copy row and the event log's text go
// through it.
QString pastedCell(const QString &value);

// The table's columns of the devices as tab-separated lines, the way
// spreadsheets take a paste: pastedCell() of each field. With
// the column titles first when withTitles.
QString tabSeparatedText(const QList<DEVICEINFO> &devices, bool withTitles);
// One line of tabSeparatedText(), of any fields, ending in LF.
QString tabSeparatedLine(const QStringList &fields);

} // namespace DeviceExport

#endif // DEVICEEXPORT_H
