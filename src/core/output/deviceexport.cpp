// SPDX-License-Identifier: MIT
#include "core/output/deviceexport.h"

// The disk writing that follows uses the formats' writers; it leaves this
// file for a room of its own above the formats.
#include "core/format/csvformat.h"
#include "core/format/textformat.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryFile>

#include <algorithm>
#include <cerrno>

#ifndef Q_OS_WIN
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace DeviceExport {

namespace {

// Checks below go character by character: a regular expression matches
// nothing in text that is not valid UTF-16, which a device's \u escapes can
// make (a lone surrogate), and a quote or comma would then go unquoted.

// -?[0-9]+(\.[0-9]+)?
bool isPlainNumber(const QString &value)
{
    int at = value.startsWith(QLatin1Char('-')) ? 1 : 0;
    const auto digits = [&] {
        const int start = at;
        while (at < value.size() && value.at(at) >= QLatin1Char('0')
               && value.at(at) <= QLatin1Char('9'))
            ++at;
        return at > start;
    };
    if (!digits())
        return false;
    if (at < value.size() && value.at(at) == QLatin1Char('.')) {
        ++at;
        if (!digits())
            return false;
    }
    return at == value.size();
}

bool holdsAnyOf(const QString &value, QLatin1String characters)
{
    return std::any_of(value.cbegin(), value.cend(),
                       [&](QChar c) { return c.unicode() < 0x80 && characters.contains(c); });
}

// What goes to disk: in text mode the platform's line ends, as QIODevice::Text
// would write them, made here so that sizes and offsets are the file's.
QByteArray fileBytes(const QByteArray &bytes, QIODevice::OpenMode mode)
{
#ifdef Q_OS_WIN
    if (mode & QIODevice::Text)
        return QByteArray(bytes).replace("\n", "\r\n");
#else
    Q_UNUSED(mode)
#endif
    return bytes;
}

// The system's reason for the step on file that just failed. QFileDevice
// keeps none after a failed commit ("Unknown error"); errno still has it.
QString reasonOf(const QFileDevice &file)
{
    return file.error() != QFileDevice::NoError ? file.errorString() : qt_error_string(errno);
}

bool failed(QString *errorString, const QString &reason)
{
    if (errorString)
        *errorString = reason;
    return false;
}

// Writes all of bytes at the file's position. A short write is no error to
// QFileDevice; the next one fails with the reason (a full disk).
bool writeAll(QFileDevice &file, const QByteArray &bytes, QString *reason)
{
    const char *data = bytes.constData();
    qint64 left = bytes.size();
    while (left > 0) {
        const qint64 written = file.write(data, left);
        if (written <= 0)
            return failed(reason, reasonOf(file));
        data += written;
        left -= written;
    }
    return true;
}

// Puts what was written on the disk: some file systems (NFS) tell of a full
// disk only here.
bool syncToDisk(QFileDevice &file, QString *reason)
{
    if (!file.flush())
        return failed(reason, reasonOf(file));
#ifndef Q_OS_WIN
    if (::fsync(file.handle()) != 0)
        return failed(reason, qt_error_string(errno));
#endif
    return true;
}

bool commit(QSaveFile &file, QString *reason)
{
    errno = 0;
    return file.commit() || failed(reason, reasonOf(file));
}

// Writes the kept old bytes back over the start of file and cuts it to its
// old size, then reads them back; empty when they are back, else why not.
QString putBack(QFile &file, const QByteArray &kept, qint64 oldSize)
{
    QString reason;
    if (!file.seek(0) || !writeAll(file, kept, &reason) || !file.resize(oldSize)
        || !syncToDisk(file, &reason))
        return reason.isEmpty() ? reasonOf(file) : reason;
    if (!file.seek(0) || file.read(kept.size()) != kept || file.size() != oldSize)
        return QCoreApplication::translate("DeviceExport", "they read back differently");
    return QString();
}

// What opening a path for writing found.
enum class Opened { File, Stream, Failed };

#ifdef Q_OS_WIN
// A device (NUL, CON) opened as a stream; anything else is a file.
Opened openStream(const QString &path, QFile *stream, QString *reason)
{
    const QFileInfo target(path);
    if (!target.exists() || target.isFile() || target.isDir())
        return Opened::File;
    stream->setFileName(path);
    if (stream->open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return Opened::Stream;
    *reason = stream->errorString();
    return Opened::Failed;
}
#else
// Opens path and asks the descriptor what it is, so that a name that leads
// elsewhere (/dev/stdout to the file the shell appends to) is taken for
// what it leads to. Our own standard output or error is written through
// the descriptor we have, at its offset and with its O_APPEND; another
// device, pipe or socket through the one opened here. A regular file, or
// none yet, is left to be written as a file.
Opened openStream(const QString &path, QFile *stream, QString *reason)
{
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    struct stat opened;
    if (fd < 0) {
        const int error = errno;
        // Nothing there yet, or a file we may not write but may still replace.
        if (error == ENOENT || (::stat(name.constData(), &opened) == 0 && S_ISREG(opened.st_mode)))
            return Opened::File;
        *reason = qt_error_string(error);
        return Opened::Failed;
    }
    if (::fstat(fd, &opened) != 0) {
        *reason = qt_error_string(errno);
        ::close(fd);
        return Opened::Failed;
    }
    for (const int standard : { STDOUT_FILENO, STDERR_FILENO }) {
        struct stat own;
        if (::fstat(standard, &own) == 0 && own.st_dev == opened.st_dev
            && own.st_ino == opened.st_ino) {
            ::close(fd);
            if (stream->open(standard, QIODevice::WriteOnly | QIODevice::Unbuffered,
                             QFileDevice::DontCloseHandle))
                return Opened::Stream;
            *reason = stream->errorString();
            return Opened::Failed;
        }
    }
    if (S_ISREG(opened.st_mode)) {
        ::close(fd);
        return Opened::File;
    }
    if (stream->open(fd, QIODevice::WriteOnly | QIODevice::Unbuffered,
                     QFileDevice::AutoCloseHandle))
        return Opened::Stream;
    *reason = stream->errorString();
    ::close(fd);
    return Opened::Failed;
}
#endif

// Copies what file holds, from its start, into copy and onto the disk.
bool copyContents(QFile &file, QFileDevice &copy, QString *reason)
{
    if (!file.seek(0))
        return failed(reason, reasonOf(file));
    QByteArray chunk(1024 * 1024, Qt::Uninitialized);
    while (true) {
        const qint64 got = file.read(chunk.data(), chunk.size());
        if (got < 0)
            return failed(reason, reasonOf(file));
        if (got == 0)
            return syncToDisk(copy, reason);
        if (!writeAll(copy, QByteArray::fromRawData(chunk.constData(), int(got)), reason))
            return false;
    }
}

} // namespace

bool replaceInPlace(QFile &file, const QByteArray &bytes, QString *errorString, bool *oldKept)
{
    if (oldKept)
        *oldKept = true;
    const qint64 oldSize = file.size();
    const qint64 overlap = qMin(oldSize, qint64(bytes.size()));
    QByteArray kept;
    if (file.seek(0))
        kept = file.read(overlap);
    if (kept.size() != overlap)
        return failed(errorString,
                      QCoreApplication::translate("DeviceExport",
                                                  "cannot keep a copy of the old contents: %1")
                          .arg(reasonOf(file)));

    QString reason;
    // Past the old end first: a full disk stops here, with no old byte written over.
    if (bytes.size() > oldSize
        && (!file.seek(oldSize) || !writeAll(file, bytes.mid(oldSize), &reason)
            || !syncToDisk(file, &reason))) {
        if (reason.isEmpty())
            reason = reasonOf(file);
        if (!file.resize(oldSize)) {
            reason += QCoreApplication::translate(
                          "DeviceExport",
                          "; the old file could not be cut back to its old length: %1")
                          .arg(reasonOf(file));
            if (oldKept)
                *oldKept = false;
        }
        return failed(errorString, reason);
    }
    if (file.seek(0) && writeAll(file, bytes.left(overlap), &reason) && syncToDisk(file, &reason)
        && (bytes.size() >= oldSize || file.resize(bytes.size())))
        return true;
    if (reason.isEmpty())
        reason = reasonOf(file);
    const QString notBack = putBack(file, kept, oldSize);
    if (!notBack.isEmpty()) {
        reason += QCoreApplication::translate("DeviceExport",
                                              "; the old contents could not be put back: %1")
                      .arg(notBack);
        if (oldKept)
            *oldKept = false;
    }
    return failed(errorString, reason);
}

bool writeInPlace(QFile &file, const QByteArray &bytes, QString *errorString)
{
    // Empty when the folder TMPDIR names does not exist.
    const QString folder = QDir::tempPath();
    if (folder.isEmpty())
        return failed(errorString,
                      QCoreApplication::translate("DeviceExport",
                                                  "cannot keep a copy of the old file: there is no "
                                                  "temporary folder"));
    QTemporaryFile copy(QDir(folder).filePath(QFileInfo(file.fileName()).fileName()
                                              + QStringLiteral(".XXXXXX.old")));
    QString reason;
    if (!copy.open() || !copyContents(file, copy, &reason))
        return failed(errorString,
                      QCoreApplication::translate("DeviceExport",
                                                  "cannot keep a copy of the old file in %1: %2")
                          .arg(QDir::toNativeSeparators(folder),
                               reason.isEmpty() ? copy.errorString() : reason));
    bool oldKept = true;
    if (replaceInPlace(file, bytes, &reason, &oldKept))
        return true;
    if (!oldKept) {
        copy.setAutoRemove(false);
        reason += QCoreApplication::translate("DeviceExport", "; the old file is kept as %1")
                      .arg(QDir::toNativeSeparators(copy.fileName()));
    }
    return failed(errorString, reason);
}

bool writeBytes(const QString &path, const QByteArray &bytes, QIODevice::OpenMode mode,
                QString *errorString)
{
    const QByteArray onDisk = fileBytes(bytes, mode);
    QString reason;
    QFile stream;
    switch (openStream(path, &stream, &reason)) {
    case Opened::Failed:
        return failed(errorString, reason);
    case Opened::Stream:
        // A stream holds no file to keep.
        return writeAll(stream, onDisk, &reason) || failed(errorString, reason);
    case Opened::File:
        break;
    }

    // Not QSaveFile's own direct-write fallback: it empties the old file
    // before writing, so a failure would lose it.
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        if (writeAll(file, onDisk, &reason) && syncToDisk(file, &reason) && commit(file, &reason))
            return true;
        file.cancelWriting();
        return failed(errorString, reason);
    }
    if (!QFileInfo(path).isFile())
        return failed(errorString, file.errorString());
    // No file can be made beside it: the old one is written over in place.
    QFile old(path);
    if (!old.open(QIODevice::ReadWrite | QIODevice::Unbuffered))
        return failed(errorString, old.errorString());
    return writeInPlace(old, onDisk, errorString);
}

bool writeFile(const QString &path, const QList<DEVICEINFO> &devices, QString *errorString)
{
    // Text mode: the platform's line ends, as the export has always had.
    return writeBytes(path, TextFormat::write(devices), QIODevice::Text, errorString);
}

namespace {

bool runsAsFormula(const QString &value)
{
    static const QString formulaStarts = QStringLiteral("=+-@\t\r");
    return !value.isEmpty() && formulaStarts.contains(value.at(0)) && !isPlainNumber(value);
}

// A formula, or one behind apostrophes: those a spreadsheet would hide, and
// that reading the list back would take for the mark, so one more is added.
bool needsMark(const QString &value)
{
    int apostrophes = 0;
    while (apostrophes < value.size() && value.at(apostrophes) == QLatin1Char('\''))
        ++apostrophes;
    return runsAsFormula(value.mid(apostrophes));
}

} // namespace

QString spreadsheetText(const QString &value)
{
    return needsMark(value) ? QLatin1Char('\'') + value : value;
}

QString plainText(const QString &spreadsheetValue)
{
    if (spreadsheetValue.startsWith(QLatin1Char('\'')) && needsMark(spreadsheetValue.mid(1)))
        return spreadsheetValue.mid(1);
    return spreadsheetValue;
}

QString visibleControls(const QString &value)
{
    QString visible = value;
    for (QChar &c : visible) {
        const ushort code = c.unicode();
        if (code < 0x20 && code != '\t' && code != '\r' && code != '\n')
            c = QChar(ushort(0x2400 + code));
        else if (code == 0x7f)
            c = QChar(ushort(0x2421));
    }
    return visible;
}

QString csvField(const QString &value)
{
    QString field = spreadsheetText(visibleControls(value));
    if (holdsAnyOf(field, QLatin1String("\",\r\n"))) {
        field.replace(QLatin1Char('"'), QLatin1String("\"\""));
        field = QLatin1Char('"') + field + QLatin1Char('"');
    }
    return field;
}

QByteArray csvLine(const QStringList &fields)
{
    QStringList quoted;
    for (const QString &field : fields)
        quoted << csvField(field);
    return quoted.join(QLatin1Char(',')).toUtf8() + "\r\n";
}

QString pastedCell(const QString &value)
{
    QString cell = value;
    for (QChar &c : cell) {
        if (c == QLatin1Char('\t') || c == QLatin1Char('\r') || c == QLatin1Char('\n'))
            c = QLatin1Char(' ');
    }
    return spreadsheetText(cell);
}

QString tabSeparatedLine(const QStringList &fields)
{
    QStringList cells;
    for (const QString &field : fields)
        cells << pastedCell(field);
    return cells.join(QLatin1Char('\t')) + QLatin1Char('\n');
}

QString tabSeparatedText(const QList<DEVICEINFO> &devices, bool withTitles)
{
    QString out = withTitles ? tabSeparatedLine(DeviceColumns::titles()) : QString();
    for (const DEVICEINFO &device : devices)
        out += tabSeparatedLine(DeviceColumns::texts(device));
    return out;
}

bool writeCsvFile(const QString &path, const QList<DEVICEINFO> &devices, QString *errorString)
{
    return writeBytes(path, CsvFormat::text(devices), QIODevice::NotOpen, errorString);
}

} // namespace DeviceExport
