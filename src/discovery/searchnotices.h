// SPDX-License-Identifier: MIT
#ifndef SEARCHNOTICES_H
#define SEARCHNOTICES_H

#include "winsocket.h"

#include <QString>

// What the operator is told when a search could not take in everything the
// network sent, with what to do about it.
namespace SearchNotices {

// After a search: how many replies were lost and why; empty when none were.
// receiveBuffer is the socket buffer the system granted, in bytes.
QString lostReplies(const ReceiverCounters &counters, int receiveBuffer);

// When the list has reached its bound and a new device was not listed.
QString listFull(int limit);

} // namespace SearchNotices

#endif // SEARCHNOTICES_H
