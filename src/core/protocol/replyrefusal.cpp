// SPDX-License-Identifier: MIT
#include "core/protocol/replyrefusal.h"

#include "core/protocol/discoveryprotocol.h"

#include <QCoreApplication>
#include <QJsonObject>

namespace ReplyRefusal {

namespace {

// Longer host ids are cut: they are shown, never compared.
constexpr int maxHostIdLength = 32;

} // namespace

// Scans for the first quoted key instead of parsing, so broken JSON still gets a verdict. Once the
// key is found the answer is OtherHost, with an empty host id where no string follows: "hostid" :
// "pc-7" yields pc-7, "hostid":7 yields nothing.
Verdict ofForeignText(const QByteArray &text)
{
    static const QByteArray key("\"hostid\"");
    int at = text.indexOf(key);
    if (at < 0)
        return { NotReply, QString() };
    at += key.size();
    const auto skipBlanks = [&] {
        while (at < text.size()
               && (text.at(at) == ' ' || text.at(at) == '\t' || text.at(at) == '\r'
                   || text.at(at) == '\n'))
            ++at;
    };
    skipBlanks();
    if (at >= text.size() || text.at(at) != ':')
        return { OtherHost, QString() };
    ++at;
    skipBlanks();
    if (at >= text.size() || text.at(at) != '"')
        return { OtherHost, QString() };
    const int begin = ++at;
    // Stops at the closing quote, an escape, a byte outside printable ASCII or the length limit;
    // what was read until then is kept, even without a closing quote.
    while (at < text.size() && at - begin < maxHostIdLength && text.at(at) != '"'
           && text.at(at) != '\\' && uchar(text.at(at)) >= 0x20 && uchar(text.at(at)) < 0x7f)
        ++at;
    return { OtherHost, QString::fromLatin1(text.mid(begin, at - begin)) };
}

// *verdict is written only when false is returned.
bool screen(const QByteArray &text, const QByteArray &hostId, Verdict *verdict)
{
    if (DiscoveryProtocol::mayAnswer(text, hostId))
        return true;
    *verdict = ofForeignText(text);
    return false;
}

void Tally::count(const Verdict &verdict, quint32 sender)
{
    ++m_total;
    ++m_refused[verdict.reason];
    // Looked up before the bound is tested, so a sender already held never sets m_moreSenders.
    if (!m_senders.contains(sender)) {
        if (m_senders.size() < maxSenders)
            m_senders.insert(sender);
        else
            m_moreSenders = true;
    }
    if (verdict.reason != OtherHost || verdict.hostId.isEmpty())
        return;
    // An id already held still counts when the table is full. Beyond the bound datagrams are
    // counted, not distinct ids: a 17th id seen three times adds 3.
    const auto it = m_hostIds.find(verdict.hostId);
    if (it != m_hostIds.end())
        ++*it;
    else if (m_hostIds.size() < maxHostIds)
        m_hostIds.insert(verdict.hostId, 1);
    else
        ++m_hostIdsBeyond;
}

// The order of the checks matters: each reason implies that the earlier checks passed, and
// Unreadable is what remains. A missing, empty or non-object "ack" gives NotReply.
Verdict ofDocument(const QJsonDocument &document, const QString &hostId)
{
    const QJsonObject ack = document.object().value(QLatin1String("ack")).toObject();
    if (ack.isEmpty())
        return { NotReply, QString() };
    const QString replyHostId = ack.value(QLatin1String("hostid")).toString();
    // Compared in full; only the copy in the verdict is cut, so ids that differ after the limit
    // stay distinct.
    if (replyHostId != hostId)
        return { OtherHost, replyHostId.left(maxHostIdLength) };
    if (ack.value(QLatin1String("cmd")).toString() != DiscoveryProtocol::command())
        return { OtherCommand, QString() };
    if (ack.value(QLatin1String("status")).toString() != QLatin1String("success"))
        return { FailedStatus, QString() };
    return { Unreadable, QString() };
}

QString description(Reason reason)
{
    switch (reason) {
    case OtherHost:
        return QCoreApplication::translate("ReplyRefusal", "another computer's search");
    case NotReply:
        return QCoreApplication::translate("ReplyRefusal", "not a reply");
    case Unreadable:
        return QCoreApplication::translate("ReplyRefusal", "unreadable");
    case FailedStatus:
        return QCoreApplication::translate("ReplyRefusal", "a failed status");
    case OtherCommand:
    case ReasonCount:
        break;
    }
    return QCoreApplication::translate("ReplyRefusal", "another command");
}

QString key(Reason reason)
{
    // Indexed by reason, so the order must follow the enum; ReasonCount itself is past the end.
    static const char *const keys[ReasonCount] = { "other_host", "not_reply", "unreadable",
                                                   "failed_status", "other_command" };
    return QLatin1String(keys[reason]);
}

} // namespace ReplyRefusal
