// SPDX-License-Identifier: MIT
#include "widget.h"

#include "core/search/emptysearch.h"

void Widget::explainEmptySearch()
{
    // A watch tells it by its gone rows, instead of a box every search.
    if (isRepeating() && !deviceList.isEmpty())
        return;
    // Without a receiver nothing could be heard: its failure has been told,
    // and a guess at the network's causes would only mislead.
    if (!search->receiver() || !search->receiver()->isReceiving())
        return;
    // A search that lost datagrams has said so, and why, already.
    const ReceiverCounters counters = search->cycleCounters();
    if (!EmptySearch::isEmpty(search->tally()) || counters.kernelDrops > 0 || counters.pauses > 0)
        return;
    showNotice(EmptySearch::explanation(search->emptySearchFacts()));
}
