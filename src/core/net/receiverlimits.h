// SPDX-License-Identifier: MIT
#ifndef RECEIVERLIMITS_H
#define RECEIVERLIMITS_H

#include <QtGlobal>

// What a receiver may hold between its sockets and the GUI thread. When
// either bound is reached the receiving thread stops reading, so the excess
// is dropped by the system, where it is counted, and not piled up here.
struct ReceiverLimits
{
    int maxDatagrams = 32768;
    qint64 maxBytes = 32 * 1024 * 1024;
    // Asked of the system for each socket; it may grant less.
    int receiveBuffer = 4194304;
};

// What a receiver has seen since its set-up.
struct ReceiverCounters
{
    // Datagrams taken from the sockets: queued for the GUI thread, or
    // screened out (below).
    quint64 received = 0;
    // Of those, refused from their bytes alone as they were read (not our
    // host id, not a reply) and never queued: ReplyReceiver::takeScreened().
    quint64 screened = 0;
    // Longer than any reply can be: read and skipped, never passed on.
    quint64 oversized = 0;
    // Dropped by the system: the socket's buffer was full, either because a
    // burst came faster than the thread reads or because reading had stopped.
    quint64 kernelDrops = 0;
    // Times the queue reached its bound and reading stopped.
    quint64 pauses = 0;
    // Whether the system told kernelDrops; Windows keeps no such count.
    bool dropsCounted = false;
};

#endif // RECEIVERLIMITS_H
