// SPDX-License-Identifier: MIT
#include "core/protocol/discoveryprotocol.h"
#include "core/protocol/jsonkeys.h"

#include <QJsonArray>
#include <QJsonObject>

#include <algorithm>
#include <cstring>
#include <functional>
#include <limits>

namespace DiscoveryProtocol {

QByteArray requestText(const QString &hostId, qint32 seq)
{
    QJsonObject selector;
    selector.insert(QStringLiteral("id"), QStringLiteral("All"));

    QJsonObject request;
    request.insert(QStringLiteral("cmd"), command());
    request.insert(QStringLiteral("hostid"), hostId);
    request.insert(QStringLiteral("seq"), seq);
    request.insert(QStringLiteral("device"), QJsonArray { selector });

    QJsonObject top;
    top.insert(QStringLiteral("request"), request);
    return QJsonDocument(top).toJson(QJsonDocument::Compact);
}

QByteArray requestDatagram(const QString &hostId, qint32 seq)
{
    return requestText(hostId, seq).toBase64();
}

namespace {

// The value of each character of the standard Base64 alphabet, -1 for all
// others.
struct Base64Alphabet
{
    qint8 value[256];
    constexpr Base64Alphabet()
        : value()
    {
        for (int c = 0; c < 256; ++c)
            value[c] = -1;
        for (int i = 0; i < 26; ++i) {
            value['A' + i] = qint8(i);
            value['a' + i] = qint8(26 + i);
        }
        for (int i = 0; i < 10; ++i)
            value['0' + i] = qint8(52 + i);
        value[int('+')] = 62;
        value[int('/')] = 63;
    }
};
constexpr Base64Alphabet base64Alphabet;

} // namespace

// Decodes as QByteArray::fromBase64() does with its default options, which
// skips every character outside the alphabet wherever it stands, but four
// characters at a time where all four are in it: every datagram of a flood
// passes through here.
QByteArray datagramText(const QByteArray &datagram)
{
    const auto *in = reinterpret_cast<const uchar *>(datagram.constData());
    const int size = datagram.size();
    QByteArray text(size / 4 * 3 + 3, Qt::Uninitialized);
    char *out = text.data();
    int written = 0;
    quint32 bits = 0;
    int bitCount = 0;
    for (int i = 0; i < size;) {
        if (bitCount == 0 && i + 4 <= size) {
            const int a = base64Alphabet.value[in[i]];
            const int b = base64Alphabet.value[in[i + 1]];
            const int c = base64Alphabet.value[in[i + 2]];
            const int d = base64Alphabet.value[in[i + 3]];
            if ((a | b | c | d) >= 0) {
                const quint32 group = quint32(a) << 18 | quint32(b) << 12 | quint32(c) << 6
                    | quint32(d);
                out[written++] = char(group >> 16);
                out[written++] = char(group >> 8);
                out[written++] = char(group);
                i += 4;
                continue;
            }
        }
        const int value = base64Alphabet.value[in[i++]];
        if (value < 0)
            continue;
        bits = bits << 6 | quint32(value);
        bitCount += 6;
        if (bitCount >= 8) {
            bitCount -= 8;
            out[written++] = char(bits >> bitCount);
            bits &= (1u << bitCount) - 1;
        }
    }
    const char *zero = static_cast<const char *>(std::memchr(out, 0, size_t(written)));
    text.truncate(zero ? int(zero - out) : written);
    return text;
}

namespace {

// The text with every \u escape of an ASCII character replaced by that
// character; other escapes are kept as they are, so an escaped backslash
// never starts an escape of its own.
QByteArray withAsciiEscapesResolved(const QByteArray &text)
{
    QByteArray plain(text.size(), Qt::Uninitialized);
    char *out = plain.data();
    const char *data = text.constData();
    const int size = text.size();
    for (int i = 0; i < size;) {
        if (data[i] != '\\' || i + 1 >= size) {
            *out++ = data[i++];
            continue;
        }
        if (data[i + 1] == 'u' && i + 5 < size) {
            int value = 0;
            for (int k = 2; k < 6 && value >= 0; ++k) {
                const int digit = JsonKeys::hexValue(data[i + k]);
                value = digit < 0 ? -1 : value * 16 + digit;
            }
            if (value >= 0 && value < 0x80) {
                *out++ = char(value);
                i += 6;
                continue;
            }
        }
        *out++ = data[i];
        *out++ = data[i + 1];
        i += 2;
    }
    plain.truncate(int(out - plain.constData()));
    return plain;
}

bool contains(const QByteArray &text, const QByteArray &part)
{
    const std::boyer_moore_horspool_searcher<const char *> searcher(part.cbegin(), part.cend());
    return std::search(text.cbegin(), text.cend(), searcher) != text.cend();
}

} // namespace

bool mayAnswer(const QByteArray &text, const QString &hostId)
{
    return mayAnswer(text, hostId.toUtf8());
}

bool mayAnswer(const QByteArray &text, const QByteArray &id)
{
    if (id.isEmpty() || contains(text, id))
        return true;
    if (!std::memchr(text.constData(), '\\', size_t(text.size())))
        return false;
    for (const char c : id) {
        // Only ASCII escapes are resolved below.
        if (uchar(c) >= 0x80)
            return true;
    }
    return contains(withAsciiEscapesResolved(text), id);
}

bool parseText(const QByteArray &text, QJsonDocument *document)
{
    // Qt 5's parser leaks the filled object or array of a key that comes
    // again, so a flood of such datagrams could exhaust the machine; other
    // repeats parse to the key's last value.
    if (JsonKeys::repeatsKeyAfterContainer(text))
        return false;
    QJsonParseError error;
    *document = QJsonDocument::fromJson(text, &error);
    return error.error == QJsonParseError::NoError;
}

bool decodeDatagram(const QByteArray &datagram, QJsonDocument *document)
{
    return parseText(datagramText(datagram), document);
}

namespace {

void readText(const QJsonObject &object, QLatin1String key, QString *field)
{
    const auto it = object.constFind(key);
    if (it != object.constEnd())
        *field = it.value().toString();
}

// A whole JSON number in the 32-bit range, else 0. Checked here rather than
// by QJsonValue::toInt(), whose double-to-int cast overflows for huge values.
qint32 wholeNumber(const QJsonValue &value)
{
    if (!value.isDouble())
        return 0;
    const double d = value.toDouble();
    if (!(d >= std::numeric_limits<qint32>::min() && d <= std::numeric_limits<qint32>::max()))
        return 0;
    const auto whole = static_cast<qint32>(d);
    return whole == d ? whole : 0;
}

void readInt(const QJsonObject &object, QLatin1String key, qint32 *field)
{
    const auto it = object.constFind(key);
    if (it != object.constEnd())
        *field = wholeNumber(it.value());
}

} // namespace

bool parseReply(const QJsonDocument &document, const QString &hostId, DEVICEINFO &record)
{
    const QJsonObject top = document.object();

    QString status;
    QString cmd;
    QString replyHostId;
    if (top.contains(QLatin1String("ack"))) {
        const QJsonObject ack = top.value(QLatin1String("ack")).toObject();
        if (ack.isEmpty())
            return false;
        readText(ack, QLatin1String("status"), &status);
        readText(ack, QLatin1String("cmd"), &cmd);
        readText(ack, QLatin1String("hostid"), &replyHostId);
    }
    // Without a host id there is nothing a reply could prove it answers.
    if (hostId.isEmpty() || status != QLatin1String("success") || replyHostId != hostId
        || cmd != command())
        return false;

    if (!top.contains(QLatin1String("device")))
        return false;
    const QJsonObject device = top.value(QLatin1String("device")).toObject();
    if (device.isEmpty())
        return false;
    readDevice(device, record);
    return true;
}

void readDevice(const QJsonObject &device, DEVICEINFO &record)
{
    readInt(device, QLatin1String("id"), &record.id);
    readText(device, QLatin1String("alias"), &record.alias);
    readText(device, QLatin1String("devaddr"), &record.devaddr);
    readText(device, QLatin1String("devmac"), &record.devmac);
    record.devmac = record.devmac.toUpper();
    readText(device, QLatin1String("version"), &record.version);
    readText(device, QLatin1String("devtype"), &record.devtype);
    readText(device, QLatin1String("chip"), &record.chip);
    readText(device, QLatin1String("devnetmask"), &record.devnetmask);
    readText(device, QLatin1String("devgateway"), &record.devgateway);
    readInt(device, QLatin1String("httpport"), &record.httpport);
    record.deviceJson = QJsonDocument(device).toJson(QJsonDocument::Compact);
}

} // namespace DiscoveryProtocol
