// SPDX-License-Identifier: MIT
#ifndef WARNINGINDEX_H
#define WARNINGINDEX_H

#include "core/list/devicewarnings.h"
#include "core/list/founddevice.h"

#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>

// Which devices of a list that grows one device at a time draw a warning of
// DeviceWarnings, kept up to date as each is appended: its own rules at
// once, what it shares with the devices before it through a table by
// address and by MAC, so each device costs the same however long the list
// is. Its texts are made only when asked for, by the same functions as the
// command line's, over only the devices they concern.
class WarningIndex
{
public:
    // What makes a device draw a warning; a device can have several.
    enum Cause : quint8 {
        SenderDiffers = 1,
        OutsideSubnet = 2,
        SharedAddress = 4,
        SharedMac = 8,
    };

    // Appends found as the device of row size(), judged under netmask, its
    // interface's. A device with no sender came from no socket (handed in
    // by a test or a tool): where it came from is not judged. Returns the
    // rows that drew their first warning by this device, in ascending
    // order: itself, and those it now shares an address or MAC with.
    QList<int> append(const FoundDevice &found, const QHostAddress &netmask);
    void clear();
    // The rows were reordered, row r now holding what row oldRowOf[r] held
    // (a sort): the index follows them without judging any device again.
    void reorder(const QVector<int> &oldRowOf);

    int size() const { return int(m_causes.size()); }
    quint8 causes(int row) const { return m_causes.at(row); }
    bool concerns(int row) const { return m_causes.at(row) != 0; }
    // How many rows draw a warning.
    int concerned() const { return m_concerned; }

    // The rows that report the address, or the MAC, of found (a listed
    // device) on its interface when it is shared there, in ascending order;
    // else empty. As on the command line, a device found on two interfaces
    // shares nothing with itself.
    QList<int> sharingAddress(const FoundDevice &found) const;
    QList<int> sharingMac(const FoundDevice &found) const;
    // Whether a listed device reports address as its address or its
    // gateway, on any interface; compared as parsed IPv4 addresses, so
    // "10.0.0.5 " is 10.0.0.5.
    bool isReported(const QString &address) const;

    // Row's warnings, the texts the command line tells: its own
    // (DeviceWarnings::annotate()'s), then each address or MAC it shares
    // (DeviceWarnings::conflicts()'s, over the devices sharing it). at(i)
    // gives the device of row i; netmask is row's interface's.
    QStringList warnings(int row, const std::function<FoundDevice(int)> &at,
                         const QHostAddress &netmask) const;

private:
    // The rows with one key, linked through m_next... from first to last.
    struct Chain
    {
        int first = -1;
        int last = -1;
        // An address's chain: the MAC of its first row, until a second one
        // makes the address shared.
        QString firstMac;
        bool shared = false;
    };

    void link(Chain &chain, QVector<int> &next, int row);
    // Each chain's rows renumbered by newRowOf, kept in ascending order.
    static void relink(QHash<QString, Chain> &chains, QVector<int> &next,
                       const QVector<int> &newRowOf);
    // Marks every row of chain with cause; the newly warned into *warned.
    void markChain(const Chain &chain, const QVector<int> &next, Cause cause, QList<int> *warned);
    void mark(int row, Cause cause, QList<int> *warned);
    QList<int> rowsOf(const Chain &chain, const QVector<int> &next) const;
    static QString addressKey(const FoundDevice &found);
    static QString macKey(const FoundDevice &found);
    // 0 for text that is no IPv4 address (0.0.0.0 is reported by none).
    static quint32 ipv4Of(const QString &address);

    QVector<quint8> m_causes;
    QVector<int> m_nextByAddress;
    QVector<int> m_nextByMac;
    QHash<QString, Chain> m_byAddress;
    QHash<QString, Chain> m_byMac;
    QSet<quint32> m_reported;
    int m_concerned = 0;
};

#endif // WARNINGINDEX_H
