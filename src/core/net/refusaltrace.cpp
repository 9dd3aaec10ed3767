// SPDX-License-Identifier: MIT
#include "core/net/refusaltrace.h"

#include "core/discoverylog.h"
#include "core/output/outsidetext.h"

namespace RefusalTrace {

void trace(const ReplyRefusal::Verdict &refusal, int bytes, const QString &sender)
{
    // The sender is the socket's, the host id the network's: shown, never obeyed.
    qCDebug(lcIntake, "refused %d bytes from %s: %s%s", bytes,
            qUtf8Printable(OutsideText::escaped(sender)),
            qUtf8Printable(ReplyRefusal::key(refusal.reason)),
            refusal.hostId.isEmpty()
                ? ""
                : qUtf8Printable(
                    QStringLiteral(" (host id %1)").arg(OutsideText::escaped(refusal.hostId))));
}

} // namespace RefusalTrace
