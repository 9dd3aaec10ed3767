// SPDX-License-Identifier: MIT
#ifndef DEVICESORTER_H
#define DEVICESORTER_H

#include "deviceinfo.h"

#include <Qt>

namespace DeviceSorter {

enum Column { IdColumn = 0, TypeColumn = 1, MacColumn = 3, IpColumn = 4 };

// True for the columns whose header click reorders the list.
bool isSortable(int column);

// The IP column's key: the address as one unsigned number, 0 for anything
// that is not an IPv4 (or IPv4-mapped) address.
quint32 ipv4Value(const QString &text);

// Sorts in place by a header column. Records whose keys are equal may end up
// in any relative order; non-sortable columns leave the list as it is.
void sort(QList<DEVICEINFO> &devices, int column, Qt::SortOrder order);

} // namespace DeviceSorter

#endif // DEVICESORTER_H
