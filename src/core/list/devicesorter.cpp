// SPDX-License-Identifier: MIT
#include "core/list/devicesorter.h"

#include <QHostAddress>
#include <QVector>

#include <algorithm>
#include <numeric>

namespace DeviceSorter {

bool isSortable(int column)
{
    return column >= 0 && column < DeviceColumns::Count && DeviceColumns::at(column).sortable;
}

quint32 ipv4Value(const QString &text)
{
    bool ok = false;
    const quint32 value = QHostAddress(text).toIPv4Address(&ok);
    return ok ? value : 0;
}

namespace {

// Orders indices rather than records, so that the IP keys are computed once
// per record and no record is moved until the order is known.
template<typename Less>
QVector<int> orderBy(int size, Less less)
{
    QVector<int> order(size);
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(), less);
    return order;
}

} // namespace

QVector<int> sortedOrder(const QList<DEVICEINFO> &d, int column, Qt::SortOrder order)
{
    const bool ascending = order == Qt::AscendingOrder;
    switch (column) {
    case IdColumn:
        return orderBy(d.size(), [&](int a, int b) {
            if (d[a].id != d[b].id)
                return ascending ? d[a].id < d[b].id : d[a].id > d[b].id;
            return d[a].typeName > d[b].typeName;
        });
    case TypeColumn:
        // The Type column deliberately runs against the indicator: ascending
        // lists the labels in descending text order.
        return orderBy(d.size(), [&](int a, int b) {
            if (d[a].typeName != d[b].typeName)
                return ascending ? d[a].typeName > d[b].typeName : d[a].typeName < d[b].typeName;
            return d[a].id < d[b].id;
        });
    case MacColumn:
        return orderBy(d.size(), [&](int a, int b) {
            return ascending ? d[a].devmac < d[b].devmac : d[a].devmac > d[b].devmac;
        });
    case IpColumn: {
        QVector<quint32> keys(d.size());
        for (int i = 0; i < d.size(); ++i)
            keys[i] = ipv4Value(d.at(i).devaddr);
        return orderBy(d.size(), [&](int a, int b) {
            return ascending ? keys[a] < keys[b] : keys[a] > keys[b];
        });
    }
    default:
        return orderBy(d.size(), [](int a, int b) { return a < b; });
    }
}

void sort(QList<DEVICEINFO> &devices, int column, Qt::SortOrder order)
{
    // Swapping the list's entries moves pointers only: no record is copied
    // or even touched.
    permute(sortedOrder(devices, column, order),
            [&devices](int a, int b) { devices.swapItemsAt(a, b); });
}

} // namespace DeviceSorter
