// SPDX-License-Identifier: MIT
#include "closedoutput.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace ClosedOutput {

bool standardOutputClosed(int *error)
{
    // Not open for writing: never was (main() holds its place with a
    // read-only /dev/null), and nothing printed could arrive.
    const int flags = ::fcntl(STDOUT_FILENO, F_GETFL);
    if (flags < 0 || (flags & O_ACCMODE) == O_RDONLY) {
        *error = EBADF;
        return true;
    }
    // A pipe whose reader has gone reports POLLERR, a hung-up terminal
    // POLLHUP; a file or a terminal still open reports neither.
    pollfd out = {};
    out.fd = STDOUT_FILENO;
    out.events = POLLOUT;
    if (::poll(&out, 1, 0) <= 0)
        return false;
    if (out.revents & POLLNVAL) {
        *error = EBADF;
        return true;
    }
    if (!(out.revents & (POLLERR | POLLHUP)))
        return false;
    // What a write would meet: a terminal that hung up fails with EIO.
    *error = ::isatty(STDOUT_FILENO) ? EIO : EPIPE;
    return true;
}

bool writeAll(int fd, const QByteArray &bytes, int wakeFd, int *error)
{
    const char *data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        pollfd fds[2] = { { fd, POLLOUT, 0 }, { wakeFd, POLLIN, 0 } };
        if (::poll(fds, wakeFd >= 0 ? 2 : 1, -1) < 0) {
            if (errno == EINTR)
                continue;
            *error = errno;
            return false;
        }
        // Once interrupted, what can still be written is, without waiting.
        if (fds[0].revents == 0) {
            if (fds[1].revents == 0)
                continue;
            *error = EINTR;
            return false;
        }
        // No more than a pipe takes when it says it has room: the write
        // never waits for the reader, only poll() does.
        const ssize_t written = ::write(fd, data, size_t(std::min<qsizetype>(left, PIPE_BUF)));
        if (written < 0) {
            if (errno == EINTR || errno == EAGAIN)
                continue;
            *error = errno;
            return false;
        }
        data += written;
        left -= written;
    }
    return true;
}

} // namespace ClosedOutput
