// SPDX-License-Identifier: MIT
#include "devicesorter.h"

#include <QHostAddress>
#include <QVector>

#include <algorithm>
#include <numeric>

namespace DeviceSorter {

bool isSortable(int column)
{
    return column == IdColumn || column == TypeColumn || column == MacColumn
        || column == IpColumn;
}

quint32 ipv4Value(const QString &text)
{
    bool ok = false;
    const quint32 value = QHostAddress(text).toIPv4Address(&ok);
    return ok ? value : 0;
}

namespace {

// Orders indices into the list rather than the records, so that the
// expensive IP keys are computed once per record and moving is cheap.
template<typename Less>
void sortByIndex(QList<DEVICEINFO> &devices, Less less)
{
    QVector<int> order(devices.size());
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(), less);
    QList<DEVICEINFO> sorted;
    sorted.reserve(devices.size());
    for (int i : qAsConst(order))
        sorted.append(std::move(devices[i]));
    devices.swap(sorted);
}

} // namespace

void sort(QList<DEVICEINFO> &devices, int column, Qt::SortOrder order)
{
    const bool ascending = order == Qt::AscendingOrder;
    const QList<DEVICEINFO> &d = devices;
    switch (column) {
    case IdColumn:
        sortByIndex(devices, [&](int a, int b) {
            if (d[a].id != d[b].id)
                return ascending ? d[a].id < d[b].id : d[a].id > d[b].id;
            return d[a].typeName > d[b].typeName;
        });
        break;
    case TypeColumn:
        // The Type column deliberately runs against the indicator: ascending
        // lists the labels in descending text order.
        sortByIndex(devices, [&](int a, int b) {
            if (d[a].typeName != d[b].typeName)
                return ascending ? d[a].typeName > d[b].typeName
                                 : d[a].typeName < d[b].typeName;
            return d[a].id < d[b].id;
        });
        break;
    case MacColumn:
        sortByIndex(devices, [&](int a, int b) {
            return ascending ? d[a].devmac < d[b].devmac : d[a].devmac > d[b].devmac;
        });
        break;
    case IpColumn: {
        QVector<quint32> keys(devices.size());
        for (int i = 0; i < devices.size(); ++i)
            keys[i] = ipv4Value(devices.at(i).devaddr);
        sortByIndex(devices, [&](int a, int b) {
            return ascending ? keys[a] < keys[b] : keys[a] > keys[b];
        });
        break;
    }
    default:
        break;
    }
}

} // namespace DeviceSorter
