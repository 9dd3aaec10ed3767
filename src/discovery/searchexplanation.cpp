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
    QStringList explanations;
    for (const EmptySearch::Facts &facts : search->emptyCards())
        explanations << EmptySearch::explanation(facts);
    if (!explanations.isEmpty())
        notices->showNotice(explanations.join(QStringLiteral("\n\n")));
}
