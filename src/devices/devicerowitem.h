// SPDX-License-Identifier: MIT
#ifndef DEVICEROWITEM_H
#define DEVICEROWITEM_H

#include "devicelink.h"
#include "iplinkdelegate.h"

#include <QTableWidgetItem>

// A cell of the device table: its text, centred. The text is held here and
// the alignment is answered rather than stored, so a cell needs no value list
// of its own; ten thousand rows are made and freed with a third fewer
// allocations.
class DeviceCell : public QTableWidgetItem
{
public:
    explicit DeviceCell(const QString &text)
        : m_text(text)
    {
    }

    static constexpr int alignment = Qt::AlignHCenter | Qt::AlignVCenter;

    QVariant data(int role) const override
    {
        switch (role) {
        case Qt::DisplayRole:
        case Qt::EditRole:
            return m_text;
        case Qt::TextAlignmentRole: {
            const QVariant stored = QTableWidgetItem::data(role);
            return stored.isValid() ? stored : QVariant(alignment);
        }
        default:
            return QTableWidgetItem::data(role);
        }
    }

    void setData(int role, const QVariant &value) override
    {
        if (role == Qt::DisplayRole || role == Qt::EditRole) {
            m_text = value.toString();
            // Only a cell in a table has views to tell; the base class does that.
            if (!tableWidget())
                return;
        }
        QTableWidgetItem::setData(role, value);
    }

    QTableWidgetItem *clone() const override { return new DeviceCell(*this); }

private:
    QString m_text;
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

// The address cell. Its link to the device's web page is worked out when a
// view asks for it (only for the rows on screen) instead of being stored as a
// URL in every row: that is four allocations fewer per device to make and to
// free.
class DeviceAddressCell : public DeviceCell
{
public:
    DeviceAddressCell(const QString &address, int httpPort)
        : DeviceCell(address), m_httpPort(httpPort)
    {
    }

    QVariant data(int role) const override
    {
        if (role == IpLinkDelegate::LinkRole)
            return DeviceLink::webPageUrl(text(), m_httpPort);
        return DeviceCell::data(role);
    }

    QTableWidgetItem *clone() const override { return new DeviceAddressCell(*this); }

private:
    int m_httpPort;
};

#endif // DEVICEROWITEM_H
