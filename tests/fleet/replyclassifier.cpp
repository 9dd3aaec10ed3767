// SPDX-License-Identifier: MIT
#include "replyclassifier.h"

#include "core/protocol/discoveryprotocol.h"

#include <QJsonObject>

namespace {

bool acceptedAsReply(const QJsonDocument &document, const QString &hostId)
{
    DEVICEINFO record;
    return DiscoveryProtocol::parseReply(document, hostId, record);
}

QString whyRefused(const QJsonDocument &document, const QString &hostId)
{
    const QJsonObject ack = document.object().value(QLatin1String("ack")).toObject();
    if (ack.value(QLatin1String("status")).toString() != QLatin1String("success"))
        return QStringLiteral("failstatus");
    if (ack.value(QLatin1String("cmd")).toString() != DiscoveryProtocol::command())
        return QStringLiteral("wrongcmd");
    const QString replyHost = ack.value(QLatin1String("hostid")).toString();
    if (replyHost != hostId) {
        return replyHost.compare(hostId, Qt::CaseInsensitive) == 0 ? QStringLiteral("casehost")
                                                                   : QStringLiteral("wronghost");
    }
    return QStringLiteral("other");
}

} // namespace

ReplyVerdict classifyReply(const QByteArray &datagram, const QString &hostId)
{
    ReplyVerdict verdict;
    QJsonDocument document;
    const bool decoded = DiscoveryProtocol::decodeDatagram(datagram, &document);

    if (datagram.size() > DiscoveryProtocol::maxDatagramSize) {
        // Only a reply that would otherwise be taken counts as oversized.
        verdict.refusal = decoded && acceptedAsReply(document, hostId) ? QStringLiteral("oversized")
                                                                       : QStringLiteral("other");
        return verdict;
    }
    if (!decoded) {
        QJsonParseError error;
        const QJsonDocument plain = QJsonDocument::fromJson(datagram, &error);
        const bool plainReply = error.error == QJsonParseError::NoError
            && acceptedAsReply(plain, hostId);
        verdict.refusal = plainReply ? QStringLiteral("nonbase64") : QStringLiteral("garbage");
        return verdict;
    }
    if (!acceptedAsReply(document, hostId)) {
        verdict.refusal = whyRefused(document, hostId);
        return verdict;
    }

    const QJsonObject top = document.object();
    verdict.padded = datagram.contains('\0') || datagram.contains('\n') || datagram.contains('\r')
        || QByteArray::fromBase64(datagram).contains('\0');
    verdict.deviceKey =
        QJsonDocument(top.value(QLatin1String("device")).toObject()).toJson(QJsonDocument::Compact);
    verdict.seq = top.value(QLatin1String("ack")).toObject().value(QLatin1String("seq"));
    return verdict;
}
