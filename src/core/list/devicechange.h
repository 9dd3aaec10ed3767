// SPDX-License-Identifier: MIT
#ifndef DEVICECHANGE_H
#define DEVICECHANGE_H

#include <QString>
#include <QtGlobal>

#include <array>

// What happened to a device between two looks at it: a watch's search after
// the one before (new, changed, gone, back after it had gone), or a search
// against a saved list (new, changed, missing from this search). The
// tracker, the comparison, the event log and the table all speak in these.
struct DeviceChange
{
    enum Kind : quint8 { Same, New, Changed, Gone, Back, Missing };
    static constexpr int kindCount = Missing + 1;

    // The word saved and printed for it: "same", "new", "changed", "gone",
    // "back", "missing".
    static QString name(Kind kind);

    // How many of each kind, as a watch counts its events.
    class Counts
    {
    public:
        void add(Kind kind) { ++m_counts[std::size_t(kind)]; }
        quint64 of(Kind kind) const { return m_counts[std::size_t(kind)]; }
        // A device back after it had gone is new to the search that heard it.
        quint64 arrived() const { return of(New) + of(Back); }
        void clear() { m_counts.fill(0); }

    private:
        std::array<quint64, kindCount> m_counts {};
    };
};

#endif // DEVICECHANGE_H
