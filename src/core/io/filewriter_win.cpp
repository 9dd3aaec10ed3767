// SPDX-License-Identifier: MIT
#include "core/io/filewriter_p.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>

#include <string>

#include <io.h>
#include <windows.h>

namespace FileSystem {

namespace {

QString systemReason(DWORD error) { return qt_error_string(int(error)); }

bool failed(QString *reason, DWORD error)
{
    *reason = systemReason(error);
    return false;
}

std::wstring wide(const QString &path) { return QDir::toNativeSeparators(path).toStdWString(); }

// A name beside path's own ("metrics.prom.k3J9xQ"), in its folder as given.
// A name near the limit is cut for it, never between the two halves of a
// surrogate pair, so that any name that can be written can be replaced. The
// limit is 255 UTF-16 units here, and 255 UTF-8 bytes on a share served by
// a system that counts bytes: the cut keeps within both.
QString besideName(const QString &path)
{
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    constexpr int suffix = 7;
    constexpr int longest = 255;
    QString name = path;
    const int start =
        int(qMax(name.lastIndexOf(QLatin1Char('/')), name.lastIndexOf(QLatin1Char('\\')))) + 1;
    int end = start;
    int bytes = 0;
    while (end < name.size()) {
        const bool pair = name.at(end).isHighSurrogate() && end + 1 < name.size()
            && name.at(end + 1).isLowSurrogate();
        const int units = pair ? 2 : 1;
        const ushort u = name.at(end).unicode();
        const int size = pair ? 4 : u < 0x80 ? 1 : u < 0x800 ? 2 : 3;
        if (end + units - start > longest - suffix || bytes + size > longest - suffix)
            break;
        end += units;
        bytes += size;
    }
    name.truncate(end);
    name += QLatin1Char('.');
    for (int i = 0; i < suffix - 1; ++i)
        name += QLatin1Char(letters[QRandomGenerator::global()->bounded(int(sizeof letters) - 1)]);
    return name;
}

bool writeAll(HANDLE file, const QByteArray &bytes, QString *reason)
{
    const char *data = bytes.constData();
    qint64 left = bytes.size();
    while (left > 0) {
        DWORD written = 0;
        const DWORD chunk = DWORD(qMin<qint64>(left, 1 << 30));
        if (!WriteFile(file, data, chunk, &written, nullptr))
            return failed(reason, GetLastError());
        if (written == 0)
            return failed(reason, ERROR_DISK_FULL);
        data += written;
        left -= written;
    }
    return true;
}

} // namespace

Kind kindOf(const QString &path, QString *reason)
{
    const DWORD attributes = GetFileAttributesW(wide(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
            return Kind::Missing;
        // NUL, CON and the like have no attributes to give.
        if (QFileInfo(path).exists())
            return Kind::Device;
        *reason = systemReason(error);
        return Kind::Unknown;
    }
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT)
        return Kind::Link;
    if (attributes & FILE_ATTRIBUTE_DIRECTORY)
        return Kind::Folder;
    if (attributes & FILE_ATTRIBUTE_DEVICE)
        return Kind::Device;
    return Kind::Regular;
}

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

// The folder is opened by its path when the file is made and renamed.
bool folderOpens(const QString &path, QString *reason)
{
    Q_UNUSED(path)
    Q_UNUSED(reason)
    return true;
}

Replaced replaceByRename(const QString &path, const QByteArray &bytes, int mode, QString *reason)
{
    // Windows keeps no mode bits beyond read-only, which a new file never is.
    Q_UNUSED(mode)
    QString temporary;
    HANDLE file = INVALID_HANDLE_VALUE;
    for (int attempt = 0; file == INVALID_HANDLE_VALUE && attempt < 100; ++attempt) {
        temporary = besideName(path);
        // CREATE_NEW fails on any name already there, a link's included.
        file = CreateFileW(wide(temporary).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS
            && GetLastError() != ERROR_ALREADY_EXISTS) {
            const DWORD error = GetLastError();
            *reason = systemReason(error);
            return error == ERROR_ACCESS_DENIED ? Replaced::NoFileBeside : Replaced::Failed;
        }
    }
    if (file == INVALID_HANDLE_VALUE) {
        *reason = systemReason(ERROR_FILE_EXISTS);
        return Replaced::Failed;
    }
    const bool written = writeAll(file, bytes, reason)
        && (FlushFileBuffers(file) || failed(reason, GetLastError()));
    const bool closed = CloseHandle(file) || (written && failed(reason, GetLastError()));
    // The name is replaced, whatever it is (a link too), never what it leads to.
    if (written && closed
        && MoveFileExW(wide(temporary).c_str(), wide(path).c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return Replaced::Done;
    if (written && closed)
        *reason = systemReason(GetLastError());
    DeleteFileW(wide(temporary).c_str());
    return Replaced::Failed;
}

bool openInPlace(const QString &path, QFile *file, QString *reason)
{
    const QFileInfo target(path);
    if (!target.isFile() || target.isSymLink())
        return failed(reason, ERROR_ACCESS_DENIED);
    file->setFileName(path);
    if (file->open(QIODevice::ReadWrite | QIODevice::Unbuffered))
        return true;
    *reason = file->errorString();
    return false;
}

bool openRegularForReading(const QString &path, QFile *file, QString *reason)
{
    const QFileInfo target(path);
    if (target.exists() && !target.isFile()) {
        *reason = target.isDir()
            ? QCoreApplication::translate("FileWriter", "it is a folder")
            : QCoreApplication::translate("FileWriter", "it is not a regular file");
        return false;
    }
    file->setFileName(path);
    if (file->open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return true;
    *reason = file->errorString();
    return false;
}

bool sync(QFileDevice &file, QString *reason)
{
    const HANDLE handle = HANDLE(_get_osfhandle(file.handle()));
    return FlushFileBuffers(handle) || failed(reason, GetLastError());
}

} // namespace FileSystem
