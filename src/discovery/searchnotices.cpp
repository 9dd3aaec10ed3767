// SPDX-License-Identifier: MIT
#include "searchnotices.h"

namespace SearchNotices {

// Words the notices for replies lost in a search and for a full device list. lostReplies() goes by
// the counters: a known drop count gives a definite number, pauses without a count give only a
// "may have been lost", and otherwise the text is empty.
QString lostReplies(const ReceiverCounters &counters, int receiveBuffer)
{
    if (counters.kernelDrops == 0) {
        // Where the system keeps no drop count, a full queue is all we know.
        if (counters.dropsCounted || counters.pauses == 0)
            return QString();
        return QStringLiteral(
            "Replies may have been lost in this search: more datagrams reached port 8003 "
            "than the tool could take in. Another search on the same network, or a flood, "
            "may be the cause; search again once it has passed.");
    }
    // The verb comes with the number, so that both texts below read right for 1 and for more.
    const QString lost = counters.kernelDrops == 1
        ? QStringLiteral("1 reply was")
        : QStringLiteral("%1 replies were").arg(counters.kernelDrops);
    // Pauses are looked at first: the larger buffer advised below is offered only when there were
    // none.
    if (counters.pauses > 0) {
        return QStringLiteral(
                   "%1 lost in this search: more datagrams reached port 8003 than the tool "
                   "could take in. Another search on the same network, or a flood, may be "
                   "the cause; search again once it has passed.")
            .arg(lost);
    }
    // Whole KiB, rounded down: 212992 bytes are shown as 208.
    return QStringLiteral(
               "%1 lost in this search: they came faster than the system's receive buffer "
               "(%2 KiB) could hold them. Raise its limit, for example with "
               "\"sysctl -w net.core.rmem_max=8388608\", and search again.")
        .arg(lost)
        .arg(receiveBuffer / 1024);
}

QString listFull(int limit)
{
    return QStringLiteral("The list holds its limit of %1 devices; further devices are not "
                          "listed. Save the list, then Clear or search again.")
        .arg(limit);
}

} // namespace SearchNotices
