// SPDX-License-Identifier: MIT
#include "core/io/filewriter_p.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <climits>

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

// A name beside the last component's own ("metrics.prom.k3J9xQ"). A name
// near the system's limit is cut for it, between two letters, so that any
// name that can be written can be replaced.
QByteArray besideName(const QByteArray &last)
{
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    constexpr int suffix = 7;
    QByteArray name = last;
    if (name.size() > NAME_MAX - suffix) {
        int end = NAME_MAX - suffix;
        // Not inside a UTF-8 sequence: its later bytes are 10xxxxxx.
        while (end > 0 && (uchar(name.at(end)) & 0xc0) == 0x80)
            --end;
        name.truncate(end);
    }
    name += '.';
    for (int i = 0; i < suffix - 1; ++i)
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

// The folder that holds path's last component, opened one component at a
// time, links followed here, so that the new file and the rename both
// happen in the one folder opened, whatever is swapped meanwhile. A root
// run refuses to pass from a folder another user owns into one of someone
// else's (that user could swap a folder of theirs for a link to /etc); -1
// with *reason set where the folder cannot be opened or is refused.
int openFolder(const QByteArray &path, QByteArray *last, QString *reason)
{
    const int slash = path.lastIndexOf('/');
    *last = path.mid(slash + 1);
    if (last->isEmpty() || *last == "." || *last == "..") {
        failed(reason, EISDIR);
        return -1;
    }
    QList<QByteArray> left = slash < 0 ? QList<QByteArray>() : path.left(slash).split('/');
    const bool checked = ::geteuid() == 0;
    int current = ::open(path.startsWith('/') ? "/" : ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    struct stat here;
    if (current < 0 || ::fstat(current, &here) != 0) {
        failed(reason, errno);
        if (current >= 0)
            ::close(current);
        return -1;
    }
    int links = 0;
    while (!left.isEmpty()) {
        const QByteArray part = left.takeFirst();
        if (part.isEmpty() || part == ".")
            continue;
        struct stat named;
        int next = -1;
        if (::fstatat(current, part.constData(), &named, AT_SYMLINK_NOFOLLOW) == 0
            && S_ISLNK(named.st_mode)) {
            char bytes[PATH_MAX];
            const ssize_t size = ::readlinkat(current, part.constData(), bytes, sizeof bytes);
            if (size < 0 || size == ssize_t(sizeof bytes) || ++links > 40) {
                failed(reason,
                       size < 0                            ? errno
                           : size == ssize_t(sizeof bytes) ? ENAMETOOLONG
                                                           : ELOOP);
                ::close(current);
                return -1;
            }
            const QByteArray target(bytes, int(size));
            left = target.split('/') + left;
            if (!target.startsWith('/'))
                continue;
            next = ::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        } else {
            // Without following: a name swapped for a link since is refused.
            next = ::openat(current, part.constData(),
                            O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        }
        struct stat there;
        if (next < 0 || ::fstat(next, &there) != 0) {
            failed(reason, errno);
            ::close(current);
            if (next >= 0)
                ::close(next);
            return -1;
        }
        ::close(current);
        current = next;
        // ".." too: a link of theirs may climb out of their folder that way.
        if (checked && here.st_uid != 0 && there.st_uid != here.st_uid) {
            *reason = QCoreApplication::translate(
                "FileWriter", "its folder is reached through a folder another user owns");
            ::close(current);
            return -1;
        }
        here = there;
    }
    return current;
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
    QByteArray name;
    // Through the folder as the writer reaches it, so that no folder another
    // user redirected leads a root run to a device.
    const int folder = openFolder(QFile::encodeName(path), &name, reason);
    if (folder < 0)
        return Opened::Failed;
    const int fd = ::openat(folder, name.constData(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    struct stat opened;
    if (fd < 0) {
        const int error = errno;
        // Nothing there yet, a file we may not write but may still replace,
        // or a link the system will not follow for us (one another user
        // planted in a sticky folder), whose name is replaced.
        const bool replaceable = error == ENOENT
            || (::fstatat(folder, name.constData(), &opened, AT_SYMLINK_NOFOLLOW) == 0
                && (S_ISREG(opened.st_mode) || S_ISLNK(opened.st_mode)));
        ::close(folder);
        if (replaceable)
            return Opened::File;
        *reason = systemReason(error);
        return Opened::Failed;
    }
    // A link is followed only where we or root made it (/dev/stdout); the
    // system refuses another user's only in a sticky folder, and a root run
    // must not write onto a disk through a link in a folder someone else owns.
    // Checked after the open, so that no swap of the name can slip between.
    struct stat named;
    const bool known = ::fstat(fd, &opened) == 0
        && ::fstatat(folder, name.constData(), &named, AT_SYMLINK_NOFOLLOW) == 0;
    const int error = errno;
    ::close(folder);
    if (!known) {
        *reason = systemReason(error);
        ::close(fd);
        return Opened::Failed;
    }
    if (S_ISLNK(named.st_mode) && named.st_uid != ::geteuid() && named.st_uid != 0) {
        ::close(fd);
        return Opened::File;
    }
    // What is written through must be what the name holds now; a regular
    // file is only ever replaced by name.
    if (!S_ISLNK(named.st_mode) && !S_ISREG(opened.st_mode)
        && (named.st_dev != opened.st_dev || named.st_ino != opened.st_ino)) {
        ::close(fd);
        *reason = QCoreApplication::translate("FileWriter", "it changed while it was opened");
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

bool folderOpens(const QString &path, QString *reason)
{
    QByteArray name;
    const int folder = openFolder(QFile::encodeName(path), &name, reason);
    if (folder >= 0)
        ::close(folder);
    return folder >= 0;
}

Replaced replaceByRename(const QString &path, const QByteArray &bytes, int mode, QString *reason)
{
    QByteArray name;
    const int folder = openFolder(QFile::encodeName(path), &name, reason);
    if (folder < 0)
        return Replaced::Failed;
    // An old file's permissions go to the new one, as an editor keeps them;
    // never its set-user or set-group bit, on a file that is now ours.
    struct stat old;
    if (mode < 0 && ::fstatat(folder, name.constData(), &old, AT_SYMLINK_NOFOLLOW) == 0
        && S_ISREG(old.st_mode))
        mode = int(old.st_mode & 0777);

    QByteArray temporary;
    int fd = -1;
    // Another name is tried only where one was taken, which a guess cannot
    // keep doing for long.
    for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
        temporary = besideName(name);
        // Private until its mode is set, so that no one else may open it
        // for writing before then (a umask of 0 or 002) and keep that.
        fd = ::openat(folder, temporary.constData(),
                      O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC,
                      mode < 0 ? 0666 : 0600);
        if (fd < 0 && errno != EEXIST && errno != EINTR) {
            const int error = errno;
            *reason = systemReason(error);
            ::close(folder);
            return error == EACCES || error == EPERM ? Replaced::NoFileBeside : Replaced::Failed;
        }
    }
    if (fd < 0) {
        *reason = systemReason(EEXIST);
        ::close(folder);
        return Replaced::Failed;
    }
    const bool written = (mode < 0 || ::fchmod(fd, mode_t(mode)) == 0 || failed(reason, errno))
        && writeAll(fd, bytes, reason) && (::fsync(fd) == 0 || failed(reason, errno));
    // Some file systems (NFS) tell of a full disk only when the file is closed.
    const bool closed = ::close(fd) == 0 || (written && failed(reason, errno));
    const bool renamed = written && closed
        && ::renameat(folder, temporary.constData(), folder, name.constData()) == 0;
    if (renamed) {
        // The folder's entry on the disk too; where the file system cannot
        // sync a folder the file itself was synced already.
        ::fsync(folder);
    } else {
        if (written && closed)
            *reason = systemReason(errno);
        ::unlinkat(folder, temporary.constData(), 0);
    }
    ::close(folder);
    return renamed ? Replaced::Done : Replaced::Failed;
}

namespace {

// Hands fd, a regular file at path opened without blocking, to file, in
// mode and blocking again; false with *reason, fd closed, where it cannot.
bool adopt(int fd, const QString &path, QIODevice::OpenMode mode, QFile *file, QString *reason)
{
    if (::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
        const int error = errno;
        ::close(fd);
        return failed(reason, error);
    }
    file->setFileName(path);
    if (file->open(fd, mode | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle))
        return true;
    *reason = file->errorString();
    ::close(fd);
    return false;
}

} // namespace

bool openInPlace(const QString &path, QFile *file, QString *reason)
{
    const int fd = ::open(QFile::encodeName(path).constData(),
                          O_RDWR | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return failed(reason, errno);
    struct stat opened;
    if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
        ::close(fd);
        return failed(reason, EINVAL);
    }
    return adopt(fd, path, QIODevice::ReadWrite, file, reason);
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
    return adopt(fd, path, QIODevice::ReadOnly, file, reason);
}

bool sync(QFileDevice &file, QString *reason)
{
    return ::fsync(file.handle()) == 0 || failed(reason, errno);
}

} // namespace FileSystem
