// SPDX-License-Identifier: MIT
#include "widget.h"

#include "core/search/emptysearch.h"
#include "noticebox.h"

void Widget::explainEmptySearch()
{
    // A watch tells it by its gone rows, instead of a box every search.
    if (isRepeating() && !deviceList.isEmpty())
        return;
    if (!search->listedNothing())
        return;
    // Each card for itself, once, by the first of its addresses that could
    // hear: one that listed nothing among others that listed devices is no
    // empty search.
    QStringList explanations;
    for (int lead = 0; lead < search->size(); ++lead) {
        if (!search->leadsCard(lead))
            continue;
        for (int i = lead; i < search->size(); ++i) {
            const DiscoverySearch &one = search->at(i);
            // Without a receiver nothing could be heard: its failure has been
            // told, and a guess at the network's causes would only mislead.
            if (search->cardOf(i) != lead || !one.receiver() || !one.receiver()->isReceiving())
                continue;
            // A search that lost datagrams has said so, and why, already.
            const ReceiverCounters counters = one.cycleCounters();
            if (counters.kernelDrops == 0 && counters.pauses == 0)
                explanations << EmptySearch::explanation(search->emptySearchFacts(i));
            break;
        }
    }
    if (!explanations.isEmpty())
        notices->showNotice(explanations.join(QStringLiteral("\n\n")));
}
