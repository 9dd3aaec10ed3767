// SPDX-License-Identifier: MIT
#ifndef DEVICEROWITEM_H
#define DEVICEROWITEM_H

#include <QTableWidgetItem>

// A cell of the device table: its text, centred. The alignment is answered,
// not stored, so a cell holds one value and tens of thousands of them are
// made and freed quickly.
class DeviceCell : public QTableWidgetItem
{
public:
    explicit DeviceCell(const QString &text)
        : QTableWidgetItem(text)
    {
    }

    static constexpr int alignment = Qt::AlignHCenter | Qt::AlignVCenter;

    QVariant data(int role) const override
    {
        if (role == Qt::TextAlignmentRole) {
            const QVariant stored = QTableWidgetItem::data(role);
            return stored.isValid() ? stored : QVariant(alignment);
        }
        return QTableWidgetItem::data(role);
    }

    QTableWidgetItem *clone() const override { return new DeviceCell(*this); }
};

// The first cell of a device row. It carries the row's place in the next
// order, so the table can move its existing rows into a new order in one go
// instead of being rebuilt cell by cell.
class DeviceRowItem : public DeviceCell
{
public:
    explicit DeviceRowItem(const QString &text)
        : DeviceCell(text)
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
