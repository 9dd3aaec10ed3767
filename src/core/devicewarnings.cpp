// SPDX-License-Identifier: MIT
#include "devicewarnings.h"

#include "devicetracker.h"

#include <QCoreApplication>
#include <QLocale>

#include <algorithm>
#include <utility>
#include <vector>

namespace DeviceWarnings {

namespace {

// True only when the text parses and is IPv4: an IPv6 address parses too but is refused, so
// *address is to be used only after true.
bool ipv4(const QString &text, QHostAddress *address)
{
    return address->setAddress(text) && address->protocol() == QAbstractSocket::IPv4Protocol;
}

} // namespace

// An empty result means no warning. Addresses are compared as parsed values, not as text, and
// isEqual() by default also matches an IPv4 sender written in its IPv6-mapped form. A reported
// address that isn't IPv4 matches no sender, so it gives the warning as well.
QString senderDiffers(const DEVICEINFO &device, const QString &sender)
{
    QHostAddress reported;
    if (ipv4(device.devaddr, &reported) && reported.isEqual(QHostAddress(sender)))
        return QString();
    // Both values go into one arg() call: a "%2" inside the device's own text is then left as it
    // is, where chained calls would replace it.
    return QCoreApplication::translate("DeviceWarnings",
                                       "reports address \"%1\" but its reply came from %2")
        .arg(device.devaddr, sender);
}

QString outsideSubnet(const DEVICEINFO &device, const QString &interfaceAddress,
                      const QHostAddress &netmask)
{
    QHostAddress address;
    QHostAddress local;
    if (!ipv4(device.devaddr, &address) || !ipv4(interfaceAddress, &local)
        || netmask.protocol() != QAbstractSocket::IPv4Protocol)
        return QString();
    const quint32 mask = netmask.toIPv4Address();
    if ((address.toIPv4Address() & mask) == (local.toIPv4Address() & mask))
        return QString();
    const QHostAddress network(local.toIPv4Address() & mask);
    const QPair<QHostAddress, int> subnet = QHostAddress::parseSubnet(
        network.toString() + QLatin1Char('/') + netmask.toString());
    return QCoreApplication::translate("DeviceWarnings",
                                       "address %1 is outside the subnet %2/%3 of interface %4")
        .arg(device.devaddr, network.toString(),
             subnet.second >= 0 ? QString::number(subnet.second) : netmask.toString(),
             interfaceAddress);
}

namespace {

// How many devices a conflict names before it says "and N more".
constexpr int namedInConflict = 3;

// Groups the digits the English way whatever the system's locale: 1997 becomes "1,997".
QString count(qsizetype n)
{
    return QLocale(QLocale::English).toString(qlonglong(n));
}

// "A, B and 1,997 more" / "A and B".
QString someOf(const QStringList &named, qsizetype total)
{
    // The total may exceed the names handed in: three names and a total of 5 give "A, B, C and 2
    // more".
    if (total > named.size())
        return QCoreApplication::translate("DeviceWarnings", "%1 and %2 more")
            .arg(named.join(QStringLiteral(", ")), count(total - named.size()));
    // One name stands alone, and no names give an empty string; constLast() below needs at least
    // one.
    if (named.size() < 2)
        return named.join(QString());
    return QCoreApplication::translate("DeviceWarnings", "%1 and %2")
        .arg(QStringList(named.mid(0, named.size() - 1)).join(QStringLiteral(", ")),
             named.constLast());
}

// One shared address or MAC address with its finished message. The members are positions in the
// found list, so they hold only while that list keeps its order.
struct Conflict
{
    int first; // position of the group's first device in found
    QString text;
    QList<int> members;
};

// Groups the devices by key (empty keys are in no group) and calls
// describe(members) for every group of two or more, the members in the
// order found lists them.
template<typename KeyOf, typename Describe>
void groupsOf(const QList<FoundDevice> &found, KeyOf keyOf, Describe describe)
{
    // Sorting pairs of key and position brings equal keys together without comparing every device
    // with every other, and orders equal keys by position, which keeps the members in found's
    // order.
    std::vector<std::pair<QString, int>> keyed;
    keyed.reserve(size_t(found.size()));
    for (int i = 0; i < found.size(); ++i) {
        QString key = keyOf(found.at(i));
        if (!key.isEmpty())
            keyed.emplace_back(std::move(key), i);
    }
    std::sort(keyed.begin(), keyed.end());
    // Each pass takes one run of equal keys, from begin up to but not including end, and the next
    // pass starts where it stopped.
    for (size_t begin = 0; begin < keyed.size();) {
        size_t end = begin + 1;
        while (end < keyed.size() && keyed[end].first == keyed[begin].first)
            ++end;
        if (end - begin > 1) {
            QList<int> members;
            for (size_t k = begin; k < end; ++k)
                members << keyed[k].second;
            describe(members);
        }
        begin = end;
    }
}

QList<Conflict> findConflicts(const QList<FoundDevice> &found)
{
    QList<Conflict> conflicts;
    groupsOf(
        found, [](const FoundDevice &f) { return f.device.devaddr; },
        [&](const QList<int> &members) {
            // One device may answer more than once, with changed values:
            // an address is shared only among different MAC addresses.
            QStringList macs;
            // The keys decide whether two MAC addresses are the same; macs holds the first few as
            // the devices wrote them, for the message.
            std::vector<QString> keys;
            for (int i : members) {
                const QString key = DeviceTracker::macKey(found.at(i).device.devmac);
                if (std::find(keys.begin(), keys.end(), key) != keys.end())
                    continue;
                keys.push_back(key);
                if (macs.size() < namedInConflict)
                    macs << found.at(i).device.devmac;
                // A fourth distinct key already proves that there are more than can be named.
                // Stopping here also keeps the linear search above short, however large the group.
                if (keys.size() > size_t(namedInConflict))
                    break;
            }
            // A single key means one device that answered repeatedly, which is no conflict over
            // the address.
            if (keys.size() < 2)
                return;
            // Counting every distinct MAC needs them all; only then.
            qsizetype devices = qsizetype(keys.size());
            // The loop above stopped early, so its count is only a lower bound. With MAC addresses
            // A, B, C, D, E it stops at 4; sorting and dropping repeats gives 5, and the text ends
            // in "A, B, C and 2 more".
            if (keys.size() > size_t(namedInConflict)) {
                std::vector<QString> all;
                all.reserve(size_t(members.size()));
                for (int i : members)
                    all.push_back(DeviceTracker::macKey(found.at(i).device.devmac));
                std::sort(all.begin(), all.end());
                devices = std::unique(all.begin(), all.end()) - all.begin();
            }
            conflicts << Conflict { members.constFirst(),
                                    QCoreApplication::translate(
                                        "DeviceWarnings",
                                        "address %1 is reported by %2 devices: %3")
                                        .arg(found.at(members.constFirst()).device.devaddr,
                                             count(devices), someOf(macs, devices)),
                                    members };
        });
    // Here every entry of the group counts, with no merging as for addresses above, and each is
    // named by its address and alias because the MAC address is what they share.
    groupsOf(
        found, [](const FoundDevice &f) { return DeviceTracker::macKey(f.device.devmac); },
        [&](const QList<int> &members) {
            QStringList named;
            for (int i = 0; i < members.size() && i < namedInConflict; ++i) {
                const DEVICEINFO &d = found.at(members.at(i)).device;
                named << QStringLiteral("%1 \"%2\"").arg(d.devaddr, d.alias);
            }
            conflicts << Conflict { members.constFirst(),
                                    QCoreApplication::translate(
                                        "DeviceWarnings",
                                        "MAC address %1 is reported by %2 devices: %3")
                                        .arg(found.at(members.constFirst()).device.devmac,
                                             count(members.size()), someOf(named, members.size())),
                                    members };
        });
    // The groups arrive in key order, addresses before MAC addresses; this puts them in the order
    // in which their first devices were found. The stable sort keeps the address conflict ahead
    // when both kinds begin with the same device.
    std::stable_sort(conflicts.begin(), conflicts.end(),
                     [](const Conflict &a, const Conflict &b) { return a.first < b.first; });
    return conflicts;
}

} // namespace

QStringList conflicts(const QList<FoundDevice> &found)
{
    QStringList texts;
    for (const Conflict &conflict : findConflicts(found))
        texts << conflict.text;
    return texts;
}

// Fills in the warnings and conflicts of each device in place and returns the texts that
// conflicts() would give. It appends without clearing, so a second run over the same list would
// repeat every warning.
QStringList annotate(QList<FoundDevice> &found, const QHostAddress &netmask)
{
    for (FoundDevice &f : found) {
        for (const QString &warning :
             { senderDiffers(f.device, f.sender),
               outsideSubnet(f.device, f.interfaceAddress, netmask) }) {
            if (!warning.isEmpty())
                f.warnings << warning;
        }
    }
    QStringList texts;
    // The positions in members index found directly, so nothing may be inserted, removed or
    // reordered before this loop is done.
    for (const Conflict &conflict : findConflicts(found)) {
        texts << conflict.text;
        // One text shared by every member, not a copy each.
        for (int i : conflict.members)
            found[i].conflicts << conflict.text;
    }
    return texts;
}

} // namespace DeviceWarnings
