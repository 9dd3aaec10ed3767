// SPDX-License-Identifier: MIT
#ifndef SUBNETFIX_H
#define SUBNETFIX_H

#include "core/list/devicewarnings.h"
#include "core/list/founddevice.h"

#include <QHostAddress>
#include <QString>
#include <QStringList>

#include <functional>

// What reaches a device outside the subnet of the interface it answered
// on: an address of the device's own subnet added to this computer's
// interface, and the command that adds it on this system. Only told, never
// run; the address is a suggestion, chosen without asking the network.
namespace SubnetFix {

struct Suggestion
{
    QString address; // "10.78.0.253"
    int prefixLength = -1; // 24
    QString netmask; // "255.255.255.0"
    QString subnet; // "10.78.0.0/24"

    bool isValid() const { return !address.isEmpty(); }
};

// An address of the device's subnet (its address under its netmask, or
// under /24 where its netmask is no netmask) that is neither the device's
// own, nor its gateway, nor one inUse says another device reports, nor the
// subnet's network or broadcast address: the highest such address below
// the top two, which routers tend to take. inUse is asked of only the few
// addresses tried. Invalid where the device's address is no unicast IPv4
// address or its subnet has no other address to give.
using InUse = std::function<bool(const QString &address)>;
Suggestion suggest(const DEVICEINFO &device, const InUse &inUse = InUse());

enum class System { Linux, Windows };
constexpr System thisSystem()
{
#ifdef Q_OS_WIN
    return System::Windows;
#else
    return System::Linux;
#endif
}

// The command that adds the suggestion to the interface: "ip addr add
// ADDRESS/PREFIX dev IFACE" on Linux, the name quoted for a shell where it
// needs it; "netsh interface ipv4 add address "IFACE" ADDRESS MASK" on
// Windows, by the interface's index where its name cannot stand safely in
// quotes. The name is the system's text: empty where it holds what would
// break or run a pasted line (a control character; on Windows without an
// index), or where the suggestion is invalid.
QString command(System system, const Suggestion &suggestion, const QString &interfaceName,
                int interfaceIndex = -1);

// For a person: why the device's page may not open from this computer and
// what fixes it, with the suggestion and the command (either may be
// empty). Plain text, the device's fields in it as they are: the caller
// makes it safe for where it is shown.
// One line for the command line, after the warnings of devices outside the
// subnet of interfaceAddress: what reaches the suggestion's subnet.
QString hint(const QString &interfaceAddress, const Suggestion &suggestion, const QString &command,
             System system = thisSystem());

// The hints for the devices of one interface's search (its address is each
// device's interfaceAddress, netmask its netmask) that lie outside its
// subnet: one for each subnet they are on, in the order of their first
// devices, at most DeviceWarnings::groupsOfACause; each suggestion none of
// found's addresses. index is the interface's, for a command on Windows.
QStringList hints(const QList<FoundDevice> &found, const QHostAddress &netmask,
                  const QString &interfaceName, int interfaceIndex = -1,
                  System system = thisSystem());
// hints() for the devices of a card, each judged under the netmask of its
// own interface address.
QStringList hints(const QList<FoundDevice> &found, const DeviceWarnings::NetmaskOf &netmaskOf,
                  const QString &interfaceName, int interfaceIndex = -1,
                  System system = thisSystem());

// system says who may run the command there.
QString advice(const FoundDevice &found, const Suggestion &suggestion, const QString &command,
               System system = thisSystem());

} // namespace SubnetFix

#endif // SUBNETFIX_H
