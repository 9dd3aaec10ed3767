// SPDX-License-Identifier: MIT
#ifndef REPLYCLASSIFIER_H
#define REPLYCLASSIFIER_H

#include <QByteArray>
#include <QJsonValue>
#include <QString>

// Sorts a received reply datagram into what the tool makes of it, judged
// from the bytes alone: accepted, or refused and why.
struct ReplyVerdict
{
    // Empty when the tool takes the reply; otherwise one of oversized,
    // garbage, nonbase64, failstatus, wrongcmd, casehost, wronghost, other.
    QString refusal;
    // Accepted, with zero or line-break bytes around the Base64 or the JSON.
    bool padded = false;
    QByteArray deviceKey; // compact JSON of "device", when accepted
    QJsonValue seq; // the ack's "seq", when accepted
};

ReplyVerdict classifyReply(const QByteArray &datagram, const QString &hostId);

#endif // REPLYCLASSIFIER_H
