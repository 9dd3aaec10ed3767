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

// Why no address is suggested, where the reason is worth telling.
enum class Refusal {
    None,
    NoAddress, // the device reports no unicast IPv4 address
    ShortPrefix, // its netmask spans more than a /8: half of IPv4 for a /1
    NotContiguous, // its netmask is no netmask: its ones are not contiguous
    Reserved, // its subnet holds only addresses no host should take (link-local)
    NoneFree, // every address of its subnet is taken or is its network or broadcast
};

struct Suggestion
{
    QString address; // "10.78.0.253"
    int prefixLength = -1; // 24
    QString netmask; // "255.255.255.0"; for a refusal, the device's netmask as parsed
    QString subnet; // "10.78.0.0/24"; for a refusal, where the netmask is one
    QString deviceAddress; // the device's, as parsed: "10.78.0.2"
    Refusal refusal = Refusal::NoAddress;

    bool isValid() const { return !address.isEmpty(); }
};

// For a person: why suggestion holds no address, for a refusal worth
// telling (ShortPrefix, NotContiguous, Reserved); else empty.
QString refusalText(const Suggestion &suggestion);

// address as the tool compares addresses: parsed, so that "10.80.0.253 "
// and 10.80.0.253 are one address. False for text that is no IPv4 address.
bool parsedIPv4(const QString &address, quint32 *parsed);

// An address of the device's subnet (its address under its netmask, or
// under /24 where it reports none that parses) that is neither the
// device's own, nor its gateway, nor one inUse says another device reports
// (asked in the dotted form QHostAddress writes), nor the subnet's network
// or broadcast address, nor a loopback, link-local, multicast or class E
// address: the highest such address below the top two, which routers tend
// to take. inUse is asked of only the few addresses tried. Invalid, with
// the refusal, where the device's address is no unicast IPv4 address, its
// netmask spans more than a /8 or is not contiguous, or its subnet has no
// other address to give.
using InUse = std::function<bool(const QString &address)>;
Suggestion suggest(const DEVICEINFO &device, const InUse &inUse = InUse());

// The systems whose command is known; on any other the advice comes
// without one.
enum class System { Linux, Windows, Other };
constexpr System thisSystem()
{
#if defined(Q_OS_WIN)
    return System::Windows;
#elif defined(Q_OS_LINUX)
    return System::Linux;
#else
    return System::Other;
#endif
}

// The command that adds the suggestion to the interface: "ip addr add
// ADDRESS/PREFIX dev IFACE" on Linux, the name quoted for a shell where it
// needs it; "netsh interface ipv4 add address "IFACE" ADDRESS MASK" on
// Windows, by the interface's index where its name cannot stand safely in
// quotes. The name is the system's text: empty where it holds what would
// break or run a pasted line (a control character; on Windows without an
// index), where the suggestion is invalid, or on another system.
QString command(System system, const Suggestion &suggestion, const QString &interfaceName,
                int interfaceIndex = -1);

// One line for the command line, after the warnings of devices outside the
// subnet of interfaceAddress: what reaches the suggestion's subnet, or for
// a refusal worth telling, why no address is suggested.
QString hint(const QString &interfaceAddress, const Suggestion &suggestion, const QString &command,
             System system = thisSystem());

// The hints for the devices of one interface's search (its address is each
// device's interfaceAddress, netmask its netmask) that lie outside its
// subnet: one for each subnet they are on, in the order of their first
// devices, at most DeviceWarnings::groupsOfACause; each suggestion none of
// the addresses or gateways found's devices report, compared as parsed.
// index is the interface's, for a command on Windows.
QStringList hints(const QList<FoundDevice> &found, const QHostAddress &netmask,
                  const QString &interfaceName, int interfaceIndex = -1,
                  System system = thisSystem());
// hints() for the devices of a card, each judged under the netmask of its
// own interface address.
QStringList hints(const QList<FoundDevice> &found, const DeviceWarnings::NetmaskOf &netmaskOf,
                  const QString &interfaceName, int interfaceIndex = -1,
                  System system = thisSystem());

// For a person: why the device's page may not open from this computer and
// what fixes it, with the suggestion and the command (either may be
// empty). Plain text, the device's fields in it as they are: the caller
// makes it safe for where it is shown.
// Where the suggestion is refused for a reason worth telling, the reason
// instead. system says who may run the command there.
QString advice(const FoundDevice &found, const Suggestion &suggestion, const QString &command,
               System system = thisSystem());

} // namespace SubnetFix

#endif // SUBNETFIX_H
