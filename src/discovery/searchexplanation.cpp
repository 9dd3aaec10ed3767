// SPDX-License-Identifier: MIT
#include "widget.h"
#include "ui_widget.h"

#include "emptysearch.h"

void Widget::explainEmptySearch()
{
    // A search that lost datagrams has said so, and why, already.
    const ReceiverCounters counters = winSocket->counters();
    if (!EmptySearch::isEmpty(searchTally) || counters.kernelDrops > 0 || counters.pauses > 0)
        return;
    // The replies were checked against the host id the box shows now.
    InterfaceSelection::Entry entry = searchEntry;
    entry.hostId = hostId;
    showNotice(EmptySearch::explanation(
        EmptySearch::measured(entry, requestsSent, counters.received, searchTally)));
}
