// SPDX-License-Identifier: MIT
#ifndef DEVICEPROBLEMS_H
#define DEVICEPROBLEMS_H

#include "core/list/warningindex.h"
#include "core/output/subnetfix.h"

#include <QCoreApplication>
#include <QString>
#include <QStringList>

class InterfaceEntries;
class SearchGroup;

// The listed devices that need attention: which rows draw a warning, kept
// as each is listed, and what is told of them (a row's warnings and
// tooltip, the command that reaches its subnet, the bar's summary), made
// only when asked, over the search's rows and the interface box's entries.
class DeviceProblems
{
    Q_DECLARE_TR_FUNCTIONS(DeviceProblems)

public:
    DeviceProblems(const SearchGroup &search, const InterfaceEntries &entries);

    // The search listed row: the rows that drew their first warning by it
    // (itself, those it shares an address or MAC with), in ascending order.
    QList<int> listed(int row);
    // The rows were reordered or replaced: every row judged again.
    void reindex();
    // The rows were sorted, row r now holding what row oldRowOf[r] held.
    void reorder(const QVector<int> &oldRowOf) { m_index.reorder(oldRowOf); }
    void clear() { m_index.clear(); }

    const WarningIndex &index() const { return m_index; }
    int concerned() const { return m_index.concerned(); }
    bool isWarned(int row) const;
    // Row's warnings in plain text, as the command line tells them.
    QStringList warnings(int row) const;
    // Row's tooltip (rich text, every outside text escaped), and the same
    // without its <qt> frame to stand among other lines; empty unless warned.
    QString toolTip(int row) const;
    QString lines(int row) const;
    // The command that adds an address of row's subnet to this computer;
    // empty unless its device lies outside the interface's.
    QString reachCommand(int row) const;
    // The bar's tooltip: the warnings by cause, and what pressing it does.
    QString summary(bool attentionOnly) const;

private:
    QHostAddress netmaskOf(const QString &address) const;
    SubnetFix::Suggestion reachSuggestion(const DEVICEINFO &device) const;

    const SearchGroup &m_search;
    const InterfaceEntries &m_entries;
    WarningIndex m_index;
};

#endif // DEVICEPROBLEMS_H
