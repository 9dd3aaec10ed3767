// SPDX-License-Identifier: MIT
#ifndef REPLYREFUSAL_H
#define REPLYREFUSAL_H

#include <QByteArray>
#include <QJsonDocument>
#include <QString>

// Why a datagram that reached the reply port was not taken as an answer to
// our request, for telling the operator what a search that found nothing saw.
namespace ReplyRefusal {

enum Reason {
    // A reply to another computer's search: it names another host id.
    OtherHost,
    // No reply at all: no host id, no "ack".
    NotReply,
    // Our host id, but no JSON document or no device in it.
    Unreadable,
    // Our host id and command, with a status other than success.
    FailedStatus,
    // Our host id, another command.
    OtherCommand,
    ReasonCount
};

struct Verdict
{
    Reason reason = NotReply;
    // For OtherHost, the host id the reply names, where it could be read.
    QString hostId;
};

// A datagram's text that does not hold our host id
// (DiscoveryProtocol::mayAnswer() refused it): another computer's reply when
// it names a host id, else no reply. Reads no more than a search for the key.
Verdict ofForeignText(const QByteArray &text);

// A document that DiscoveryProtocol::parseReply() refused for hostId.
Verdict ofDocument(const QJsonDocument &document, const QString &hostId);

// For people: "another computer's search", "not a reply", "unreadable",
// "a failed status", "another command".
QString description(Reason reason);
// For machines: "other_host", "not_reply", "unreadable", "failed_status",
// "other_command".
QString key(Reason reason);

} // namespace ReplyRefusal

#endif // REPLYREFUSAL_H
