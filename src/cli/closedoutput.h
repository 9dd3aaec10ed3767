// SPDX-License-Identifier: MIT
#ifndef CLOSEDOUTPUT_H
#define CLOSEDOUTPUT_H

#include <QByteArray>

namespace ClosedOutput {

// Whether standard output leads nowhere any more (its pipe's reader has
// gone, its terminal hung up), looked at without writing: a watch that has
// nothing to print still ends when no one reads it. When it has, *error is
// the system's error number that a write would have met.
bool standardOutputClosed(int *error);

// Writes all of bytes to fd (standard output or error), waiting for a slow
// reader only until wakeFd (-1: never) can be read: a reader that stalls
// without going (a | less not scrolled) keeps an interrupted watch from
// ending no longer than one piece. False with the system's error number in
// *error, EINTR when the wait was cut short.
bool writeAll(int fd, const QByteArray &bytes, int wakeFd, int *error);

} // namespace ClosedOutput

#endif // CLOSEDOUTPUT_H
