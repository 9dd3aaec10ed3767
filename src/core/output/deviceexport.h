// SPDX-License-Identifier: MIT
#ifndef DEVICEEXPORT_H
#define DEVICEEXPORT_H

#include "core/protocol/deviceinfo.h"

#include <QFile>
#include <QStringList>

namespace DeviceExport {

// Writes the Save text (TextFormat::write()) to path, as writeBytes() writes.
bool writeFile(const QString &path, const QList<DEVICEINFO> &devices, QString *errorString);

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

// Writes bytes to path so that either all of them are written or an old
// file there stays as it was. The new file is written beside the old one
// and takes its place once whole; where no file can be made beside it (a
// folder the user may not write) the old file is written over in place by
// writeInPlace(). What opening path gives decides, not the name: a device,
// pipe or socket is written to as it is, and a path that leads to this
// process's standard output or error (-o /dev/stdout) is written through
// that descriptor, so that output the shell appends to a file (>>) is
// appended and the file is never replaced. On failure errorString holds the
// system's reason ("No space left on device"). mode may hold
// QIODevice::Text, for the platform's line ends.
bool writeBytes(const QString &path, const QByteArray &bytes, QIODevice::OpenMode mode,
                QString *errorString);

// Makes the contents of file, open for reading and writing, exactly bytes,
// or leaves them as they were. The bytes past the old end are written
// first, so that a full disk fails before any old byte is touched; the old
// bytes that are then written over (never more than bytes holds) are kept
// in memory, put back if that write fails, and read back to check. On
// failure errorString says why, and also when the old bytes could not be
// put back; *oldKept (where given) tells whether the file holds its old
// contents again.
bool replaceInPlace(QFile &file, const QByteArray &bytes, QString *errorString,
                    bool *oldKept = nullptr);

// replaceInPlace() with a copy of the file's old contents kept first in a
// new file of the temporary folder, named after the file
// ("devices.csv.AbC123.old"), so that a crash half-way leaves the old list
// there. The copy is removed once the new bytes are in, or the old ones are
// back; where they could not be put back it stays, and errorString names
// it. Nothing is written over when no copy can be made.
bool writeInPlace(QFile &file, const QByteArray &bytes, QString *errorString);

// Writes the CSV (CsvFormat::text()) to path, as writeFile() writes the export.
bool writeCsvFile(const QString &path, const QList<DEVICEINFO> &devices, QString *errorString);

} // namespace DeviceExport

#endif // DEVICEEXPORT_H
