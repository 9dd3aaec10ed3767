// SPDX-License-Identifier: MIT
#ifndef DEVICESORTER_H
#define DEVICESORTER_H

#include "core/list/devicecolumns.h"
#include "core/protocol/deviceinfo.h"

#include <QVector>
#include <Qt>

namespace DeviceSorter {

enum Column {
    IdColumn = DeviceColumns::Id,
    TypeColumn = DeviceColumns::Type,
    MacColumn = DeviceColumns::Mac,
    IpColumn = DeviceColumns::Ip
};

// True for the columns whose header click reorders the list.
bool isSortable(int column);

// The IP column's key: the address as one unsigned number, 0 for anything
// that is not an IPv4 (or IPv4-mapped) address.
quint32 ipv4Value(const QString &text);

// The sorted order by a header column, as indices into devices: entry i
// names the record that goes to position i. Records whose keys are equal may
// end up in any relative order; non-sortable columns keep the order as it is.
QVector<int> sortedOrder(const QList<DEVICEINFO> &devices, int column, Qt::SortOrder order);

// Brings what sits at position order[i] to position i by calling swap(a, b)
// along the permutation's cycles: fewer swaps than positions, and nothing but
// swaps, so several lists can follow one order in a single pass.
template<typename Swap>
void permute(const QVector<int> &order, Swap swap)
{
    QVector<bool> placed(order.size(), false);
    for (int start = 0; start < order.size(); ++start) {
        if (placed.at(start))
            continue;
        int at = start;
        while (order.at(at) != start) {
            swap(at, order.at(at));
            placed[at] = true;
            at = order.at(at);
        }
        placed[at] = true;
    }
}

// Sorts in place by a header column: sortedOrder(), then permute() on the list.
void sort(QList<DEVICEINFO> &devices, int column, Qt::SortOrder order);

} // namespace DeviceSorter

#endif // DEVICESORTER_H
