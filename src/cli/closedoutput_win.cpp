// SPDX-License-Identifier: MIT
#include "closedoutput.h"

#include <windows.h>

#include <cerrno>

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

} // namespace ClosedOutput
