// SPDX-License-Identifier: MIT
#include "widget.h"
#include "ui_widget.h"

#include "core/survey/devicefilter.h"
#include "devicefilterproxy.h"
#include "surveybar.h"

void Widget::findSlot()
{
    // Made while the field opens, so that no keystroke waits for it.
    shownRows->prepare();
    surveyBar->showFilter();
    updateShownCount();
}

void Widget::filterChangedSlot(const QString &text)
{
    shownRows->setFilterText(text);
    // Esc closed the field: what devices are searched in goes until it opens again.
    if (!surveyBar->isFilterOpen())
        shownRows->drop();
    updateShownCount();
}

void Widget::updateShownCount()
{
    surveyBar->setShownText(
        shownRows->filterText().isEmpty() && !shownRows->isAttentionOnly()
            ? QString()
            : DeviceFilter::shownText(shownRows->shownListed(), deviceList.size()));
}
