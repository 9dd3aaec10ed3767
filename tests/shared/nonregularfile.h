// SPDX-License-Identifier: MIT
#ifndef NONREGULARFILE_H
#define NONREGULARFILE_H

// Pipes, sockets and links in the file system are POSIX; the tests that
// need them skip under Windows.
#ifndef _WIN32

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <cstring>
#include <memory>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "pipeunblocker.h"

// What stands at a file's name, in a folder of its own, where the code under
// test expects a regular file: a folder, a pipe or a socket. A pipe comes
// with the other end opened, so that the code under test is never held: a
// reader, for a writer that opens it (and so that what was written into it
// can be told), or a writer that comes once the call under test has
// returned (PipeUnblocker), for a reader that would wait. Everything is
// closed, and the late writer waited for, when it goes out of scope, a
// failed check included.
class NonRegularFile
{
public:
    // The other end of a pipe.
    enum PipeEnd { Reader, LateWriter };

    explicit NonRegularFile(const QString &fileName)
        : m_path(m_dir.filePath(fileName))
        , m_name(QFile::encodeName(m_path))
    { }

    ~NonRegularFile()
    {
        m_writer.reset();
        if (m_reader >= 0)
            ::close(m_reader);
        if (m_socket >= 0)
            ::close(m_socket);
    }

    NonRegularFile(const NonRegularFile &) = delete;
    NonRegularFile &operator=(const NonRegularFile &) = delete;

    bool isValid() const { return m_dir.isValid(); }
    QString folder() const { return m_dir.path(); }
    QString path() const { return m_path; }
    QByteArray name() const { return m_name; }

    // Makes kind ("folder", "pipe" or "socket") at the path; false when it
    // could not.
    bool make(const QString &kind, PipeEnd end = Reader)
    {
        if (kind == QLatin1String("folder"))
            return ::mkdir(m_name.constData(), 0777) == 0;
        if (kind == QLatin1String("pipe")) {
            if (::mkfifo(m_name.constData(), 0600) != 0)
                return false;
            if (end == Reader) {
                m_reader = ::open(m_name.constData(), O_RDONLY | O_NONBLOCK);
                return m_reader >= 0;
            }
            m_writer.reset(new PipeUnblocker(m_name));
            return true;
        }
        if (kind == QLatin1String("socket")) {
            m_socket = ::socket(AF_UNIX, SOCK_STREAM, 0);
            sockaddr_un address {};
            address.sun_family = AF_UNIX;
            if (m_socket < 0 || size_t(m_name.size()) >= sizeof address.sun_path)
                return false;
            std::memcpy(address.sun_path, m_name.constData(), size_t(m_name.size()));
            return ::bind(m_socket, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
        }
        return false;
    }

    // The call under test returned before the late writer opened the pipe:
    // it did not wait for one. True where there is no late writer.
    bool returnedFirst() { return !m_writer || m_writer->returnedFirst(); }

    // No byte waits for the pipe's reader: nothing was written into it (and
    // no writer ever came). True where there is no reader.
    bool nothingWritten() const
    {
        char byte;
        return m_reader < 0 || ::read(m_reader, &byte, 1) <= 0;
    }

    // A link at path to target, which stays as given (a relative one
    // relative), owned by owner where one is given.
    static bool link(const QString &target, const QString &path, uid_t owner = uid_t(-1))
    {
        const QByteArray name = QFile::encodeName(path);
        return ::symlink(QFile::encodeName(target).constData(), name.constData()) == 0
            && (owner == uid_t(-1) || ::lchown(name.constData(), owner, owner) == 0);
    }

private:
    QTemporaryDir m_dir;
    const QString m_path;
    const QByteArray m_name;
    int m_reader = -1;
    int m_socket = -1;
    std::unique_ptr<PipeUnblocker> m_writer;
};

#endif // _WIN32

#endif // NONREGULARFILE_H
