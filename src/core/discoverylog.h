// SPDX-License-Identifier: MIT
#ifndef DISCOVERYLOG_H
#define DISCOVERYLOG_H

#include <QLoggingCategory>

// The programs' diagnostics, one category for each part that writes them;
// QT_LOGGING_RULES turns any of them off ("talvorn.discovery.window=false").
Q_DECLARE_LOGGING_CATEGORY(lcReceiver)
Q_DECLARE_LOGGING_CATEGORY(lcWindow)

namespace DiscoveryLog {

// Writes the messages of our categories to standard error as the bare text
// ("Setting SO_REUSEADDR error: Address in use"), the form they have always
// had; every other message goes to the handler installed before.
void installHandler();

} // namespace DiscoveryLog

#endif // DISCOVERYLOG_H
