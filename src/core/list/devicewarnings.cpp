// SPDX-License-Identifier: MIT
#include "core/list/devicewarnings.h"

#include "core/list/devicetracker.h"

#include <QCoreApplication>
#include <QLocale>

#include <algorithm>
#include <utility>
#include <vector>

namespace DeviceWarnings {

namespace {

// Parses first, then looks at the protocol, so IPv6 text fails as well. The address is of use only
// when this returns true.
bool ipv4(const QString &text, QHostAddress *address)
{
    return address->setAddress(text) && address->protocol() == QAbstractSocket::IPv4Protocol;
}

// The rules themselves, apart from their texts, which cost more to make.
bool repliesFromElsewhere(const DEVICEINFO &device, const QString &sender)
{
    // A reported address that is empty or unreadable counts as a mismatch too. Addresses are
    // compared as values, and isEqual() by default also matches an IPv4 sender written as
    // IPv4-mapped IPv6.
    QHostAddress reported;
    return !(ipv4(device.devaddr, &reported) && reported.isEqual(QHostAddress(sender)));
}

bool liesOutside(const DEVICEINFO &device, const QString &interfaceAddress,
                 const QHostAddress &netmask)
{
    QHostAddress address;
    QHostAddress local;
    // Without three IPv4 values nothing can be judged, so no warning arises; a null netmask ends
    // here too.
    if (!ipv4(device.devaddr, &address) || !ipv4(interfaceAddress, &local)
        || netmask.protocol() != QAbstractSocket::IPv4Protocol)
        return false;
    const quint32 mask = netmask.toIPv4Address();
    return (address.toIPv4Address() & mask) != (local.toIPv4Address() & mask);
}

// "10.77.0.0/24": the subnet of the IPv4 address local under netmask.
QString subnetText(const QString &local, const QHostAddress &netmask)
{
    const QHostAddress network(QHostAddress(local).toIPv4Address() & netmask.toIPv4Address());
    const QPair<QHostAddress, int> subnet = QHostAddress::parseSubnet(
        network.toString() + QLatin1Char('/') + netmask.toString());
    return network.toString() + QLatin1Char('/')
        + (subnet.second >= 0 ? QString::number(subnet.second) : netmask.toString());
}

} // namespace

QString senderDiffers(const DEVICEINFO &device, const QString &sender)
{
    if (!repliesFromElsewhere(device, sender))
        return QString();
    // Both values go in with one arg() call, so a "%2" inside the reported address is not taken
    // for a placeholder. Chained calls would replace it.
    return QCoreApplication::translate("DeviceWarnings",
                                       "reports address \"%1\" but its reply came from %2")
        .arg(device.devaddr, sender);
}

QString outsideSubnet(const DEVICEINFO &device, const QString &interfaceAddress,
                      const QHostAddress &netmask)
{
    // This check also makes sure that the interface address and the netmask are IPv4, which
    // subnetText() relies on.
    if (!liesOutside(device, interfaceAddress, netmask))
        return QString();
    return QCoreApplication::translate("DeviceWarnings",
                                       "address %1 is outside the subnet %2 of interface %3")
        .arg(device.devaddr, subnetText(interfaceAddress, netmask), interfaceAddress);
}

namespace {

// How many devices or keys a group names before it says "and N more".
constexpr int namedInGroup = 3;

// Grouped the English way whatever the interface language: 1997 becomes "1,997".
QString count(qsizetype n) { return QLocale(QLocale::English).toString(qlonglong(n)); }

// "A, B and 1,997 more" / "A and B".
QString someOf(const QStringList &named, qsizetype total)
{
    // total may exceed the names handed in: three names of five give "A, B, C and 2 more".
    if (total > named.size())
        return QCoreApplication::translate("DeviceWarnings", "%1 and %2 more")
            .arg(named.join(QStringLiteral(", ")), count(total - named.size()));
    // An empty list gives an empty text and a single name stands alone; constLast() below needs at
    // least one entry.
    if (named.size() < 2)
        return named.join(QString());
    return QCoreApplication::translate("DeviceWarnings", "%1 and %2")
        .arg(QStringList(named.mid(0, named.size() - 1)).join(QStringLiteral(", ")),
             named.constLast());
}

// Devices with one cause in common: a group of Group's, before it is told.
struct Shared
{
    Cause cause;
    QString key; // the sender, the interface, the address or the MAC
    // Indices into the list of found devices, ascending and not empty: the sorts below read the
    // first one unchecked.
    QList<int> members;
    QString text;
};

// Groups the items 0 to count - 1 by keyOf(item) and calls describe(key,
// items) for every group of at least least items, the items in ascending
// order.
template<typename KeyOf, typename Describe>
void groupsOf(int count, KeyOf keyOf, int least, Describe describe)
{
    std::vector<std::pair<QString, int>> keyed;
    keyed.reserve(size_t(count));
    for (int i = 0; i < count; ++i)
        keyed.emplace_back(keyOf(i), i);
    // Pairs sort by key, then by item, which puts equal keys side by side with their items
    // ascending. Keys b, a, b become (a,1), (b,0), (b,2); with least 2, only b is described, with
    // items 0 and 2.
    std::sort(keyed.begin(), keyed.end());
    for (size_t begin = 0; begin < keyed.size();) {
        size_t end = begin + 1;
        while (end < keyed.size() && keyed[end].first == keyed[begin].first)
            ++end;
        if (end - begin >= size_t(least)) {
            QList<int> members;
            members.reserve(qsizetype(end - begin));
            for (size_t k = begin; k < end; ++k)
                members << keyed[k].second;
            describe(keyed[begin].first, members);
        }
        begin = end;
    }
}

// Addresses reported with several MACs, and MACs several devices report,
// in the order of their groups' first devices.
QList<Shared> findConflicts(const QList<FoundDevice> &found)
{
    QList<Shared> conflicts;
    groupsOf(
        int(found.size()), [&](int i) { return found.at(i).device.devaddr; }, 2,
        [&](const QString &address, const QList<int> &members) {
            // Devices that report no address share nothing.
            if (address.isEmpty())
                return;
            // One device may answer more than once, with changed values:
            // an address is shared only among different MAC addresses.
            QStringList macs;
            // The distinct MACs in compared form, while macs holds the first few as reported. The
            // loop stops at the fourth distinct one, so the linear search stays short even when
            // thousands of records share an address.
            std::vector<QString> keys;
            for (int i : members) {
                const QString key = DeviceTracker::macKey(found.at(i).device.devmac);
                if (std::find(keys.begin(), keys.end(), key) != keys.end())
                    continue;
                keys.push_back(key);
                if (macs.size() < namedInGroup)
                    macs << found.at(i).device.devmac;
                if (keys.size() > size_t(namedInGroup))
                    break;
            }
            // One MAC behind all the records is one device answering repeatedly. Records without a
            // MAC count together as one.
            if (keys.size() < 2)
                return;
            // Counting every distinct MAC needs them all; only then.
            qsizetype devices = qsizetype(keys.size());
            // MACs A, A, B, C, D, E stop the loop above at D with A, B and C named. The full count
            // then finds 5, and the text ends in "A, B, C and 2 more".
            if (keys.size() > size_t(namedInGroup)) {
                std::vector<QString> all;
                all.reserve(size_t(members.size()));
                for (int i : members)
                    all.push_back(DeviceTracker::macKey(found.at(i).device.devmac));
                std::sort(all.begin(), all.end());
                devices = std::unique(all.begin(), all.end()) - all.begin();
            }
            // The members are all records with the address, repeats included, so there can be more
            // of them than the number in the text.
            conflicts << Shared { Cause::SharedAddress, address, members,
                                  QCoreApplication::translate(
                                      "DeviceWarnings", "address %1 is reported by %2 devices: %3")
                                      .arg(address, count(devices), someOf(macs, devices)) };
        });
    // Grouped by the compared form, so one MAC written with colons and with dashes falls into one
    // group. Here each record counts, even when the addresses are equal.
    groupsOf(
        int(found.size()), [&](int i) { return DeviceTracker::macKey(found.at(i).device.devmac); },
        2,
        [&](const QString &key, const QList<int> &members) {
            // Devices that report no MAC share nothing.
            if (key.isEmpty())
                return;
            QStringList named;
            for (int i = 0; i < members.size() && i < namedInGroup; ++i) {
                // The MAC is what they have in common, so address and alias tell them apart.
                const DEVICEINFO &d = found.at(members.at(i)).device;
                named << QStringLiteral("%1 \"%2\"").arg(d.devaddr, d.alias);
            }
            // The key has lost its separators; the text shows the MAC as the first member wrote
            // it.
            const QString mac = found.at(members.constFirst()).device.devmac;
            conflicts << Shared {
                Cause::SharedMac, mac, members,
                QCoreApplication::translate("DeviceWarnings",
                                            "MAC address %1 is reported by %2 devices: %3")
                    .arg(mac, count(members.size()), someOf(named, members.size()))
            };
        });
    // When an address group and a MAC group start with the same device, the stable sort keeps the
    // address first, as it was added first.
    std::stable_sort(conflicts.begin(), conflicts.end(), [](const Shared &a, const Shared &b) {
        return a.members.constFirst() < b.members.constFirst();
    });
    return conflicts;
}

// A device's own warning: its cause, and what it shares with others of it.
struct Finding
{
    int device;
    Cause cause;
    QString key; // the sender, or the interface whose subnet it lies outside
};

// Each device's own warnings, device by device, as annotate() lists them.
std::vector<Finding> ownFindings(const QList<FoundDevice> &found, const NetmaskOf &netmaskOf)
{
    // A device can bring two findings, the sender's before the subnet's. They come out in
    // ascending device order, which ownByCause() passes on to its groups.
    std::vector<Finding> findings;
    for (int i = 0; i < found.size(); ++i) {
        const FoundDevice &f = found.at(i);
        if (repliesFromElsewhere(f.device, f.sender))
            findings.push_back({ i, Cause::SenderDiffers, f.sender });
        if (liesOutside(f.device, f.interfaceAddress, netmaskOf(f.interfaceAddress)))
            findings.push_back({ i, Cause::OutsideSubnet, f.interfaceAddress });
    }
    return findings;
}

// Makes the text only when it is wanted. The rule is applied again on the way, so netmaskOf must
// answer as it did for ownFindings(), or the text may come back empty.
QString textOf(const Finding &finding, const QList<FoundDevice> &found, const NetmaskOf &netmaskOf)
{
    const FoundDevice &f = found.at(finding.device);
    return finding.cause == Cause::SenderDiffers
        ? senderDiffers(f.device, f.sender)
        : outsideSubnet(f.device, f.interfaceAddress, netmaskOf(f.interfaceAddress));
}

// What the devices of a group of own warnings share, for a person.
QString ownGroupText(const QList<FoundDevice> &found, const NetmaskOf &netmaskOf,
                     const Shared &group)
{
    const QString devices = someDevices(found, group.members);
    if (group.cause == Cause::SenderDiffers)
        return QCoreApplication::translate(
                   "DeviceWarnings",
                   "the replies of %1 devices came from %2, not from the addresses they report: %3")
            .arg(count(group.members.size()), group.key, devices);
    // The key is the interface address here. A finding of this cause exists only for an IPv4
    // interface and netmask, so subnetText() gets what it needs.
    return QCoreApplication::translate(
               "DeviceWarnings",
               "%1 devices have addresses outside the subnet %2 of interface %3: %4")
        .arg(count(group.members.size()), subnetText(group.key, netmaskOf(group.key)), group.key,
             devices);
}

// Groups past the first few of one cause, told as one.
QString restText(Cause cause, qsizetype devices, const QStringList &keys)
{
    // The full number of keys goes along with the first three, so five senders read as three names
    // "and 2 more".
    const QString some = someOf(keys.mid(0, namedInGroup), keys.size());
    switch (cause) {
    case Cause::SenderDiffers:
        return QCoreApplication::translate("DeviceWarnings",
                                           "the replies of %1 more devices came from %2 other "
                                           "senders, not from the addresses they report: %3")
            .arg(count(devices), count(keys.size()), some);
    case Cause::OutsideSubnet:
        return QCoreApplication::translate("DeviceWarnings",
                                           "%1 more devices have addresses outside the subnets "
                                           "of %2 other interfaces: %3")
            .arg(count(devices), count(keys.size()), some);
    case Cause::SharedAddress:
        // Counts addresses rather than devices, unlike the two cases above.
        return QCoreApplication::translate(
                   "DeviceWarnings", "%1 more addresses are each reported by several devices: %2")
            .arg(count(keys.size()), some);
    case Cause::SharedMac:
    case Cause::FirmwareDrift:
        break;
    }
    return QCoreApplication::translate(
               "DeviceWarnings", "%1 more MAC addresses are each reported by several devices: %2")
        .arg(count(keys.size()), some);
}

// The groups of one cause as told: most devices first; past
// groupsOfACause, all but the first few as one.
void tell(QList<Shared> groups, QList<Group> *told)
{
    // The cause of the rest is read from the first group, so there must be one.
    if (groups.isEmpty())
        return;
    std::stable_sort(groups.begin(), groups.end(), [](const Shared &a, const Shared &b) {
        if (a.members.size() != b.members.size())
            return a.members.size() > b.members.size();
        return a.members.constFirst() < b.members.constFirst();
    });
    // The combined group takes one of the places: if groupsOfACause were 5, five groups would each
    // be told alone, while six would give four alone and one made of the last two. The combined
    // group thus covers at least two.
    const int alone = groups.size() > groupsOfACause ? groupsOfACause - 1 : int(groups.size());
    for (int g = 0; g < alone; ++g)
        *told << Group { groups.at(g).cause, groups.at(g).members, groups.at(g).text };
    if (alone == groups.size())
        return;
    QList<int> members;
    QStringList keys;
    for (int g = alone; g < groups.size(); ++g) {
        // Within one cause a device belongs to one group at most, since it has one sender,
        // interface, address and MAC. Joining the members therefore counts no device twice.
        members += groups.at(g).members;
        keys << groups.at(g).key;
    }
    // The groups were joined by size, so their devices need sorting back into list order.
    std::sort(members.begin(), members.end());
    const Cause cause = groups.constFirst().cause;
    *told << Group { cause, members, restText(cause, members.size(), keys) };
}

} // namespace

QString someDevices(const QList<FoundDevice> &found, const QList<int> &members)
{
    QStringList named;
    // Names the first few members only, but the full number goes to someOf() for the "more" part.
    for (int i = 0; i < members.size() && i < namedInGroup; ++i) {
        const DEVICEINFO &d = found.at(members.at(i)).device;
        named << QStringLiteral("%1 (%2)").arg(d.devmac, d.devaddr);
    }
    return someOf(named, members.size());
}

QStringList conflicts(const QList<FoundDevice> &found)
{
    QStringList texts;
    for (const Shared &conflict : findConflicts(found))
        texts << conflict.text;
    return texts;
}

QStringList annotate(QList<FoundDevice> &found, const QHostAddress &netmask)
{
    // One netmask for every interface. The reference stays valid, as the function is used only
    // during this call.
    return annotate(found, [&netmask](const QString &) { return netmask; });
}

QStringList annotate(QList<FoundDevice> &found, const NetmaskOf &netmaskOf)
{
    // The findings are complete before the list is changed. Warnings are added to what a device
    // already has, so a second call on the same list would repeat them.
    for (const Finding &finding : ownFindings(found, netmaskOf))
        found[finding.device].warnings << textOf(finding, found, netmaskOf);
    QStringList texts;
    for (const Shared &conflict : findConflicts(found)) {
        texts << conflict.text;
        // One text shared by every member, not a copy each.
        for (int i : conflict.members)
            found[i].conflicts << conflict.text;
    }
    return texts;
}

QList<Group> ownByCause(const QList<FoundDevice> &found, const QHostAddress &netmask)
{
    return ownByCause(found, [&netmask](const QString &) { return netmask; });
}

QList<Group> ownByCause(const QList<FoundDevice> &found, const NetmaskOf &netmaskOf)
{
    const std::vector<Finding> findings = ownFindings(found, netmaskOf);
    QList<Group> told;
    // The order here is the order of the result: all sender groups come before the subnet groups.
    for (const Cause cause : { Cause::SenderDiffers, Cause::OutsideSubnet }) {
        // These point into findings, which must not change while they are in use.
        std::vector<const Finding *> of; // the findings of this cause, in device order
        for (const Finding &finding : findings) {
            if (finding.cause == cause)
                of.push_back(&finding);
        }
        QList<Shared> groups;
        // Groups positions in this list, not devices, and with least 1 a single device makes a
        // group too. Findings of devices 4, 7 and 9 with senders X, Y, X give X positions 0 and 2,
        // which become devices 4 and 9 below.
        groupsOf(
            int(of.size()), [&](int j) { return of[size_t(j)]->key; }, 1,
            [&](const QString &key, const QList<int> &items) {
                Shared group { cause, key, {}, QString() };
                group.members.reserve(items.size());
                for (int j : items)
                    group.members << of[size_t(j)]->device;
                // A single device gets its own warning text, as the group wording speaks of
                // several.
                group.text = items.size() == 1
                    ? textOf(*of[size_t(items.constFirst())], found, netmaskOf)
                    : ownGroupText(found, netmaskOf, group);
                groups << group;
            });
        tell(groups, &told);
    }
    return told;
}

QList<Group> sharedByCause(const QList<FoundDevice> &found)
{
    // Searched once for both causes, then split, so that each cause is ranked and shortened by
    // itself.
    const QList<Shared> conflicts = findConflicts(found);
    QList<Group> told;
    for (const Cause cause : { Cause::SharedAddress, Cause::SharedMac }) {
        QList<Shared> groups;
        for (const Shared &conflict : conflicts) {
            if (conflict.cause == cause)
                groups << conflict;
        }
        tell(groups, &told);
    }
    return told;
}

QList<Group> byCause(const QList<FoundDevice> &found, const QHostAddress &netmask)
{
    // What devices show on their own comes before what they share; a device can be in groups of
    // both.
    return ownByCause(found, netmask) + sharedByCause(found);
}

} // namespace DeviceWarnings
