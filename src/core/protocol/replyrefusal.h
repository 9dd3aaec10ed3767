// SPDX-License-Identifier: MIT
#ifndef REPLYREFUSAL_H
#define REPLYREFUSAL_H

#include <QByteArray>
#include <QHash>
#include <QJsonDocument>
#include <QSet>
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

// Whether text (DiscoveryProtocol::datagramText()) may answer hostId (in
// UTF-8): DiscoveryProtocol::mayAnswer(). When not, *verdict says why
// (ofForeignText()). Needs nothing but the bytes, so a receiving thread can
// turn another computer's replies away before they are queued.
bool screen(const QByteArray &text, const QByteArray &hostId, Verdict *verdict);

// Refusals counted where the datagrams were read, for the search to take
// into its IntakeTally later: how many for each reason, the senders and the
// host ids that other computers' replies named, each kept to a bound as
// IntakeTally keeps them, with what came beyond counted.
class Tally
{
public:
    static constexpr int maxSenders = 256;
    static constexpr int maxHostIds = 16;

    // sender: the IPv4 address in network byte order, as the system gives it.
    void count(const Verdict &verdict, quint32 sender);
    bool isEmpty() const { return m_total == 0; }
    quint64 total() const { return m_total; }
    quint64 refused(Reason reason) const { return m_refused[reason]; }
    const QSet<quint32> &senders() const { return m_senders; }
    bool moreSenders() const { return m_moreSenders; }
    const QHash<QString, quint64> &hostIds() const { return m_hostIds; }
    quint64 hostIdsBeyond() const { return m_hostIdsBeyond; }

private:
    quint64 m_total = 0;
    quint64 m_refused[ReasonCount] = {};
    QSet<quint32> m_senders;
    bool m_moreSenders = false;
    QHash<QString, quint64> m_hostIds;
    quint64 m_hostIdsBeyond = 0;
};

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
