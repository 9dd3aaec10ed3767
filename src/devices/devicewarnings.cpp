// SPDX-License-Identifier: MIT
#include "devicewarnings.h"

#include "devicetracker.h"

#include <QHash>

#include <utility>

namespace DeviceWarnings {

namespace {

// Builds warning sentences about devices whose reported address looks inconsistent, an empty
// string meaning nothing to warn of. annotate() applies two checks to each record by itself, then
// groups records by address for sharedAddress(), which needs a pair. ipv4() is the gate for the
// first two and accepts only text that parses as IPv4.
bool ipv4(const QString &text, QHostAddress *address)
{
    return address->setAddress(text) && address->protocol() == QAbstractSocket::IPv4Protocol;
}

} // namespace

QString senderDiffers(const DEVICEINFO &device, const QString &sender)
{
    QHostAddress reported;
    // An address that does not parse as IPv4 is warned of too. isEqual() also matches a sender
    // written as an IPv4-mapped IPv6 address.
    if (ipv4(device.devaddr, &reported) && reported.isEqual(QHostAddress(sender)))
        return QString();
    return QStringLiteral("reports address \"%1\" but its reply came from %2")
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
    // A contiguous mask is shown as a prefix length, such as 24 for 24 leading one bits; for any
    // other, parseSubnet() gives -1 and the mask is written out in full.
    const QPair<QHostAddress, int> subnet = QHostAddress::parseSubnet(
        network.toString() + QLatin1Char('/') + netmask.toString());
    return QStringLiteral("address %1 is outside the subnet %2/%3 of interface %4")
        .arg(device.devaddr, network.toString(),
             subnet.second >= 0 ? QString::number(subnet.second) : netmask.toString(),
             interfaceAddress);
}

QString sharedAddress(const DEVICEINFO &device, const DEVICEINFO &other)
{
    // Devices without an address would all seem to share one, and equal MAC keys mean the same
    // device or a record compared with itself.
    if (device.devaddr.isEmpty() || device.devaddr != other.devaddr
        || DeviceTracker::macKey(device.devmac) == DeviceTracker::macKey(other.devmac))
        return QString();
    return QStringLiteral("address %1 is also reported by MAC address %2")
        .arg(device.devaddr, other.devmac);
}

void annotate(QList<FoundDevice> &found, const QHostAddress &netmask)
{
    // Devices by address, so a large list is not compared pair by pair.
    QHash<QString, QList<int>> byAddress;
    for (int i = 0; i < found.size(); ++i) {
        FoundDevice &f = found[i];
        for (const QString &warning :
             { senderDiffers(f.device, f.sender),
               outsideSubnet(f.device, f.interfaceAddress, netmask) }) {
            if (!warning.isEmpty())
                f.warnings << warning;
        }
        byAddress[f.device.devaddr] << i;
    }
    for (const QList<int> &same : std::as_const(byAddress)) {
        if (same.size() < 2)
            continue;
        for (int i : same) {
            QStringList seen;
            for (int j : same) {
                const QString warning = sharedAddress(found.at(i).device, found.at(j).device);
                const QString mac = DeviceTracker::macKey(found.at(j).device.devmac);
                // A device listed twice, as when found on two interfaces, is named once: for
                // records A, B and B, A gets one warning about B.
                if (!warning.isEmpty() && !seen.contains(mac)) {
                    seen << mac;
                    found[i].warnings << warning;
                }
            }
        }
    }
}

} // namespace DeviceWarnings
