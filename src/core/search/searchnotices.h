// SPDX-License-Identifier: MIT
#ifndef SEARCHNOTICES_H
#define SEARCHNOTICES_H

#include "core/net/receiverlimits.h"

#include <QString>

// What the operator is told when a search could not take in everything the
// network sent, with what to do about it.
namespace SearchNotices {

// After a search: how many datagrams were lost, why and what to do, and
// how many were skipped as longer than any reply; empty when none were. The buffers are the socket receive buffer the system
// granted and the one the receiver asked for, in bytes.
QString lostReplies(const ReceiverCounters &counters, int grantedBuffer, int requestedBuffer);

// When the list has reached its bound and a new device was not listed.
QString listFull(int limit);

} // namespace SearchNotices

#endif // SEARCHNOTICES_H
