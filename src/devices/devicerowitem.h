// SPDX-License-Identifier: MIT
#ifndef DEVICEROWITEM_H
#define DEVICEROWITEM_H

#include <QTableWidgetItem>

// The first cell of a device row. It carries the row's place in the next
// order, so the table can move its existing rows into a new order in one go
// instead of being rebuilt cell by cell.
class DeviceRowItem : public QTableWidgetItem
{
public:
    explicit DeviceRowItem(const QString &text)
        : QTableWidgetItem(text)
    {
    }

    void setRank(int rank) { m_rank = rank; }
    int rank() const { return m_rank; }

    // Only ever compared with the first cells of other device rows, which
    // fillRow() always makes DeviceRowItems.
    bool operator<(const QTableWidgetItem &other) const override
    {
        return m_rank < static_cast<const DeviceRowItem &>(other).m_rank;
    }

    QTableWidgetItem *clone() const override { return new DeviceRowItem(*this); }

private:
    int m_rank = 0;
};

#endif // DEVICEROWITEM_H
