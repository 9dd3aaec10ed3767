// SPDX-License-Identifier: MIT
#ifndef REPLYBUILDER_H
#define REPLYBUILDER_H

#include "misbehaviour.h"
#include "simdevice.h"

#include <QByteArray>
#include <QJsonValue>
#include <QRandomGenerator>
#include <QString>

namespace Fleet {

// What a reply echoes from the request it answers.
struct RequestEcho
{
    QString hostId;
    QJsonValue seq; // undefined when the request had none; then left out
};

// Reply datagrams as devices put them on the wire, right and wrong.
namespace ReplyBuilder {

// The reply document's compact JSON text.
QByteArray text(const SimDevice &device, const RequestEcho &echo);
// A correct reply datagram: text() in Base64.
QByteArray datagram(const SimDevice &device, const RequestEcho &echo);
// The same datagram from the device's key() and id, for a caller that keeps
// that text instead of having it made again for every request.
QByteArray datagram(const QByteArray &deviceText, qint32 id, const RequestEcho &echo);

// The datagram of one misbehaving reply. device is the one the reply
// describes (ignored for garbage); variant (0, 1, ...) picks among the
// class's flavours, rng feeds the random ones. Empty when the class cannot
// be built for this request (casehost for a host identifier without letters).
QByteArray misbehaving(Misbehaviour::Kind kind, const SimDevice &device, const RequestEcho &echo,
                       int variant, QRandomGenerator &rng);

// A correct reply but for one thing: it answers another host
// (otherHostId()), as the replies to a second tool's search on the same link
// do. Padded to base64Size bytes, so that a tool has a lot to decode and parse
// before it finds that out.
QByteArray foreign(const SimDevice &device, const RequestEcho &echo, int base64Size);

// hostId changed so that it differs also when letter case is ignored.
QString otherHostId(const QString &hostId);
// hostId with the case of every letter swapped; equals hostId if it has none.
QString swappedCase(const QString &hostId);

} // namespace ReplyBuilder
} // namespace Fleet

#endif // REPLYBUILDER_H
