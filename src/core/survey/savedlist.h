// SPDX-License-Identifier: MIT
#ifndef SAVEDLIST_H
#define SAVEDLIST_H

#include "core/format/formatreader.h"
#include "core/list/devicelist.h"
#include "core/list/founddevice.h"

#include <QByteArray>
#include <QList>
#include <QString>

// A device list read back from a file this tool wrote: the Save text (the
// devices' own JSON objects, back to back), the CSV (the table's columns,
// with the command line's Interface, Location, Note, Status and Previous
// columns where it added them), the command line's JSON lines or its table,
// each read by its format's reader in core/format, chosen here by the file's
// start. Devices a comparison reported as missing, and the reports of
// searches that found nothing, are not part of the list they were written
// into; the JSON lines
// of a watch leave the devices its events left present, as last told.
//
// Reading costs time and memory in proportion to the file, whatever it
// holds: each bound below is refused where it is passed, naming the line or
// object, before anything past it is built.
namespace SavedList {

// The bounds every reading is held to (FormatReader's): a file larger
// than maxFileBytes is refused unread; a CSV field, table cell or JSON text
// longer than maxFieldBytes, a JSON object of more than maxObjectMembers
// keys and array items at every depth, or nested deeper than maxDepth, is
// refused where it is passed.
constexpr qint64 maxFileBytes = FormatReader::maxFileBytes;
constexpr int maxFieldBytes = FormatReader::maxFieldBytes;
constexpr int maxObjectMembers = FormatReader::maxObjectMembers;
constexpr int maxDepth = FormatReader::maxDepth;

// Each device with the local address it was found on, where the file tells
// it (the command line's CSV, table and JSON lines).
using List = FormatReader::List;

// Reads the list in bytes; name is what messages call the file. False with
// *error naming the file and the first bad line or object, and *list
// untouched, when the bytes are no list this tool saves, pass one of the
// bounds above, hold a control character where the form has none (any but
// tab, CR and LF; in the CSV and the table also DEL), or hold more than
// maxDevices devices or twice as many records (devices, missing devices and
// reports).
bool parse(const QByteArray &bytes, const QString &name, List *list, QString *error,
           int maxDevices = DeviceList::defaultLimit);

// parse() of the file at path, which may be at most maxFileBytes long. A
// file that cannot be opened or read to its end is refused with the
// system's reason, as one that is too long is refused unread.
bool read(const QString &path, List *list, QString *error,
          int maxDevices = DeviceList::defaultLimit);
// read() of a regular file only, for the window: a pipe, device or folder
// is refused at once, never waited on.
bool readRegular(const QString &path, List *list, QString *error,
                 int maxDevices = DeviceList::defaultLimit);

// The bytes of the file at path, as read() reads them: at most
// maxFileBytes, refused unread when longer, the system's reason on a
// failed read. For the documents that hold a list among other things.
bool readBytes(const QString &path, QByteArray *bytes, QString *error);

// A field's text as every form keeps it, which a comparison compares: the
// CSV shows control characters as their symbols
// (DeviceExport::visibleControls()), the table drops blanks at the end of a
// cell, and UTF-8 holds no lone surrogate.
QString keptText(const QString &text);

} // namespace SavedList

#endif // SAVEDLIST_H
