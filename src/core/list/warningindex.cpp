// SPDX-License-Identifier: MIT
#include "core/list/warningindex.h"

#include "core/list/devicetracker.h"

#include <algorithm>

// Keeps the warnings of a growing device list up to date row by row, without judging the whole
// list again. append() gives each row a bit mask of causes and links rows that report the same
// address or MAC on one interface into chains, whose links lie in vectors indexed by row. When a
// chain first counts as shared, its earlier rows are marked as well; later arrivals mark only
// themselves. reorder() renumbers masks and chains when rows move, and warnings() builds the texts
// on demand from devices its callback supplies. Reported addresses are kept as IPv4 numbers, with
// 0 for none.
quint32 WarningIndex::ipv4Of(const QString &address)
{
    QHostAddress parsed;
    if (address.isEmpty() || !parsed.setAddress(address)
        || parsed.protocol() != QAbstractSocket::IPv4Protocol)
        return 0;
    return parsed.toIPv4Address();
}

bool WarningIndex::isReported(const QString &address) const
{
    const quint32 parsed = ipv4Of(address);
    return parsed != 0 && m_reported.contains(parsed);
}

// Returns, in ascending order, the rows that had no cause before and have one now. A row that was
// already marked and gains a second cause is not among them, though its warnings() grow.
QList<int> WarningIndex::append(const FoundDevice &found, const QHostAddress &netmask)
{
    // The mask and both link vectors grow together, so this row indexes all three; they must have
    // their entry before mark() and link() write to it.
    const int row = size();
    m_causes << 0;
    m_nextByAddress << -1;
    m_nextByMac << -1;
    QList<int> warned;
    const DEVICEINFO &device = found.device;
    if (!found.sender.isEmpty()) {
        if (!DeviceWarnings::senderDiffers(device, found.sender).isEmpty())
            mark(row, SenderDiffers, &warned);
        if (!DeviceWarnings::outsideSubnet(device, found.interfaceAddress, netmask).isEmpty())
            mark(row, OutsideSubnet, &warned);
    }

    // As DeviceWarnings::conflicts(): devices that report no address or no
    // MAC share nothing; an address is shared among different MACs only.
    const QString mac = DeviceTracker::macKey(device.devmac);
    // The gateway counts as reported too, so isReported() also holds for an address that devices
    // name only as their gateway.
    for (const QString *reported : { &device.devaddr, &device.devgateway }) {
        const quint32 address = ipv4Of(*reported);
        if (address != 0)
            m_reported.insert(address);
    }
    if (!device.devaddr.isEmpty()) {
        Chain &chain = m_byAddress[addressKey(found)];
        // The first device's MAC is enough to compare with, as a chain stays unshared only while
        // its MACs are equal. For MACs X, X, Y the second row changes nothing, and the third makes
        // the chain shared and marks all three.
        const bool wasShared = chain.shared;
        if (chain.first < 0)
            chain.firstMac = mac;
        else if (!chain.shared && chain.firstMac != mac)
            chain.shared = true;
        // Linked before marking, so that markChain() reaches the new row along with the earlier
        // ones.
        link(chain, m_nextByAddress, row);
        if (chain.shared && !wasShared)
            markChain(chain, m_nextByAddress, SharedAddress, &warned);
        else if (chain.shared)
            mark(row, SharedAddress, &warned);
        if (chain.shared)
            chain.firstMac.clear();
    }
    if (!mac.isEmpty()) {
        Chain &chain = m_byMac[macKey(found)];
        link(chain, m_nextByMac, row);
        // After link(), first equals row only for the chain's first device. Any second device with
        // this MAC makes it shared, whatever address it reports.
        if (chain.first != row && !chain.shared) {
            chain.shared = true;
            markChain(chain, m_nextByMac, SharedMac, &warned);
        } else if (chain.shared) {
            mark(row, SharedMac, &warned);
        }
    }
    std::sort(warned.begin(), warned.end());
    warned.erase(std::unique(warned.begin(), warned.end()), warned.end());
    return warned;
}

// Everything is reset together, since chains hold row numbers that mean nothing without the link
// vectors. Assigning new containers also gives back their memory, which clearing a vector may
// keep.
void WarningIndex::clear()
{
    m_causes = QVector<quint8>();
    m_nextByAddress = QVector<int>();
    m_nextByMac = QVector<int>();
    m_byAddress = QHash<QString, Chain>();
    m_byMac = QHash<QString, Chain>();
    m_reported = QSet<quint32>();
    m_concerned = 0;
}

// oldRowOf gives for each new row the row it had, and must name each old row exactly once. {2, 0,
// 1} turns into newRowOf {1, 2, 0}: old row 2 now stands first. The number of marked rows and the
// reported addresses stay as they are.
void WarningIndex::reorder(const QVector<int> &oldRowOf)
{
    Q_ASSERT(oldRowOf.size() == size());
    QVector<int> newRowOf(size());
    QVector<quint8> causes(size());
    for (int row = 0; row < size(); ++row) {
        newRowOf[oldRowOf.at(row)] = row;
        causes[row] = m_causes.at(oldRowOf.at(row));
    }
    // What warns of a device does not depend on where in the list it stands.
    m_causes = causes;
    relink(m_byAddress, m_nextByAddress, newRowOf);
    relink(m_byMac, m_nextByMac, newRowOf);
}

