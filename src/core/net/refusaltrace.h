// SPDX-License-Identifier: MIT
#ifndef REFUSALTRACE_H
#define REFUSALTRACE_H

#include "core/protocol/replyrefusal.h"

#include <QString>

namespace RefusalTrace {

// The intake's debug line for a refused datagram of bytes from sender,
// wherever it was refused: the receiving thread or the search.
void trace(const ReplyRefusal::Verdict &refusal, int bytes, const QString &sender);

} // namespace RefusalTrace

#endif // REFUSALTRACE_H
