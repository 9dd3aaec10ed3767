// SPDX-License-Identifier: MIT
#include "core/search/searchnotices.h"

#include "core/discoverytranslation.h"
#include "core/protocol/discoveryprotocol.h"

#include <QCoreApplication>

namespace SearchNotices {

namespace {

// Builds the texts that tell the operator what a search could not take in, from the receiver's
// counters and buffer sizes. lostReplies() joins two parts worked out separately: dropped() for
// datagrams lost and oversized() for those skipped for their length, each empty when it has
// nothing to tell. dropped() also picks the advice, a flood or a receive buffer that the system
// kept small. listFull() stands apart and needs just the limit. No state is kept, so the same
// numbers give the same text.
QString floodAdvice()
{
    // Starts in lower case because dropped() puts it after a lead-in that ends in a colon.
    return QCoreApplication::translate(
               "SearchNotices",
               "more datagrams reached port %1 than the tool could take in. Another "
               "search on the same network, or a flood, may be the cause; search "
               "again once it has passed.")
        .arg(DiscoveryProtocol::replyPort);
}

// Datagrams longer than any reply: skipped whole, told with the losses.
QString oversized(quint64 count)
{
    if (count == 0)
        return QString();
    return DiscoveryTranslation::counted(
               "SearchNotices",
               QT_TRANSLATE_N_NOOP("SearchNotices",
                                   "%n datagrams longer than any reply (over %1 bytes) "
                                   "reached port %2 and were skipped."),
               count)
        .arg(DiscoveryProtocol::maxDatagramSize)
        .arg(DiscoveryProtocol::replyPort);
}

QString dropped(const ReceiverCounters &counters, int grantedBuffer, int requestedBuffer)
{
    // No counted drops means silence, unless the system cannot count them and the receiver had to
    // pause; then the text says only that replies may have been lost.
    if (counters.kernelDrops == 0) {
        // Where the system keeps no drop count, a full queue is all we know.
        if (counters.dropsCounted || counters.pauses == 0)
            return QString();
        return QCoreApplication::translate("SearchNotices",
                                           "Replies may have been lost in this search: ")
            + floodAdvice();
    }
    // The system counts datagrams, ours and anyone else's, not replies.
    const QString lost = DiscoveryTranslation::counted(
                             "SearchNotices",
                             QT_TRANSLATE_N_NOOP("SearchNotices",
                                                 "%n datagrams sent to port %1 were lost in "
                                                 "this search, so devices may be missing: "),
                             counters.kernelDrops)
                             .arg(DiscoveryProtocol::replyPort);
    // A larger buffer only helps where the system granted less than we asked.
    if (counters.pauses > 0 || grantedBuffer >= requestedBuffer)
        return lost + floodAdvice();
    // Reached only with counted drops, no pauses and a buffer below the one asked for. With 212992
    // bytes granted and 4194304 requested, the text names 208 KiB and suggests rmem_max=4194304.
    return lost
        + QCoreApplication::translate(
              "SearchNotices",
              "they came faster than the system's receive buffer (%1 KiB) could hold "
              "them. Raise its limit, for example with \"sysctl -w "
              "net.core.rmem_max=%2\", and search again.")
              .arg(grantedBuffer / 1024)
              .arg(requestedBuffer);
}

} // namespace

QString lostReplies(const ReceiverCounters &counters, int grantedBuffer, int requestedBuffer)
{
    const QString lost = dropped(counters, grantedBuffer, requestedBuffer);
    const QString skipped = oversized(counters.oversized);
    // With one part empty, plain joining returns the other without a stray space, and two empty
    // parts stay empty, which callers read as nothing to tell.
    if (lost.isEmpty() || skipped.isEmpty())
        return lost + skipped;
    return lost + QLatin1Char(' ') + skipped;
}

QString listFull(int limit)
{
    return QCoreApplication::translate(
               "SearchNotices",
               "The list holds its limit of %1 devices; further devices are not "
               "listed. Save the list, then Clear or search again.")
        .arg(limit);
}

} // namespace SearchNotices
