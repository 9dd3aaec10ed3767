// SPDX-License-Identifier: MIT
#ifndef DEVICECOMPARISON_H
#define DEVICECOMPARISON_H

#include "core/list/devicechange.h"
#include "core/list/founddevice.h"
#include "core/protocol/keyedhash.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QVector>

// Compares the devices of a search with a saved list. A found device is the
// same device as a saved one when their MAC addresses agree (compared as
// DeviceTracker compares them; by IP address where a device reports no MAC),
// and, when a search covered several interfaces and the list tells where
// each device was, their interfaces too. It is new when the list does not
// hold it, changed when a column of the table differs (in what each form
// of a saved list keeps of it: SavedList::keptText()), else the same; a
// saved device that no search found is missing. Where the list holds one
// device twice (it answered with changed values), its last entry counts.
class DeviceComparison
{
public:
    // Same, New, Changed or Missing.
    using Status = DeviceChange::Kind;

    // A column whose text differs, with what the saved list showed.
    struct Change
    {
        int column;
        QString before;
    };

    struct Entry
    {
        Status status = DeviceChange::New;
        // The found device; for Missing, the saved one.
        FoundDevice device;
        QVector<Change> changes;
    };

    struct Counts
    {
        int added = 0;
        int missing = 0;
        int changed = 0;
        int same = 0;
        bool differs() const { return added > 0 || missing > 0 || changed > 0; }
    };

    DeviceComparison() = default;
    DeviceComparison(const QList<FoundDevice> &saved, bool byInterface);

    int savedCount() const { return m_saved.size(); }

    // found against the saved list.
    Entry compare(const FoundDevice &found) const;
    // compare(), and found is counted: its saved device is missing no more.
    Entry add(const FoundDevice &found);
    // Forgets what add() counted, for a new search.
    void reset();
    // Whether the saved device with found's identity was added since reset().
    bool wasFound(const FoundDevice &found) const;
    // The saved devices not added since reset(), in the list's order.
    QList<FoundDevice> missing() const;
    // What add() counted, and the saved devices still missing.
    Counts counts() const;

    // Every found device, in order, then every saved device none of them is.
    static QList<Entry> compareAll(const QList<FoundDevice> &saved, const QList<FoundDevice> &found,
                                   bool byInterface);
    static Counts countsOf(const QList<Entry> &entries);

    // "new", "missing", "changed" or "same", as output and saved lists hold it.
    // The column or field of output that holds DeviceChange::name() of the status, and the one
    // that holds the saved values of what changed.
    static QString statusTitle() { return QStringLiteral("Status"); }
    static QString statusKey() { return QStringLiteral("status"); }
    static QString previousTitle() { return QStringLiteral("Previous"); }
    static QString previousKey() { return QStringLiteral("previous"); }

    // One line for the operator: "3 new, 2 missing, 1 changed since site-a.txt",
    // the list's name through OutsideText::escaped().
    static QString summary(const Counts &counts, const QString &listName);

    // What identifies found in this comparison.
    QString key(const FoundDevice &found) const;

private:
    QList<FoundDevice> m_saved;
    // Keyed by text the network sent: a keyed hash, so no list can be
    // crafted to make each lookup walk the table.
    QHash<KeyedText, int> m_index;
    QSet<KeyedText> m_found;
    Counts m_counts;
    bool m_byInterface = false;
};

#endif // DEVICECOMPARISON_H
