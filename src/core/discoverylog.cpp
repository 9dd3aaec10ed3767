// SPDX-License-Identifier: MIT
#include "discoverylog.h"

Q_LOGGING_CATEGORY(lcReceiver, "talvorn.discovery.receiver")
Q_LOGGING_CATEGORY(lcWindow, "talvorn.discovery.window")
