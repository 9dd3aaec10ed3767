// SPDX-License-Identifier: MIT
#ifndef WARNEDROWS_H
#define WARNEDROWS_H

// Which listed rows need attention, for any cause: what the table's model
// asks when it draws a row's mark and the filter when it shows only them.
class WarnedRows
{
public:
    virtual ~WarnedRows() = default;
    virtual bool isWarned(int row) const = 0;
};

#endif // WARNEDROWS_H
