// SPDX-License-Identifier: MIT
#include "widget.h"
#include "ui_widget.h"

#include "devicecell.h"
#include "core/list/devicesorter.h"

void Widget::hearSortChange(int index, Qt::SortOrder order)
{
    // Row i already shows record i, so a column that does not sort leaves
    // the table exactly as a rebuild would.
    if (!DeviceSorter::isSortable(index))
        return;

    QTableWidget *table = ui->tableWidget;
    // A comparison's missing rows follow the listed ones and stay last.
    Q_ASSERT(table->rowCount() >= deviceList.size());
    const int columns = table->columnCount();
    const auto cellAt = [table](int row, int column) {
        return static_cast<DeviceCell *>(table->item(row, column));
    };
    // Each row's cells swap what they show along with the records, so row i
    // shows record i again, as a rebuild would leave it, without a cell
    // being deleted, created or moved.
    deviceList.sort(index, order, [&](int a, int b) {
        for (int column = 0; column < columns; ++column)
            cellAt(a, column)->swapContents(*cellAt(b, column));
    });

    // The table's model has no call that announces a change to all its
    // cells at once; this signal is what its views listen to.
    if (!deviceList.isEmpty()) {
        QAbstractItemModel *model = table->model();
        emit model->dataChanged(model->index(0, 0),
                                model->index(deviceList.size() - 1, columns - 1));
    }
}
