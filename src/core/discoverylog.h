// SPDX-License-Identifier: MIT
#ifndef DISCOVERYLOG_H
#define DISCOVERYLOG_H

#include <QLoggingCategory>
#include <QString>

// The programs' diagnostics, one category for each part that writes them;
// QT_LOGGING_RULES turns any of them off ("talvorn.discovery.window=false").
Q_DECLARE_LOGGING_CATEGORY(lcReceiver)
Q_DECLARE_LOGGING_CATEGORY(lcWindow)
// The debug trail, off unless QT_LOGGING_RULES switches it on
// ("talvorn.discovery.*.debug=true"): a search's sockets, requests and cycle,
// and what became of each datagram the intake refused or dropped.
Q_DECLARE_LOGGING_CATEGORY(lcSearch)
Q_DECLARE_LOGGING_CATEGORY(lcIntake)

namespace DiscoveryLog {

// What makes a message safe for a terminal: the programs pass
// OutsideText::shown, from a room above this one.
using SafeText = QString (*)(const QString &message);

// Writes the messages of our categories to standard error as the bare text
// ("Setting SO_REUSEADDR error: Address in use"), the form they have always
// had, each through safe; every other message goes to the handler installed
// before.
void installHandler(SafeText safe);

} // namespace DiscoveryLog

#endif // DISCOVERYLOG_H
