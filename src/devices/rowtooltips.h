// SPDX-License-Identifier: MIT
#ifndef ROWTOOLTIPS_H
#define ROWTOOLTIPS_H

#include "core/net/interfaceselection.h"

#include <QCoreApplication>
#include <QString>

class DeviceProblems;
class SearchGroup;

// The rich text a listed row's tooltips begin with, made when a view asks:
// the address it answered on when several were searched, then its warnings;
// empty for neither. Every outside text in it is escaped.
class RowToolTips
{
    Q_DECLARE_TR_FUNCTIONS(RowToolTips)

public:
    // problems may be null: rows then have no warnings to tell.
    explicit RowToolTips(const SearchGroup &search, const DeviceProblems *problems = nullptr);

    QString lines(int row) const;
    // The line naming the address a device answered on, of a card of
    // addresses addresses.
    static QString cardLine(const InterfaceSelection::Entry &entry, int addresses);

private:
    const SearchGroup &m_search;
    const DeviceProblems *m_problems;
};

#endif // ROWTOOLTIPS_H
