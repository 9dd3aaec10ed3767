// SPDX-License-Identifier: MIT
#ifndef CLOSEDOUTPUT_H
#define CLOSEDOUTPUT_H

namespace ClosedOutput {

// Whether standard output leads nowhere any more (its pipe's reader has
// gone, its terminal hung up), looked at without writing: a watch that has
// nothing to print still ends when no one reads it. When it has, *error is
// the system's error number that a write would have met.
bool standardOutputClosed(int *error);

} // namespace ClosedOutput

#endif // CLOSEDOUTPUT_H