void WarningIndex::relink(QHash<QString, Chain> &chains, QVector<int> &next,
                          const QVector<int> &newRowOf)
{
    // Built apart from next, whose old links are still being followed. Rows in no chain, and the
    // last row of each chain, keep the -1 that ends a walk.
    QVector<int> relinked(next.size(), -1);
    QVector<int> rows;
    for (Chain &chain : chains) {
        rows.clear();
        for (int row = chain.first; row >= 0; row = next.at(row))
            rows << newRowOf.at(row);
        if (rows.isEmpty())
            continue;
        // Sorted so that a chain again runs in list order: old rows 0 and 2 under newRowOf {1, 2,
        // 0} become 1 and 0, and are linked as 0, then 1.
        std::sort(rows.begin(), rows.end());
        chain.first = rows.constFirst();
        chain.last = rows.constLast();
        for (int i = 0; i + 1 < rows.size(); ++i)
            relinked[rows.at(i)] = rows.at(i + 1);
    }
    next = relinked;
}

// Adds row at the chain's end without walking it. The row's own link must still be -1, or a walk
// would run on into other rows.
void WarningIndex::link(Chain &chain, QVector<int> &next, int row)
{
    if (chain.last >= 0)
        next[chain.last] = row;
    else
        chain.first = row;
    chain.last = row;
}

void WarningIndex::markChain(const Chain &chain, const QVector<int> &next, Cause cause,
                             QList<int> *warned)
{
    for (int row = chain.first; row >= 0; row = next.at(row))
        mark(row, cause, warned);
}

void WarningIndex::mark(int row, Cause cause, QList<int> *warned)
{
    quint8 &causes = m_causes[row];
    // Tested before the bit is set, so m_concerned counts rows, not causes, and a row enters
    // warned once at most.
    if (causes == 0) {
        ++m_concerned;
        *warned << row;
    }
    causes |= cause;
}

QList<int> WarningIndex::rowsOf(const Chain &chain, const QVector<int> &next) const
{
    QList<int> rows;
    // A chain can hold rows without being shared, such as one device or several with one address
    // and the same MAC; those are not told as a conflict.
    if (!chain.shared)
        return rows;
    for (int row = chain.first; row >= 0; row = next.at(row))
        rows << row;
    return rows;
}

QString WarningIndex::addressKey(const FoundDevice &found)
{
    return found.interfaceAddress + QLatin1Char(' ') + found.device.devaddr;
}

QString WarningIndex::macKey(const FoundDevice &found)
{
    return found.interfaceAddress + QLatin1Char(' ') + DeviceTracker::macKey(found.device.devmac);
}

QList<int> WarningIndex::sharingAddress(const FoundDevice &found) const
{
    const auto it = m_byAddress.constFind(addressKey(found));
    return it == m_byAddress.constEnd() ? QList<int>() : rowsOf(*it, m_nextByAddress);
}

QList<int> WarningIndex::sharingMac(const FoundDevice &found) const
{
    const auto it = m_byMac.constFind(macKey(found));
    return it == m_byMac.constEnd() ? QList<int>() : rowsOf(*it, m_nextByMac);
}

// at() must give the device that stands at a row in the index's present order. It is called for
// the row itself and for those it shares with, and not at all for a row without a cause.
QStringList WarningIndex::warnings(int row, const std::function<FoundDevice(int)> &at,
                                   const QHostAddress &netmask) const
{
    QStringList texts;
    const quint8 causes = m_causes.at(row);
    if (causes == 0)
        return texts;
    const FoundDevice found = at(row);
    // A rule that no longer holds (at() tells of another interface now)
    // gives no text, and is left out.
    if (causes & SenderDiffers)
        texts << DeviceWarnings::senderDiffers(found.device, found.sender);
    if (causes & OutsideSubnet)
        texts << DeviceWarnings::outsideSubnet(found.device, found.interfaceAddress, netmask);
    texts.removeAll(QString());
    // Told as the command line tells it for the whole list: the same
    // function over the devices that share it, which are all it names.
    const auto shared = [&](const QList<int> &rows, DeviceWarnings::Cause cause) {
        QList<FoundDevice> sharing;
        sharing.reserve(rows.size());
        for (int i : rows)
            sharing << at(i);
        // Devices that share an address may share a MAC as well, so groups of the other cause are
        // passed over here; they are told by their own call below if this row has that cause.
        for (const DeviceWarnings::Group &group : DeviceWarnings::sharedByCause(sharing)) {
            if (group.cause == cause)
                texts << group.text;
        }
    };
    if (causes & SharedAddress)
        shared(sharingAddress(found), DeviceWarnings::Cause::SharedAddress);
    if (causes & SharedMac)
        shared(sharingMac(found), DeviceWarnings::Cause::SharedMac);
    return texts;
}
