// SPDX-License-Identifier: MIT
#include "widget.h"

#include "emptysearch.h"

void Widget::explainEmptySearch()
{
    // A search that lost datagrams has said so, and why, already.
    const ReceiverCounters counters = search->cycleCounters();
    if (!EmptySearch::isEmpty(search->tally()) || counters.kernelDrops > 0 || counters.pauses > 0)
        return;
    showNotice(EmptySearch::explanation(search->emptySearchFacts()));
}
