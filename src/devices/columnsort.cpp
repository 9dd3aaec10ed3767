// SPDX-License-Identifier: MIT
#include "widget.h"
#include "ui_widget.h"

#include "deviceproblems.h"
#include "devicetablemodel.h"
#include "surveybar.h"
#include "core/list/devicesorter.h"

#include <numeric>

void Widget::hearSortChange(int index, Qt::SortOrder order)
{
    // Row i already shows record i, so a column that does not sort leaves
    // the table exactly as a rebuild would.
    if (!DeviceSorter::isSortable(index))
        return;

    // A comparison's missing rows follow the listed ones and stay last.
    Q_ASSERT(tableModel->listedRows() == deviceList.size());
    // Each row's own state moves with its record, so row i shows record i
    // again, as a rebuild would leave it; the warnings follow their rows
    // before the rows shown are worked out again.
    QVector<int> oldRowOf(deviceList.size());
    std::iota(oldRowOf.begin(), oldRowOf.end(), 0);
    tableModel->reorder([&](const DeviceTableModel::Swap &swap) {
        deviceList.sort(index, order, [&](int a, int b) {
            swap(a, b);
            std::swap(oldRowOf[a], oldRowOf[b]);
        });
        problems->reorder(oldRowOf);
        surveyBar->setAttentionCount(problems->concerned());
    });
}
