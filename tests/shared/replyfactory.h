// SPDX-License-Identifier: MIT
#ifndef REPLYFACTORY_H
#define REPLYFACTORY_H

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

// Builds device replies the way a device on the wire would send them.
namespace ReplyFactory {

// The id also makes the alias, so id 7 is named dev-7. Netmask, gateway and port are fixed
// whatever addr is; a test that needs others changes them through with().
inline QJsonObject device(int id, const QString &mac, const QString &addr,
                          const QString &chip = QStringLiteral("lq8200a_32m"),
                          const QString &devtype = QStringLiteral("encoder"))
{
    return QJsonObject { { "id", id },
                         { "alias", QStringLiteral("dev-%1").arg(id) },
                         { "devaddr", addr },
                         { "devmac", mac },
                         { "version", "V1.0.0" },
                         { "devtype", devtype },
                         { "chip", chip },
                         { "devnetmask", "255.255.255.0" },
                         { "devgateway", "10.0.0.254" },
                         { "httpport", 80 } };
}

// These are the values an accepted reply carries. Tests spoil one of them at a time through with()
// to get a refusal.
inline QJsonObject ack(const QString &hostId)
{
    return QJsonObject { { "cmd", "config get device" },
                         { "deviceid", "0" },
                         { "hostid", hostId },
                         { "seq", 1 },
                         { "status", "success" } };
}

inline QByteArray text(const QJsonObject &ackObject, const QJsonObject &deviceObject)
{
    return QJsonDocument(QJsonObject { { "ack", ackObject }, { "device", deviceObject } })
        .toJson(QJsonDocument::Compact);
}

// The wire form is the compact JSON in Base64, so a test for unreadable input can pass plain bytes
// instead.
inline QByteArray datagram(const QJsonObject &ackObject, const QJsonObject &deviceObject)
{
    return text(ackObject, deviceObject).toBase64();
}

// Chosen when the first argument is a host id rather than an ack object; the reply then reports
// success.
inline QByteArray datagram(const QString &hostId, const QJsonObject &deviceObject)
{
    return datagram(ack(hostId), deviceObject);
}

// The object is taken by value, so the caller's stays as it was and calls can be nested. Undefined
// removes the key, which is not the same as a null value: that is stored.
inline QJsonObject with(QJsonObject object, const QString &key, const QJsonValue &value)
{
    if (value.isUndefined())
        object.remove(key);
    else
        object.insert(key, value);
    return object;
}

} // namespace ReplyFactory

#endif // REPLYFACTORY_H
