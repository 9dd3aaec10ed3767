// SPDX-License-Identifier: MIT
#ifndef DEVICERECORDS_H
#define DEVICERECORDS_H

#include "core/protocol/discoveryprotocol.h"
#include "core/list/founddevice.h"

#include <QJsonObject>
#include <QStringList>

// Device records as the intake would have filled them, for the tests of
// what is done with a list.
namespace DeviceRecords {

inline DEVICEINFO device(const QString &mac, const QString &address,
                         const QString &alias = QStringLiteral("dev"))
{
    DEVICEINFO d;
    d.id = 7;
    d.alias = alias;
    d.devaddr = address;
    d.devmac = mac;
    d.version = QStringLiteral("V1.0.0");
    d.devtype = QStringLiteral("encoder");
    d.chip = QStringLiteral("lq8200a_32m");
    d.typeName = QStringLiteral("TVX100T(TX)");
    d.devnetmask = QStringLiteral("255.255.255.0");
    d.devgateway = QStringLiteral("10.0.0.254");
    d.httpport = 80;
    d.deviceJson = QByteArrayLiteral("{\"devaddr\":\"") + address.toUtf8() + "\"}";
    return d;
}

// The "device" object of the reply from which the intake fills d: every
// field but the model label, which the intake classifies, and the raw JSON,
// which becomes this object.
inline QJsonObject replyDevice(const DEVICEINFO &d)
{
    return QJsonObject { { "id", d.id },
                         { "alias", d.alias },
                         { "devaddr", d.devaddr },
                         { "devmac", d.devmac },
                         { "version", d.version },
                         { "devtype", d.devtype },
                         { "chip", d.chip },
                         { "devnetmask", d.devnetmask },
                         { "devgateway", d.devgateway },
                         { "httpport", d.httpport } };
}

// The record the intake fills from a reply's "device" object alone, for the
// tests that care only for what the device sent.
inline DEVICEINFO reported(const QJsonObject &deviceObject)
{
    DEVICEINFO d;
    DiscoveryProtocol::readDevice(deviceObject, d);
    return d;
}

// The MAC address of device i of a list: the bytes of prefix ("AA:BB:00"),
// then as many of i's low bytes, in hex, as make six.
inline QString numberedMac(const QString &prefix, quint32 i)
{
    QString mac = prefix;
    for (int shift = 8 * (4 - int(prefix.count(QLatin1Char(':')))); shift >= 0; shift -= 8)
        mac += QStringLiteral(":%1").arg(i >> shift & 0xff, 2, 16, QLatin1Char('0'));
    return mac;
}

// The IPv4 address of device i of a list: the bytes of prefix ("10.78"),
// then as many of i's low bytes as make four.
inline QString numberedAddress(const QString &prefix, quint32 i)
{
    QString address = prefix;
    for (int shift = 8 * (2 - int(prefix.count(QLatin1Char('.')))); shift >= 0; shift -= 8)
        address += QStringLiteral(".%1").arg(i >> shift & 0xff);
    return address;
}

inline FoundDevice found(const DEVICEINFO &d,
                         const QString &localAddress = QStringLiteral("10.0.0.1"))
{
    return FoundDevice { d, localAddress, d.devaddr, {}, {}, {}, {} };
}

// count devices on 10.78.x.y, found on 10.0.0.1 (a /24), whose replies all
// came through one relay, 10.0.0.2 (a multicast proxy or NAT between): each
// draws the warning of its sender and the one of its subnet.
inline QList<FoundDevice> behindOneRelay(int count)
{
    QList<FoundDevice> list;
    list.reserve(count);
    for (int i = 0; i < count; ++i) {
        const QString mac = numberedMac(QStringLiteral("AA:BB:00:00"), quint32(i)).toUpper();
        FoundDevice f = found(
            device(mac, QStringLiteral("10.78.%1.%2").arg(i / 250).arg(i % 250 + 1)));
        f.sender = QStringLiteral("10.0.0.2");
        list << f;
    }
    return list;
}

// 2^blocks distinct names of equal length that share one value of the
// unkeyed string hash 31 * h + c, which Qt 5's qHash(QString) is: "Aa" and
// "BB" add the same to it wherever they stand.
inline QStringList collidingNames(int blocks)
{
    QStringList names;
    for (int n = 0; n < (1 << blocks); ++n) {
        QString name;
        for (int b = 0; b < blocks; ++b)
            name += (n >> b & 1) ? QStringLiteral("BB") : QStringLiteral("Aa");
        names << name;
    }
    return names;
}

// The unkeyed hash that collidingNames() defeats.
inline quint32 unkeyedHash(const QString &text)
{
    quint32 h = 0;
    for (const QChar c : text)
        h = 31 * h + c.unicode();
    return h;
}

} // namespace DeviceRecords

#endif // DEVICERECORDS_H
