// SPDX-License-Identifier: MIT
#include "interruptwatcher.h"

// What the systems share; each one's way of catching an interrupt is in
// interruptwatcher_unix.cpp and interruptwatcher_win.cpp.
InterruptWatcher::InterruptWatcher(QObject *parent)
    : QObject(parent)
{
    connect(this, &InterruptWatcher::interruptSeen, this, &InterruptWatcher::interrupted,
            Qt::QueuedConnection);
}
