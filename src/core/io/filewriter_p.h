// SPDX-License-Identifier: MIT
#ifndef FILEWRITER_P_H
#define FILEWRITER_P_H

#include <QByteArray>
#include <QFile>
#include <QString>

// What differs between systems in writing and reading files, one file each
// (filewriter_unix.cpp, filewriter_win.cpp); filewriter.cpp holds the rest.
namespace FileSystem {

// What a path's last component names, without following a link.
enum class Kind { Missing, Regular, Link, Folder, Device, Pipe, Socket, Unknown };
// Unknown with *reason set where the system could not say.
Kind kindOf(const QString &path, QString *reason);

// What opening a path for writing, following links, found.
enum class Opened { File, Stream, Failed };
// Opens path and asks what it is, so that a name that leads elsewhere
// (/dev/stdout to the file the shell appends to) is taken for what it leads
// to. This process's standard output or error is written through the
// descriptor it has, at its offset and with its O_APPEND; another device,
// pipe or socket through the one opened here, into *stream. A regular file,
// or none yet, or a link that cannot be followed, is left to be replaced.
Opened openStream(const QString &path, QFile *stream, QString *reason);

// Whether path's folder opens as replaceByRename() opens it; false with
// *reason where it does not (a root run passing through another user's
// folder into one not theirs).
bool folderOpens(const QString &path, QString *reason);

enum class Replaced { Done, NoFileBeside, Failed };
// bytes in a new file of path's own folder, made exclusively without
// following a link (mode as FileWriter::Options), each write, the flush and
// the sync checked, then renamed over path's last component. NoFileBeside
// where the folder lets us make no file.
Replaced replaceByRename(const QString &path, const QByteArray &bytes, int mode, QString *reason);

// Opens the regular file path names (never through a link) for reading and
// writing, into *file.
bool openInPlace(const QString &path, QFile *file, QString *reason);

// Opens path for reading into *file when it is a regular file, without
// waiting on a pipe or device.
bool openRegularForReading(const QString &path, QFile *file, QString *reason);

// What file holds, put on the disk.
bool sync(QFileDevice &file, QString *reason);

} // namespace FileSystem

#endif // FILEWRITER_P_H
