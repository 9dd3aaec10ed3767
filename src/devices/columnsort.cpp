// SPDX-License-Identifier: MIT
#include "widget.h"
#include "ui_widget.h"

#include "devicerowitem.h"
#include "devicesorter.h"

#include <QMutexLocker>

void Widget::hearSortChange(int index, Qt::SortOrder order)
{
    QMutexLocker locker(&deviceListMutex);
    // Row i already shows record i, so a column that does not sort leaves
    // the table exactly as a rebuild would.
    if (!DeviceSorter::isSortable(index))
        return;

    const QVector<int> sorted = DeviceSorter::sortedOrder(deviceList, index, order);
    DeviceSorter::reorder(deviceList, sorted);

    // Move the shown rows the same way: rank each row by where its record
    // went and let the table reorder its items, instead of deleting and
    // re-creating every cell.
    QTableWidget *table = ui->tableWidget;
    for (int position = 0; position < sorted.size(); ++position)
        static_cast<DeviceRowItem *>(table->item(sorted.at(position), 0))->setRank(position);
    // The model's own sort, not QTableWidget::sortItems(), which would also
    // move the header's indicator and re-enter this slot.
    table->model()->sort(0, Qt::AscendingOrder);
}
