// SPDX-License-Identifier: MIT
#ifndef DISCOVERYLOG_H
#define DISCOVERYLOG_H

#include <QLoggingCategory>

// The programs' diagnostics, one category for each part that writes them;
// QT_LOGGING_RULES turns any of them off ("talvorn.discovery.window=false").
Q_DECLARE_LOGGING_CATEGORY(lcReceiver)
Q_DECLARE_LOGGING_CATEGORY(lcWindow)

#endif // DISCOVERYLOG_H
