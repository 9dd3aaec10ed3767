// SPDX-License-Identifier: MIT
#include "widget.h"
#include "ui_widget.h"

#include "devicetablemodel.h"
#include "core/list/devicesorter.h"

void Widget::hearSortChange(int index, Qt::SortOrder order)
{
    // Row i already shows record i, so a column that does not sort leaves
    // the table exactly as a rebuild would.
    if (!DeviceSorter::isSortable(index))
        return;

    // A comparison's missing rows follow the listed ones and stay last.
    Q_ASSERT(tableModel->listedRows() == deviceList.size());
    // Each row's own state moves with its record, so row i shows record i
    // again, as a rebuild would leave it.
    deviceList.sort(index, order, [this](int a, int b) { tableModel->swapRows(a, b); });
    tableModel->announceAllChanged();
}
