// SPDX-License-Identifier: MIT
#include "core/survey/devicecomparison.h"

#include "core/discoverytranslation.h"
#include "core/list/devicecolumns.h"
#include "core/list/devicetracker.h"
#include "core/output/outsidetext.h"
#include "core/survey/savedlist.h"

#include <QCoreApplication>

// Matches found devices with a saved list by an identity key and tells what changed. The
// constructor indexes the list once; compare() only looks a device up, while add() also counts it
// and remembers its key, from which wasFound(), missing() and counts() answer. So the found
// devices must all be added before what is missing is asked for, and reset() starts a new search
// against the same list. compareAll() runs that whole sequence in one call.
DeviceComparison::DeviceComparison(const QList<FoundDevice> &saved, bool byInterface)
    : m_byInterface(byInterface)
{
    for (const FoundDevice &device : saved) {
        const KeyedText k { key(device) };
        const auto it = m_index.constFind(k);
        // A repeated device takes over the position of its first entry: A, B, A' becomes A', B
        // with A at 0 and B at 1. m_saved thus holds one entry per key, which counts() relies on.
        if (it != m_index.constEnd()) {
            m_saved[*it] = device;
            continue;
        }
        m_index.insert(k, m_saved.size());
        m_saved << device;
    }
}

QString DeviceComparison::key(const FoundDevice &found) const
{
    if (m_byInterface)
        return DeviceTracker::key(found);
    // Only the device is copied, so whatever else FoundDevice holds keeps its default and cannot
    // tell two finds of one device apart.
    FoundDevice anywhere;
    anywhere.device = found.device;
    return DeviceTracker::key(anywhere);
}

DeviceComparison::Entry DeviceComparison::compare(const FoundDevice &found) const
{
    Entry entry;
    entry.device = found;
    const auto it = m_index.constFind(KeyedText { key(found) });
    if (it == m_index.constEnd()) {
        entry.status = DeviceChange::New;
        return entry;
    }
    const DEVICEINFO &before = m_saved.at(*it).device;
    for (int column = 0; column < DeviceColumns::Count; ++column) {
        const QString was = DeviceColumns::text(before, column);
        const QString now = DeviceColumns::text(found.device, column);
        // The MAC address matched already; only its spelling may differ.
        // Other texts differ only in what every saved form keeps of them.
        const bool same = column == DeviceColumns::Mac
            ? DeviceTracker::macKey(was) == DeviceTracker::macKey(now)
            : SavedList::keptText(was) == SavedList::keptText(now);
        // The saved text is kept as it was shown, not as keptText() reduced it. Saved "V1.0.6"
        // against found "V1.0.7" gives one Change holding "V1.0.6", and the status Changed.
        if (!same)
            entry.changes << Change { column, was };
    }
    entry.status = entry.changes.isEmpty() ? DeviceChange::Same : DeviceChange::Changed;
    return entry;
}

DeviceComparison::Entry DeviceComparison::add(const FoundDevice &found)
{
    const Entry entry = compare(found);
    switch (entry.status) {
    case DeviceChange::New:
        ++m_counts.added;
        break;
    case DeviceChange::Changed:
        ++m_counts.changed;
        break;
    case DeviceChange::Same:
    case DeviceChange::Missing:
    case DeviceChange::Gone:
    case DeviceChange::Back:
        ++m_counts.same;
        break;
    }
    // A new device stays out of m_found, so that the set holds keys of saved devices only. A saved
    // device added twice is counted twice above but stands here once.
    if (entry.status != DeviceChange::New)
        m_found.insert(KeyedText { key(found) });
    return entry;
}

void DeviceComparison::reset()
{
    m_found.clear();
    m_counts = Counts();
}

bool DeviceComparison::wasFound(const FoundDevice &found) const
{
    return m_found.contains(KeyedText { key(found) });
}

QList<FoundDevice> DeviceComparison::missing() const
{
    QList<FoundDevice> devices;
    for (const FoundDevice &saved : m_saved) {
        if (!m_found.contains(KeyedText { key(saved) }))
            devices << saved;
    }
    return devices;
}

DeviceComparison::Counts DeviceComparison::counts() const
{
    Counts counts = m_counts;
    // Both sides hold each key once and m_found is part of m_saved, so this cannot go below zero:
    // 5 saved and 2 of them found leave 3.
    counts.missing = m_saved.size() - m_found.size();
    return counts;
}

QList<DeviceComparison::Entry> DeviceComparison::compareAll(const QList<FoundDevice> &saved,
                                                            const QList<FoundDevice> &found,
                                                            bool byInterface)
{
    DeviceComparison comparison(saved, byInterface);
    QList<Entry> entries;
    for (const FoundDevice &device : found)
        entries << comparison.add(device);
    // Read after the loop above, since each add() takes its device off the missing ones.
    for (const FoundDevice &device : comparison.missing())
        entries << Entry { DeviceChange::Missing, device, {} };
    return entries;
}

DeviceComparison::Counts DeviceComparison::countsOf(const QList<Entry> &entries)
{
    Counts counts;
    for (const Entry &entry : entries) {
        switch (entry.status) {
        case DeviceChange::New:
            ++counts.added;
            break;
        case DeviceChange::Missing:
            ++counts.missing;
            break;
        case DeviceChange::Changed:
            ++counts.changed;
            break;
        case DeviceChange::Same:
            ++counts.same;
            break;
        case DeviceChange::Gone:
        case DeviceChange::Back:
            // A watch's words: a comparison tells neither.
            break;
        }
    }
    return counts;
}

QString DeviceComparison::summary(const Counts &counts, const QString &listName)
{
    // A file's name is outside text: escaped wherever the line is shown.
    const QString name = OutsideText::escaped(listName);
    if (!counts.differs()) {
        const QString devices = DiscoveryTranslation::counted(
            "DeviceComparison", QT_TRANSLATE_N_NOOP("DeviceComparison", "%n devices, all the same"),
            quint64(counts.same));
        return QCoreApplication::translate("DeviceComparison", "No change since %1: %2")
            .arg(name, devices);
    }
    // The name goes in last: a "%2" inside it would otherwise be taken for a place to fill by a
    // later arg(). The line above avoids the same by giving both texts to one arg() call.
    return QCoreApplication::translate("DeviceComparison",
                                       "%1 new, %2 missing, %3 changed since %4")
        .arg(counts.added)
        .arg(counts.missing)
        .arg(counts.changed)
        .arg(name);
}
