// SPDX-License-Identifier: MIT
#ifndef INTERRUPTWATCHER_H
#define INTERRUPTWATCHER_H

#include <QObject>
#include <QString>

class QSocketNotifier;

// Turns the ways a user ends a terminal program (Ctrl+C and SIGTERM on Unix;
// Ctrl+C, Ctrl+Break and closing the console on Windows) into interrupted(),
// emitted on the thread this object lives on. One watcher at a time; the
// system's default handling comes back when it is destroyed.
class InterruptWatcher : public QObject
{
    Q_OBJECT

public:
    explicit InterruptWatcher(QObject *parent = nullptr);
    ~InterruptWatcher() override;

    // False, with what could not be caught in *error, when the system
    // refused to hand the interrupts over.
    bool start(QString *error);
    // A descriptor that can be read from the first interrupt on, for a wait
    // that must not outlast it; -1 where there is none.
    static int wakeFd();

signals:
    void interrupted();
    // From whatever thread the system reports on; queued into interrupted().
    void interruptSeen();

private:
    QSocketNotifier *m_notifier = nullptr;
    bool m_started = false;
};

#endif // INTERRUPTWATCHER_H
