// SPDX-License-Identifier: MIT
#include "core/io/filewriter_p.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace FileSystem {

namespace {

QString systemReason(int error) { return qt_error_string(error); }

bool failed(QString *reason, int error)
{
    *reason = systemReason(error);
    return false;
}

// A name beside path's own ("metrics.prom.k3J9xQ"): in its folder as given,
// never in a link's target's.
QByteArray besideName(const QString &path)
{
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    QByteArray name = QFile::encodeName(path) + '.';
    for (int i = 0; i < 6; ++i)
        name += letters[QRandomGenerator::global()->bounded(int(sizeof letters) - 1)];
    return name;
}

bool writeAll(int fd, const QByteArray &bytes, QString *reason)
{
    const char *data = bytes.constData();
    size_t left = size_t(bytes.size());
    while (left > 0) {
        const ssize_t written = ::write(fd, data, left);
        if (written < 0 && errno == EINTR)
            continue;
        // Nothing written and no error: the system found no room.
        if (written <= 0)
            return failed(reason, written < 0 ? errno : ENOSPC);
        data += written;
        left -= size_t(written);
    }
    return true;
}

// The folder's entry for the renamed file on the disk too; where the file
// system cannot sync a folder the file itself was synced already.
void syncFolder(const QString &path)
{
    const int folder = ::open(QFile::encodeName(QFileInfo(path).path()).constData(),
                              O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
}

} // namespace

Kind kindOf(const QString &path, QString *reason)
{
    struct stat named;
    if (::lstat(QFile::encodeName(path).constData(), &named) != 0) {
        if (errno == ENOENT)
            return Kind::Missing;
        *reason = systemReason(errno);
        return Kind::Unknown;
    }
    if (S_ISREG(named.st_mode))
        return Kind::Regular;
    if (S_ISLNK(named.st_mode))
        return Kind::Link;
    if (S_ISDIR(named.st_mode))
        return Kind::Folder;
    if (S_ISCHR(named.st_mode) || S_ISBLK(named.st_mode))
        return Kind::Device;
    if (S_ISFIFO(named.st_mode))
        return Kind::Pipe;
    if (S_ISSOCK(named.st_mode))
        return Kind::Socket;
    return Kind::Unknown;
}

Opened openStream(const QString &path, QFile *stream, QString *reason)
{
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    struct stat opened;
    if (fd < 0) {
        const int error = errno;
        // Nothing there yet, a file we may not write but may still replace,
        // or a link the system will not follow for us (one another user
        // planted in a sticky folder), whose name is replaced.
        if (error == ENOENT
            || (::lstat(name.constData(), &opened) == 0
                && (S_ISREG(opened.st_mode) || S_ISLNK(opened.st_mode))))
            return Opened::File;
        *reason = systemReason(error);
        return Opened::Failed;
    }
    if (::fstat(fd, &opened) != 0) {
        *reason = systemReason(errno);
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

Replaced replaceByRename(const QString &path, const QByteArray &bytes, int mode, QString *reason)
{
    const QByteArray name = QFile::encodeName(path);
    // An old file's permissions go to the new one, as an editor keeps them;
    // never its set-user or set-group bit, on a file that is now ours.
    struct stat old;
    if (mode < 0 && ::lstat(name.constData(), &old) == 0 && S_ISREG(old.st_mode))
        mode = int(old.st_mode & 0777);

    QByteArray temporary;
    int fd = -1;
    // Another name is tried only where one was taken, which a guess cannot
    // keep doing for long.
    for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
        temporary = besideName(path);
        fd = ::open(temporary.constData(),
                    O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST && errno != EINTR) {
            const int error = errno;
            *reason = systemReason(error);
            return error == EACCES || error == EPERM ? Replaced::NoFileBeside : Replaced::Failed;
        }
    }
    if (fd < 0) {
        *reason = systemReason(EEXIST);
        return Replaced::Failed;
    }
    const bool written = (mode < 0 || ::fchmod(fd, mode_t(mode)) == 0 || failed(reason, errno))
        && writeAll(fd, bytes, reason) && (::fsync(fd) == 0 || failed(reason, errno));
    // Some file systems (NFS) tell of a full disk only when the file is closed.
    const bool closed = ::close(fd) == 0 || (written && failed(reason, errno));
    if (written && closed && ::rename(temporary.constData(), name.constData()) == 0) {
        syncFolder(path);
        return Replaced::Done;
    }
    if (written && closed)
        *reason = systemReason(errno);
    ::unlink(temporary.constData());
    return Replaced::Failed;
}

bool openInPlace(const QString &path, QFile *file, QString *reason)
{
    const int fd = ::open(QFile::encodeName(path).constData(),
                          O_RDWR | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return failed(reason, errno);
    struct stat opened;
    const bool regular = ::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode);
    if (!regular || ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
        const int error = regular ? errno : EINVAL;
        ::close(fd);
        return failed(reason, error);
    }
    file->setFileName(path);
    if (file->open(fd, QIODevice::ReadWrite | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle))
        return true;
    *reason = file->errorString();
    ::close(fd);
    return false;
}

bool openRegularForReading(const QString &path, QFile *file, QString *reason)
{
    // Not blocking: opening a pipe for reading waits for a writer.
    const int fd = ::open(QFile::encodeName(path).constData(),
                          O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return failed(reason, errno);
    struct stat opened;
    if (::fstat(fd, &opened) != 0) {
        const int error = errno;
        ::close(fd);
        return failed(reason, error);
    }
    if (!S_ISREG(opened.st_mode)) {
        ::close(fd);
        *reason = S_ISDIR(opened.st_mode)
            ? QCoreApplication::translate("FileWriter", "it is a folder")
            : QCoreApplication::translate("FileWriter", "it is not a regular file");
        return false;
    }
    if (::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
        const int error = errno;
        ::close(fd);
        return failed(reason, error);
    }
    file->setFileName(path);
    if (file->open(fd, QIODevice::ReadOnly | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle))
        return true;
    *reason = file->errorString();
    ::close(fd);
    return false;
}

bool sync(QFileDevice &file, QString *reason)
{
    return ::fsync(file.handle()) == 0 || failed(reason, errno);
}

} // namespace FileSystem
