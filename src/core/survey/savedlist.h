// SPDX-License-Identifier: MIT
#ifndef SAVEDLIST_H
#define SAVEDLIST_H

#include "core/list/devicelist.h"
#include "core/list/founddevice.h"

#include <QByteArray>
#include <QList>
#include <QString>

// A device list read back from a file this tool wrote: the Save text (the
// devices' own JSON objects, back to back), the CSV (the table's columns,
// with the command line's Interface, Status and Previous columns where it
// added them) or the command line's JSON lines. Devices a comparison
// reported as missing are not part of the list they were written into.
namespace SavedList {

// A file larger than this is refused unread: the most devices a list holds,
// in any of the forms, take far less.
constexpr qint64 maxFileBytes = 64 * 1024 * 1024;

struct List
{
    // Each device with the local address it was found on, where the file
    // tells it (the command line's CSV and JSON lines).
    QList<FoundDevice> devices;
    bool hasInterfaces = false;
};

// Reads the list in bytes; name is what messages call the file. False with
// *error naming the file and the first bad line or object, and *list
// untouched, when the bytes are no list this tool saves or hold more than
// maxDevices devices.
bool parse(const QByteArray &bytes, const QString &name, List *list, QString *error,
           int maxDevices = DeviceList::defaultLimit);

// parse() of the file at path, which may be at most maxFileBytes long.
bool read(const QString &path, List *list, QString *error,
          int maxDevices = DeviceList::defaultLimit);

} // namespace SavedList

#endif // SAVEDLIST_H
