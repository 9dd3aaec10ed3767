// SPDX-License-Identifier: MIT
#include "widget.h"
#include "ui_widget.h"

#include "devicefilter.h"
#include "surveybar.h"

#include <QHeaderView>

void Widget::findSlot()
{
    surveyBar->showFilter();
    updateShownCount();
}

void Widget::filterChangedSlot(const QString &text)
{
    const bool onlyShown = !filterText.isEmpty() && DeviceFilter::narrows(filterText, text);
    filterText = text;
    refilter(onlyShown);
}

void Widget::refilter(bool onlyShown)
{
    QTableWidget *table = ui->tableWidget;
    // With its updates on, the header works out every row's position again
    // for each row hidden or shown.
    QHeaderView *rows = table->verticalHeader();
    rows->setUpdatesEnabled(false);
    const int listed = deviceList.size();
    shownRows = 0;
    for (int row = 0; row < table->rowCount(); ++row) {
        const bool hidden = table->isRowHidden(row);
        if (onlyShown && hidden)
            continue;
        const DEVICEINFO &device =
            row < listed ? deviceList.records().at(row) : missingRows.at(row - listed).device;
        const bool show = DeviceFilter::matches(device, filterText);
        if (show == hidden)
            table->setRowHidden(row, !show);
        if (show && row < listed)
            ++shownRows;
    }
    rows->setUpdatesEnabled(true);
    updateShownCount();
}

void Widget::updateShownCount()
{
    surveyBar->setShownText(filterText.isEmpty()
                                ? QString()
                                : DeviceFilter::shownText(shownRows, deviceList.size()));
}
