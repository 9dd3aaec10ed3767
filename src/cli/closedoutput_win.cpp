// SPDX-License-Identifier: MIT
#include "closedoutput.h"

#include <windows.h>

#include <cerrno>
#include <cstdio>

namespace ClosedOutput {

bool standardOutputClosed(int *error)
{
    // Only a pipe can lose its reader; Windows has no way to ask without
    // writing, so nothing is written: an empty write still fails on a pipe
    // whose reader has gone.
    const HANDLE out = ::GetStdHandle(STD_OUTPUT_HANDLE);
    if (out == nullptr || out == INVALID_HANDLE_VALUE || ::GetFileType(out) != FILE_TYPE_PIPE)
        return false;
    DWORD written = 0;
    if (::WriteFile(out, "", 0, &written, nullptr))
        return false;
    const DWORD reason = ::GetLastError();
    if (reason != ERROR_BROKEN_PIPE && reason != ERROR_NO_DATA)
        return false;
    *error = EPIPE;
    return true;
}

bool writeAll(int fd, const QByteArray &bytes, int, int *error)
{
    // A console or pipe here: written as it comes, the interrupt handled by
    // the console's own handler.
    FILE *stream = fd == 2 ? stderr : stdout;
    if (std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream) == size_t(bytes.size())
        && std::fflush(stream) == 0)
        return true;
    *error = errno;
    return false;
}

} // namespace ClosedOutput
