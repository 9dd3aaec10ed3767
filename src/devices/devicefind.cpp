// SPDX-License-Identifier: MIT
#include "widget.h"
#include "ui_widget.h"

#include "core/survey/devicefilter.h"
#include "devicetablemodel.h"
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
    QTableView *table = ui->tableWidget;
    // Showing only the devices that need attention needs no index.
    const bool byText = !filterText.isEmpty();
    if (byText && filterIndex.size() != deviceList.size())
        indexForFilter();
    const QString needle = DeviceFilter::needle(filterText);
    const int listed = deviceList.size();
    const int rowCount = tableModel->rowCount();
    QVector<bool> show(rowCount, false);
    int showing = 0;
    int toShow = 0;
    shownRows = 0;
    for (int row = 0; row < rowCount; ++row) {
        const bool hidden = table->isRowHidden(row);
        if (onlyShown && hidden)
            continue;
        show[row] = row < listed
            ? attentionShows(row) && (!byText || filterIndex.at(row).contains(needle))
            : !attentionOnly
                && DeviceFilter::matches(tableModel->missingRows().at(row - listed).device,
                                         filterText);
        showing += show[row] ? 1 : 0;
        toShow += show[row] && hidden ? 1 : 0;
        shownRows += show[row] && row < listed ? 1 : 0;
    }

    // Each row hidden or shown would else have the header work out every
    // row's position again and tell the view; the layout below does it once.
    QHeaderView *rows = table->verticalHeader();
    rows->setUpdatesEnabled(false);
    const QSignalBlocker quiet(rows);
    // Showing rows one by one costs as much as hiding them: where more are
    // to be shown than hidden, all are shown at once and the others hidden.
    const bool showAll = toShow > rowCount - showing;
    if (showAll)
        rows->reset();
    for (int row = 0; row < rowCount; ++row) {
        if (show.at(row) == table->isRowHidden(row))
            table->setRowHidden(row, !show.at(row));
    }
    rows->setUpdatesEnabled(true);
    table->doItemsLayout();
    updateShownCount();
}

void Widget::updateShownCount()
{
    surveyBar->setShownText(filterText.isEmpty() && !attentionOnly
                                ? QString()
                                : DeviceFilter::shownText(shownRows, deviceList.size()));
}
