// SPDX-License-Identifier: MIT
#ifndef DISCOVERYPROTOCOL_H
#define DISCOVERYPROTOCOL_H

#include "core/protocol/deviceinfo.h"

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

// The discovery request and reply documents and their wire form: JSON carried
// as Base64 text, one document per UDP datagram, nothing else.
namespace DiscoveryProtocol {

inline const char *multicastGroup() { return "239.255.255.250"; }
constexpr quint16 requestPort = 8002;
constexpr quint16 replyPort = 8003;
constexpr int maxDatagramSize = 4096;
inline QString command() { return QStringLiteral("config get device"); }

// The request text (compact JSON) carrying hostId and seq.
QByteArray requestText(const QString &hostId, qint32 seq);
// The request datagram: requestText() in Base64.
QByteArray requestDatagram(const QString &hostId, qint32 seq);

// A datagram's JSON text: Base64 decoded (characters outside the alphabet
// skipped), cut at the first zero byte.
QByteArray datagramText(const QByteArray &datagram);

// Whether a datagram's text can be an answer to hostId at all: our host id
// must stand in it, literally or with characters written as \u escapes.
// Far cheaper than a parse, and never refuses what parseReply() accepts, so
// another operator's replies are turned away before they cost a parse.
bool mayAnswer(const QByteArray &text, const QString &hostId);
// The same for a host id already in UTF-8, for a caller that checks many.
bool mayAnswer(const QByteArray &text, const QByteArray &hostId);

// Parses a datagram's text (what datagramText() gives) as JSON. A key that
// an object repeats takes its last value, but text that repeats a key after
// an occurrence holding a non-empty object or array is refused.
bool parseText(const QByteArray &text, QJsonDocument *document);

// Turns a reply datagram back into a document: datagramText() parsed as JSON.
bool decodeDatagram(const QByteArray &datagram, QJsonDocument *document);

// Checks that a reply answers our command for hostId and, if so, fills the
// device's fields into record. On refusal the record is left untouched; an
// empty hostId refuses every reply.
bool parseReply(const QJsonDocument &document, const QString &hostId, DEVICEINFO &record);

// Fills record from a "device" object as parseReply() does: the fields it
// has, the MAC address upper-cased, and the object itself as compact JSON.
void readDevice(const QJsonObject &device, DEVICEINFO &record);

} // namespace DiscoveryProtocol

#endif // DISCOVERYPROTOCOL_H
