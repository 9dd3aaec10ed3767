// SPDX-License-Identifier: MIT
#include "core/list/devicelink.h"

#include <QHostAddress>

namespace DeviceLink {

namespace {

// Canonical dotted decimal only: "10.0.0.1", not "10.1", "010.0.0.1" or "0xa.0.0.1",
// which browsers would read differently from what the cell shows.
bool isPlainIpv4(const QString &text)
{
    const QHostAddress address(text);
    return address.protocol() == QAbstractSocket::IPv4Protocol && address.toString() == text;
}

// An address a device on the LAN can have: not this computer (0/8, the
// loopback 127/8), not a group (224/4) and not reserved or broadcast (240/4).
bool isDeviceAddress(const QString &text)
{
    if (!isPlainIpv4(text))
        return false;
    const quint32 first = QHostAddress(text).toIPv4Address() >> 24;
    return first != 0 && first != 127 && first < 224;
}

} // namespace

QUrl webPageUrl(const QString &devaddr, int httpport)
{
    if (!isDeviceAddress(devaddr))
        return QUrl();
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setHost(devaddr);
    if (httpport >= 1 && httpport <= 65535)
        url.setPort(httpport);
    return url;
}

bool isWebPageUrl(const QUrl &url)
{
    return url.isValid() && url.scheme() == QLatin1String("http") && isDeviceAddress(url.host())
        && url.userInfo().isEmpty() && url.path().isEmpty() && !url.hasQuery()
        && !url.hasFragment();
}

} // namespace DeviceLink
