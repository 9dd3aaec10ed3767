// SPDX-License-Identifier: MIT
#include "core/io/filewriter.h"

#include "core/io/filewriter_p.h"
#include "core/output/outsidetext.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryFile>

#include <cerrno>

QString FileError::message(const QString &format) const
{
    return format.arg(OutsideText::path(path), OutsideText::shown(reason));
}

namespace {

// The system's reason for the step on file that just failed; errno where
// QFileDevice keeps none.
QString reasonOf(const QFileDevice &file)
{
    return file.error() != QFileDevice::NoError ? file.errorString() : qt_error_string(errno);
}

bool failed(QString *reason, const QString &why)
{
    if (reason)
        *reason = why;
    return false;
}

bool failed(FileError *error, const QString &path, const QString &why)
{
    if (error)
        *error = FileError { path, why };
    return false;
}

// What goes to disk: in text mode the platform's line ends, as QIODevice::Text
// would write them, made here so that sizes and offsets are the file's.
QByteArray fileBytes(const QByteArray &bytes, bool textLineEnds)
{
#ifdef Q_OS_WIN
    if (textLineEnds)
        return QByteArray(bytes).replace("\n", "\r\n");
#else
    Q_UNUSED(textLineEnds)
#endif
    return bytes;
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

bool syncToDisk(QFileDevice &file, QString *reason)
{
    return file.flush() ? FileSystem::sync(file, reason) : failed(reason, reasonOf(file));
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
        return QCoreApplication::translate("FileWriter", "they read back differently");
    return QString();
}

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

// Why a write without streams will not touch what path names; empty where
// it may replace it.
QString refusal(FileSystem::Kind kind)
{
    switch (kind) {
    case FileSystem::Kind::Folder:
        return QCoreApplication::translate("FileWriter", "it is a folder");
    case FileSystem::Kind::Device:
        return QCoreApplication::translate("FileWriter", "it is a device, not a regular file");
    case FileSystem::Kind::Pipe:
        return QCoreApplication::translate("FileWriter", "it is a pipe, not a regular file");
    case FileSystem::Kind::Socket:
        return QCoreApplication::translate("FileWriter", "it is a socket, not a regular file");
    case FileSystem::Kind::Unknown:
        return QCoreApplication::translate("FileWriter", "it is not a regular file");
    case FileSystem::Kind::Missing:
    case FileSystem::Kind::Regular:
    case FileSystem::Kind::Link:
        break;
    }
    return QString();
}

} // namespace

namespace FileWriter {

namespace {

// writeInPlace() of file, opened from path.
bool writeInPlaceOf(QFile &file, const QString &path, const QByteArray &bytes,
                    QString *errorString);

} // namespace

bool isReplaceable(const QString &path, FileError *error)
{
    QString reason;
    const FileSystem::Kind kind = FileSystem::kindOf(path, &reason);
    if (reason.isEmpty())
        reason = refusal(kind);
    if (reason.isEmpty() && kind != FileSystem::Kind::Unknown)
        FileSystem::folderOpens(path, &reason);
    return reason.isEmpty() || failed(error, path, reason);
}

bool canWrite(const QString &path, const Options &options, FileError *error)
{
    QString reason;
    const FileSystem::Kind kind = FileSystem::kindOf(path, &reason);
    if (options.streams
        && (kind == FileSystem::Kind::Device || kind == FileSystem::Kind::Pipe
            || kind == FileSystem::Kind::Socket || kind == FileSystem::Kind::Link))
        return true;
    const QFileInfo folder(QFileInfo(path).absolutePath());
    if (!folder.isDir())
        return failed(error, path,
                      QCoreApplication::translate("FileWriter", "its folder does not exist"));
    if (!folder.isWritable()
        && !(options.inPlace && kind == FileSystem::Kind::Regular && QFileInfo(path).isWritable()))
        return failed(error, path,
                      QCoreApplication::translate("FileWriter", "its folder is not writable"));
    return isReplaceable(path, error);
}

bool write(const QString &path, const QByteArray &bytes, const Options &options, FileError *error)
{
    const QByteArray onDisk = fileBytes(bytes, options.textLineEnds);
    QString reason;
    if (options.streams) {
        QFile stream;
        switch (FileSystem::openStream(path, &stream, &reason)) {
        case FileSystem::Opened::Failed:
            return failed(error, path, reason);
        case FileSystem::Opened::Stream:
            // A stream holds no file to keep.
            return writeAll(stream, onDisk, &reason) || failed(error, path, reason);
        case FileSystem::Opened::File:
            break;
        }
    } else if (!isReplaceable(path, error)) {
        return false;
    }

    switch (FileSystem::replaceByRename(path, onDisk, options.mode, &reason)) {
    case FileSystem::Replaced::Done:
        return true;
    case FileSystem::Replaced::Failed:
        return failed(error, path, reason);
    case FileSystem::Replaced::NoFileBeside:
        break;
    }
    // No file can be made beside it: a regular file is written over in place.
    QString why;
    if (!options.inPlace || FileSystem::kindOf(path, &why) != FileSystem::Kind::Regular)
        return failed(error, path, reason);
    QFile old;
    if (!FileSystem::openInPlace(path, &old, &reason))
        return failed(error, path, reason);
    return writeInPlaceOf(old, path, onDisk, &reason) || failed(error, path, reason);
}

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
        return failed(
            errorString,
            QCoreApplication::translate("FileWriter", "cannot keep a copy of the old contents: %1")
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
                          "FileWriter",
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
        reason += QCoreApplication::translate("FileWriter",
                                              "; the old contents could not be put back: %1")
                      .arg(notBack);
        if (oldKept)
            *oldKept = false;
    }
    return failed(errorString, reason);
}

bool writeInPlace(QFile &file, const QByteArray &bytes, QString *errorString)
{
    return writeInPlaceOf(file, file.fileName(), bytes, errorString);
}

namespace {

bool writeInPlaceOf(QFile &file, const QString &path, const QByteArray &bytes, QString *errorString)
{
    // Empty when the folder TMPDIR names does not exist.
    const QString folder = QDir::tempPath();
    if (folder.isEmpty())
        return failed(errorString,
                      QCoreApplication::translate("FileWriter",
                                                  "cannot keep a copy of the old file: there is no "
                                                  "temporary folder"));
    QTemporaryFile copy(
        QDir(folder).filePath(QFileInfo(path).fileName() + QStringLiteral(".XXXXXX.old")));
    QString reason;
    if (!copy.open() || !copyContents(file, copy, &reason))
        return failed(
            errorString,
            QCoreApplication::translate("FileWriter",
                                        "cannot keep a copy of the old file in %1: %2")
                .arg(OutsideText::path(folder), reason.isEmpty() ? copy.errorString() : reason));
    bool oldKept = true;
    if (replaceInPlace(file, bytes, &reason, &oldKept))
        return true;
    if (!oldKept) {
        copy.setAutoRemove(false);
        reason += QCoreApplication::translate("FileWriter", "; the old file is kept as %1")
                      .arg(OutsideText::path(copy.fileName()));
    }
    return failed(errorString, reason);
}

} // namespace

} // namespace FileWriter

namespace FileReader {

bool openRegular(const QString &path, QFile *file, FileError *error)
{
    QString reason;
    return FileSystem::openRegularForReading(path, file, &reason) || failed(error, path, reason);
}

} // namespace FileReader
