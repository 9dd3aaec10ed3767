// SPDX-License-Identifier: MIT
#include "closedoutput.h"

#include <cerrno>
#include <poll.h>
#include <unistd.h>

namespace ClosedOutput {

bool standardOutputClosed(int *error)
{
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

} // namespace ClosedOutput
