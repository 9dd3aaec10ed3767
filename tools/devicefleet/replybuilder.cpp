// SPDX-License-Identifier: MIT
#include "replybuilder.h"

#include "core/protocol/discoveryprotocol.h"

#include <QJsonDocument>

namespace Fleet {
namespace ReplyBuilder {

namespace {

struct Ack
{
    QString status = QStringLiteral("success");
    QString cmd = DiscoveryProtocol::command();
    QString hostId;
};

// deviceText is the device object's compact JSON. Joined by hand, the result
// is what QJsonDocument writes for {"ack":...,"device":...} (keys sorted),
// and a device's text need not be made again for every request.
QByteArray document(const QByteArray &deviceText, qint32 id, const RequestEcho &echo,
                    const Ack &ack)
{
    QJsonObject ackObject {
        { QStringLiteral("cmd"), ack.cmd },
        { QStringLiteral("deviceid"), QString::number(id) },
        { QStringLiteral("hostid"), ack.hostId },
        { QStringLiteral("status"), ack.status },
    };
    if (!echo.seq.isUndefined())
        ackObject.insert(QStringLiteral("seq"), echo.seq);
    return "{\"ack\":" + QJsonDocument(ackObject).toJson(QJsonDocument::Compact)
        + ",\"device\":" + deviceText + '}';
}

QByteArray compact(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

QByteArray textWith(const SimDevice &device, const RequestEcho &echo, const Ack &ack)
{
    return document(device.key(), device.id, echo, ack);
}

Ack correctAck(const RequestEcho &echo)
{
    Ack ack;
    ack.hostId = echo.hostId;
    return ack;
}

// The reply with a "padding" field in its device object that brings its
// Base64 form to base64Size bytes (or just over, when that is too small).
QByteArray padded(const SimDevice &device, const RequestEcho &echo, const Ack &ack, int base64Size)
{
    const int textSize = base64Size / 4 * 3;
    QJsonObject object = device.toJson();
    object.insert(QStringLiteral("padding"), QString());
    const int bare = document(compact(object), device.id, echo, ack).size();
    object.insert(QStringLiteral("padding"), QString(qMax(0, textSize - bare), QLatin1Char('x')));
    return document(compact(object), device.id, echo, ack).toBase64();
}

// A correct reply whose Base64 form is larger than any datagram the tool
// takes: the first flavour only just (4100 bytes), the others well over.
QByteArray oversized(const SimDevice &device, const RequestEcho &echo, int variant)
{
    const int base64Size = variant == 0 ? DiscoveryProtocol::maxDatagramSize + 4 : 6000;
    return padded(device, echo, correctAck(echo), base64Size);
}

QByteArray trailingZeros(const SimDevice &device, const RequestEcho &echo, int variant)
{
    static const QByteArray tails[] = { QByteArray("\n"), QByteArray("\0\0", 2),
                                        QByteArray("\r\n\0", 3) };
    const QByteArray padded = text(device, echo) + QByteArray(1 + variant % 4, '\0');
    return padded.toBase64() + tails[variant % 3];
}

QByteArray garbage(QRandomGenerator &rng)
{
    QByteArray bytes(16 + int(rng.bounded(600)), Qt::Uninitialized);
    for (char &byte : bytes)
        byte = char(rng.bounded(256));
    return bytes;
}

} // namespace

QByteArray text(const SimDevice &device, const RequestEcho &echo)
{
    return textWith(device, echo, correctAck(echo));
}

QByteArray datagram(const SimDevice &device, const RequestEcho &echo)
{
    return text(device, echo).toBase64();
}

QByteArray datagram(const QByteArray &deviceText, qint32 id, const RequestEcho &echo)
{
    return document(deviceText, id, echo, correctAck(echo)).toBase64();
}

QByteArray foreign(const SimDevice &device, const RequestEcho &echo, int base64Size)
{
    Ack ack = correctAck(echo);
    ack.hostId = otherHostId(echo.hostId);
    return padded(device, echo, ack, base64Size);
}

QString otherHostId(const QString &hostId)
{
    if (hostId.isEmpty())
        return QStringLiteral("0123456789AB");
    // A digit for the last character: no letter case can undo that change.
    QString other = hostId;
    other[other.size() - 1] = other.endsWith(QLatin1Char('0')) ? QLatin1Char('1')
                                                               : QLatin1Char('0');
    return other;
}

QString swappedCase(const QString &hostId)
{
    QString swapped = hostId;
    for (QChar &c : swapped)
        c = c.isUpper() ? c.toLower() : c.toUpper();
    return swapped;
}

QByteArray misbehaving(Misbehaviour::Kind kind, const SimDevice &device, const RequestEcho &echo,
                       int variant, QRandomGenerator &rng)
{
    Ack ack = correctAck(echo);
    switch (kind) {
    case Misbehaviour::WrongHost:
        ack.hostId = otherHostId(echo.hostId);
        return textWith(device, echo, ack).toBase64();
    case Misbehaviour::CaseHost:
        ack.hostId = swappedCase(echo.hostId);
        if (ack.hostId == echo.hostId)
            return QByteArray();
        return textWith(device, echo, ack).toBase64();
    case Misbehaviour::FailStatus: {
        static const char *const statuses[] = { "failed", "Success", "success " };
        ack.status = QLatin1String(statuses[variant % 3]);
        return textWith(device, echo, ack).toBase64();
    }
    case Misbehaviour::WrongCmd: {
        static const char *const commands[] = { "config set device", "Config get device",
                                                "config get device " };
        ack.cmd = QLatin1String(commands[variant % 3]);
        return textWith(device, echo, ack).toBase64();
    }
    case Misbehaviour::Garbage:
        return garbage(rng);
    case Misbehaviour::NonBase64:
        return text(device, echo);
    case Misbehaviour::TrailingZeros:
        return trailingZeros(device, echo, variant);
    case Misbehaviour::Oversized:
        return oversized(device, echo, variant);
    case Misbehaviour::Repeat:
    case Misbehaviour::Changed:
    case Misbehaviour::Late:
        return datagram(device, echo);
    case Misbehaviour::KindCount:
        break;
    }
    return QByteArray();
}

} // namespace ReplyBuilder
} // namespace Fleet
