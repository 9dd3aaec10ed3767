// SPDX-License-Identifier: MIT
#include "core/discoverylog.h"

#include <cstdio>
#include <cstring>

// Prints the messages of the talvorn.discovery categories to standard error as filtered plain text
// and leaves fatal and foreign ones to the handler that was there before.
Q_LOGGING_CATEGORY(lcReceiver, "talvorn.discovery.receiver")
Q_LOGGING_CATEGORY(lcWindow, "talvorn.discovery.window")
Q_LOGGING_CATEGORY(lcSearch, "talvorn.discovery.search", QtInfoMsg)
Q_LOGGING_CATEGORY(lcIntake, "talvorn.discovery.intake", QtInfoMsg)

namespace DiscoveryLog {

namespace {

QtMessageHandler previousHandler = nullptr;
SafeText safeText = nullptr;

void handle(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    // The comparison leaves out the array's closing null, so any category that begins with this
    // text matches.
    static const char prefix[] = "talvorn.discovery.";
    if (type == QtFatalMsg || !context.category
        || std::strncmp(context.category, prefix, sizeof prefix - 1) != 0) {
        previousHandler(type, context, message);
        return;
    }
    std::fputs(qUtf8Printable(safeText(message) + QLatin1Char('\n')), stderr);
    std::fflush(stderr);
}

} // namespace

void installHandler(SafeText safe)
{
    safeText = safe;
    // Installed once: a second call only changes the filter, since otherwise handle() would become
    // its own previousHandler and call itself endlessly.
    if (!previousHandler)
        previousHandler = qInstallMessageHandler(handle);
}

} // namespace DiscoveryLog
