// SPDX-License-Identifier: MIT
#ifndef DEVICEWARNINGS_H
#define DEVICEWARNINGS_H

#include "founddevice.h"

#include <QHostAddress>
#include <QString>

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

// Another device reports the same address with a different MAC address: an
// address conflict on the network. Empty for the same MAC.
QString sharedAddress(const DEVICEINFO &device, const DEVICEINFO &other);

// Applies every rule to the devices of one interface's search (netmask is
// that interface's), appending the warnings to each device's list.
void annotate(QList<FoundDevice> &found, const QHostAddress &netmask);

} // namespace DeviceWarnings

#endif // DEVICEWARNINGS_H
