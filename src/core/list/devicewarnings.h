// SPDX-License-Identifier: MIT
#ifndef DEVICEWARNINGS_H
#define DEVICEWARNINGS_H

#include "core/list/founddevice.h"

#include <QHostAddress>
#include <QString>
#include <QStringList>

#include <functional>

// What looks wrong about a listed device. Each rule gives its warning text,
// or an empty string when the device passes it.
namespace DeviceWarnings {

// The reply came from another address than the one the device reports: a
// device behind a router or NAT, or a reply made up by someone else.
QString senderDiffers(const DEVICEINFO &device, const QString &sender);

// The device's address lies outside the subnet of the interface it was found
// on, so it cannot be reached there without a router. No warning where the
// address or the netmask is not IPv4: there is nothing to compare.
QString outsideSubnet(const DEVICEINFO &device, const QString &interfaceAddress,
                      const QHostAddress &netmask);

// Devices that report one address with different MAC addresses (an address
// conflict, or fresh units all on their factory address), and different
// devices that report one MAC address: one warning per address or MAC
// shared, naming how many devices report it and the first few of them, in
// the order of their first appearance in found. O(n log n) in devices.
QStringList conflicts(const QList<FoundDevice> &found);

// Applies every rule to the devices of one interface's search (netmask is
// that interface's): each device's own warnings, and each conflict in the
// conflicts list of every device it names. Returns conflicts(found), to be
// told once for the list rather than once per device.
QStringList annotate(QList<FoundDevice> &found, const QHostAddress &netmask);
// The netmask of the address a device was found on, by that address: a
// card's addresses may each have their own.
using NetmaskOf = std::function<QHostAddress(const QString &interfaceAddress)>;
// annotate() for the devices of a card, each judged under the netmask of
// its own interface address.
QStringList annotate(QList<FoundDevice> &found, const NetmaskOf &netmaskOf);

// What devices can share that makes each of them draw a warning: replies
// from one sender that is not the address they report, addresses outside
// the interface's subnet, one address reported with several MACs, one MAC
// reported by several devices.
// A device not on the firmware its model should run (FirmwareSummary) is
// judged over the whole list, not by these rules.
enum class Cause { SenderDiffers, OutsideSubnet, SharedAddress, SharedMac, FirmwareDrift };

// The first few of members (positions in found) by MAC and address:
// "AA:01 (10.78.0.1), AA:02 (10.78.0.2), AA:03 (10.78.0.3) and 1,997 more".
QString someDevices(const QList<FoundDevice> &found, const QList<int> &members);

// The devices that draw a warning for one cause, told in one line.
struct Group
{
    Cause cause;
    // Their positions in the list, in its order.
    QList<int> members;
    // For one device, its own warning as annotate() gives it; for more,
    // what they share, how many they are and the first few of them.
    QString text;

    bool operator==(const Group &other) const
    {
        return cause == other.cause && members == other.members && text == other.text;
    }
};

// How many groups of one cause are told each on its own; past that, all
// but the first few of them are told as one group.
constexpr int groupsOfACause = 4;

// The warnings of one interface's devices (netmask is that interface's),
// from the same rules as annotate(), grouped by what causes them: the
// devices' own (sender, subnet) in ownByCause(), the addresses and MACs they
// share in sharedByCause(), both in byCause(). Causes come in the order of
// Cause; of one cause, the groups of most devices first, and past
// groupsOfACause groups the rest as one. However many devices there are,
// each cause takes a few lines. O(n log n) in devices.
QList<Group> ownByCause(const QList<FoundDevice> &found, const QHostAddress &netmask);
QList<Group> ownByCause(const QList<FoundDevice> &found, const NetmaskOf &netmaskOf);
QList<Group> sharedByCause(const QList<FoundDevice> &found);
QList<Group> byCause(const QList<FoundDevice> &found, const QHostAddress &netmask);

} // namespace DeviceWarnings

#endif // DEVICEWARNINGS_H
