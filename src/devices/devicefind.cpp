// SPDX-License-Identifier: MIT
#include "widget.h"
#include "ui_widget.h"

#include "devicefilter.h"
#include "surveybar.h"

#include <QHeaderView>
#include <QSignalBlocker>

void Widget::findSlot()
{
    // Made while the field opens, so that no keystroke waits for it.
    indexForFilter();
    surveyBar->showFilter();
    updateShownCount();
}

void Widget::indexForFilter()
{
    filterIndex.clear();
    filterIndex.reserve(deviceList.size());
    for (const DEVICEINFO &device : deviceList.records())
        filterIndex << DeviceFilter::haystack(device);
}

void Widget::filterChangedSlot(const QString &text)
{
    const bool onlyShown = !filterText.isEmpty() && DeviceFilter::narrows(filterText, text);
    filterText = text;
    refilter(onlyShown);
    // Esc closed the field: the index goes until it opens again.
    if (!surveyBar->isFilterOpen())
        filterIndex = QVector<QString>();
}

void Widget::refilter(bool onlyShown)
{
    QTableWidget *table = ui->tableWidget;
    if (filterIndex.size() != deviceList.size())
        indexForFilter();
    // Each row hidden or shown would else have the header work out every
    // row's position again and tell the view; the layout below does it once.
    QHeaderView *rows = table->verticalHeader();
    rows->setUpdatesEnabled(false);
    const QSignalBlocker quiet(rows);
    const QString needle = DeviceFilter::needle(filterText);
    const int listed = deviceList.size();
    shownRows = 0;
    for (int row = 0; row < table->rowCount(); ++row) {
        const bool hidden = table->isRowHidden(row);
        if (onlyShown && hidden)
            continue;
        const bool show = row < listed
            ? filterIndex.at(row).contains(needle)
            : DeviceFilter::matches(missingRows.at(row - listed).device, filterText);
        if (show == hidden)
            table->setRowHidden(row, !show);
        if (show && row < listed)
            ++shownRows;
    }
    rows->setUpdatesEnabled(true);
    table->doItemsLayout();
    updateShownCount();
}

void Widget::updateShownCount()
{
    surveyBar->setShownText(filterText.isEmpty()
                                ? QString()
                                : DeviceFilter::shownText(shownRows, deviceList.size()));
}
