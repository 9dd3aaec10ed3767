// SPDX-License-Identifier: MIT
#include "interruptwatcher.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// The self-pipe: the handler writes one byte to its write end, nothing else;
// the event loop watches the read end.
int signalFds[2] = { -1, -1 };

extern "C" void onSignal(int)
{
    const int saved = errno;
    const char byte = 1;
    const ssize_t written = ::write(signalFds[1], &byte, 1);
    (void)written;
    errno = saved;
}

} // namespace

InterruptWatcher::~InterruptWatcher()
{
    if (!m_started)
        return;
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
    delete m_notifier;
    ::close(signalFds[0]);
    ::close(signalFds[1]);
    signalFds[0] = signalFds[1] = -1;
}

int InterruptWatcher::wakeFd() { return signalFds[0]; }

bool InterruptWatcher::start(QString *error)
{
    Q_ASSERT(!m_started && signalFds[0] < 0);
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalFds) != 0) {
        *error = tr("cannot catch SIGINT and SIGTERM");
        return false;
    }
    ::fcntl(signalFds[0], F_SETFL, O_NONBLOCK);
    ::fcntl(signalFds[1], F_SETFL, O_NONBLOCK);
    m_started = true;
    m_notifier = new QSocketNotifier(signalFds[0], QSocketNotifier::Read, this);
    // Told once, and the byte left unread: from then on a write to a stalled
    // output gives up instead of waiting (wakeFd()).
    connect(m_notifier, &QSocketNotifier::activated, this, [this] {
        m_notifier->setEnabled(false);
        emit interrupted();
    });
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    if (::sigaction(SIGINT, &action, nullptr) != 0 || ::sigaction(SIGTERM, &action, nullptr) != 0) {
        *error = tr("cannot catch SIGINT and SIGTERM");
        return false;
    }
    return true;
}
