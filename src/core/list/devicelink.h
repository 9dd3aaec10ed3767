// SPDX-License-Identifier: MIT
#ifndef DEVICELINK_H
#define DEVICELINK_H

#include <QUrl>

namespace DeviceLink {

// The device's web page: http to its address, with the port when it is a
// real TCP port. Invalid (no link) unless devaddr is a plain dotted IPv4
// address, so that nothing a device reports can change scheme or target,
// and one a device can have on a LAN: not loopback, unspecified, multicast,
// reserved or broadcast, so no reply can point the browser at this computer.
QUrl webPageUrl(const QString &devaddr, int httpport);

// The only URLs the tool ever opens: what webPageUrl() can produce.
bool isWebPageUrl(const QUrl &url);

} // namespace DeviceLink

#endif // DEVICELINK_H
