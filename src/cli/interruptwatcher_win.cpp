// SPDX-License-Identifier: MIT
#include "interruptwatcher.h"

#include <windows.h>

#include <atomic>

namespace {

// The watcher that Ctrl+C, Ctrl+Break or closing the console reaches.
std::atomic<InterruptWatcher *> interruptTarget { nullptr };

// Windows calls this on a thread of its own: the signal is queued to the
// watcher's thread.
BOOL WINAPI onConsoleEvent(DWORD event)
{
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT)
        return FALSE;
    InterruptWatcher *target = interruptTarget.load();
    if (!target)
        return FALSE;
    emit target->interruptSeen();
    return TRUE;
}

} // namespace

InterruptWatcher::~InterruptWatcher()
{
    if (!m_started)
        return;
    // Unregistered first, so no console event can reach a watcher on its way out.
    SetConsoleCtrlHandler(onConsoleEvent, FALSE);
    interruptTarget = nullptr;
}

int InterruptWatcher::wakeFd() { return -1; }

bool InterruptWatcher::start(QString *error)
{
    Q_ASSERT(!m_started && !interruptTarget.load());
    interruptTarget = this;
    m_started = SetConsoleCtrlHandler(onConsoleEvent, TRUE) != 0;
    if (!m_started) {
        interruptTarget = nullptr;
        *error = tr("cannot catch Ctrl+C");
    }
    return m_started;
}
