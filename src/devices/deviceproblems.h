// SPDX-License-Identifier: MIT
#ifndef DEVICEPROBLEMS_H
#define DEVICEPROBLEMS_H

#include "core/list/warningindex.h"
#include "core/output/subnetfix.h"
#include "rowtooltips.h"
#include "warnedrows.h"

#include <QCoreApplication>
#include <QString>
#include <QStringList>

class InterfaceEntries;
class SearchGroup;
class SiteSession;

// The listed devices that need attention: which rows draw a warning, kept
// as each is listed, and what is told of them (a row's warnings and
// tooltip, the command that reaches its subnet, the bar's summary), made
// only when asked, over the search's rows and the interface box's entries.
// While a site is open, a device off its model's target firmware needs
// attention too: the site's marks are kept beside the index's. It owns the
// lines a row's tooltips begin with, which tell its warnings.
class DeviceProblems : public WarnedRows
{
    Q_DECLARE_TR_FUNCTIONS(DeviceProblems)
    // Its tooltips ask it for a row's warnings.
    Q_DISABLE_COPY(DeviceProblems)

public:
    DeviceProblems(const SearchGroup &search, const InterfaceEntries &entries);
    // The site whose firmware marks count while it is open; null for none.
    void setSite(SiteSession *site) { m_site = site; }

    // The search listed row: the rows whose mark it changed (itself, those
    // it shares an address or MAC with, and with a site open those a
    // firmware version taking its model's lead marks or frees), ascending.
    QList<int> listed(int row);
    // The rows were reordered or replaced: every row judged again.
    void reindex();
    // The rows were sorted, row r now holding what row oldRowOf[r] held.
    void reorder(const QVector<int> &oldRowOf);
    // The site opened or closed: its firmware marks judged again.
    void refirm();
    void clear();

    const WarningIndex &index() const { return m_index; }
    // The rows that need attention for any cause, each counted once.
    int concerned() const;
    bool isWarned(int row) const override;
    // Row's warnings in plain text, as the command line tells them: the
    // index's, then its firmware's; and the index's alone.
    QStringList warnings(int row) const;
    QStringList indexWarnings(int row) const;
    // Row's tooltip (rich text, every outside text escaped), and the same
    // without its <qt> frame to stand among other lines; empty unless warned.
    QString toolTip(int row) const;
    QString lines(int row) const;
    // The command that adds an address of row's subnet to this computer;
    // empty unless its device lies outside the interface's.
    QString reachCommand(int row) const;
    // The bar's tooltip: the warnings by cause, and what pressing it does.
    QString summary(bool attentionOnly) const;
    // What a listed row's tooltips begin with, which the table's model reads.
    const RowToolTips &toolTips() const { return m_toolTips; }

private:
    bool siteOpen() const;
    QHostAddress netmaskOf(const QString &address) const;
    SubnetFix::Suggestion reachSuggestion(const DEVICEINFO &device) const;

    const SearchGroup &m_search;
    const InterfaceEntries &m_entries;
    WarningIndex m_index;
    SiteSession *m_site = nullptr;
    RowToolTips m_toolTips;
};

#endif // DEVICEPROBLEMS_H
