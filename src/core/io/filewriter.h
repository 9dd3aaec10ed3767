// SPDX-License-Identifier: MIT
#ifndef FILEWRITER_H
#define FILEWRITER_H

#include <QByteArray>
#include <QFile>
#include <QString>

// A file that could not be written or read: its path and the system's
// reason. A message tells it only through message(), which shows the path
// as outside text, so that no path can forge a line or a control.
struct FileError
{
    QString path;
    QString reason;

    // format with %1 the path (OutsideText::path()) and %2 the reason
    // (OutsideText::shown()).
    QString message(const QString &format) const;
};

// The one way the programs write a file (Save, CSV, -o, the metrics file,
// the event log): every write, the flush and the sync to disk are checked
// before the new file takes the old one's place, so that on any failure the
// old file stays as it was and the system's reason is told.
namespace FileWriter {

struct Options
{
    // The platform's line ends (QIODevice::Text).
    bool textLineEnds = false;
    // What the path leads to once opened decides: a device, pipe, socket or
    // this process's own standard output or error (-o /dev/stdout) is
    // written to as it is. Without it anything but a regular file, a link
    // (replaced) or no file yet is refused, before it is opened.
    bool streams = false;
    // Where no file can be made beside the old one (a folder we may not
    // write), the old one is written over in place by writeInPlace().
    bool inPlace = false;
    // The new file's permissions; negative: an old file's, or 0666 less the
    // umask for a new one.
    int mode = -1;
};

// Writes bytes to path so that either all of them are written or an old
// file there stays as it was. The new file is made in path's own folder,
// exclusively and without following a link, and renamed over the name, so
// that a link in path's last component is replaced, never followed. On
// failure error holds the system's reason ("No space left on device").
bool write(const QString &path, const QByteArray &bytes, const Options &options, FileError *error);

// True where write() without streams would replace what path names: a
// regular file, a link (replaced, not followed) or nothing yet, in a folder
// that opens. Otherwise false with error saying what is there (a folder, a
// device, a pipe) or why the folder does not open.
bool isReplaceable(const QString &path, FileError *error);

// Whether write() with options could write path, as far as can be told
// without opening it, so that a run can refuse before it does its work:
// its folder must exist and be writable (or, with inPlace, the regular file
// there writable), and what is there must be isReplaceable(). With streams
// a device, pipe, socket or link passes: what opening it gives decides.
// Otherwise false with error saying why.
bool canWrite(const QString &path, const Options &options, FileError *error);

// Makes the contents of file, open for reading and writing, exactly bytes,
// or leaves them as they were. The bytes past the old end are written
// first, so that a full disk fails before any old byte is touched; the old
// bytes that are then written over (never more than bytes holds) are kept
// in memory, put back if that write fails, and read back to check. On
// failure reason says why, and also when the old bytes could not be put
// back; *oldKept (where given) tells whether the file holds its old
// contents again.
bool replaceInPlace(QFile &file, const QByteArray &bytes, QString *reason, bool *oldKept = nullptr);

// replaceInPlace() with a copy of the file's old contents kept first in a
// new file of the temporary folder, named after the file
// ("devices.csv.AbC123.old"), so that a crash half-way leaves the old list
// there. The copy is removed once the new bytes are in, or the old ones are
// back; where they could not be put back it stays, and reason names it.
// Nothing is written over when no copy can be made.
bool writeInPlace(QFile &file, const QByteArray &bytes, QString *reason);

} // namespace FileWriter

// Reading what the window chose: only a regular file is read, so that a
// pipe nobody writes cannot hold the window.
namespace FileReader {

// Opens path for reading into file when it is a regular file; otherwise,
// or where it cannot be opened, false with error saying why. A pipe or a
// device is refused without waiting for it.
bool openRegular(const QString &path, QFile *file, FileError *error);

} // namespace FileReader

#endif // FILEWRITER_H
