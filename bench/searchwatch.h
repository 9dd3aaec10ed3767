// SPDX-License-Identifier: MIT
#ifndef SEARCHWATCH_H
#define SEARCHWATCH_H

#include <QElapsedTimer>
#include <QEvent>
#include <QObject>
#include <QStringList>
#include <QTimer>

#include <atomic>

class QPushButton;
class Widget;

// Presses Search on a shown window and watches the search from the GUI
// thread until the list is complete and quiet, or a time limit passes.
// All times are nanoseconds since the press.
class SearchWatch : public QObject
{
    Q_OBJECT

public:
    struct Figures
    {
        qint64 clickNs = 0; // how long the press itself took
        qint64 firstListedNs = -1;
        qint64 lastListedNs = -1;
        qint64 countReachedNs = -1; // the expected count was listed
        qint64 firstHandedNs = -1; // sendRecvData, on whichever thread emits it
        qint64 lastHandedNs = -1;
        qint64 cycleOverNs = -1; // Search enabled again
        qint64 endNs = 0;
        int handed = 0; // datagrams handed to the window
        int deliveries = 0; // queued calls that carried them to the GUI thread
        qint64 maxStallNs = 0; // lateness of the 5 ms tick
        qint64 maxStallAtNs = 0;
        int maxStallHanded = 0; // datagrams handed over within it
        qint64 maxStallPaintNs = 0; // and the painting done within it
        int ticks = 0;
        int stallsOverFrame = 0; // > 16 ms
        int stallsOver100 = 0;
        qint64 deliveryNs = 0; // GUI time in those queued calls, intake included
        qint64 deliveryMaxNs = 0;
        qint64 paintNs = 0; // GUI time in layout, polish and paint events
        qint64 otherNs = 0; // all other GUI events
        bool timedOut = false;
        bool memoryLimitHit = false; // ended early: the window grew past the limit
        QString modalText; // a message box that popped up and was closed
        qint64 noticeShownNs = -1; // the window's first notice
        QStringList notices; // every notice the window showed, in order
        // The first and the last tick that found more replies refused.
        qint64 refusingStartNs = -1;
        qint64 refusingEndNs = -1;
    };

    SearchWatch(Widget *window, int expected, int timeoutMs, int quietMs);

    // Instead of waiting for the search to go quiet, end the run ms after
    // the press (a flood can keep it from ever going quiet).
    void setDuration(int ms) { durationNs = ms * msNs; }
    // End the run early once the window's resident memory passes mib MiB,
    // before a receiver without bounds takes the machine's memory.
    void setMemoryLimit(int mib) { memoryLimitMiB = mib; }

    // Starts the tick and presses Search; finished() follows later.
    void start();
    // Called for every outermost event the GUI thread delivers.
    void accountEvent(QObject *receiver, QEvent::Type type, qint64 ns);
    const Figures &figures() const { return result; }
    // Datagrams handed to the window so far; safe from any thread.
    const std::atomic<int> &handedCounter() const { return handedCount; }

    static constexpr int tickMs = 5;
    static constexpr qint64 msNs = 1000000;
    // The resident memory of this process now, from /proc/self/statm.
    static double residentMiB();

signals:
    void finished();

private:
    void tick();
    void rowsListed();
    qint64 now() const { return clock.nsecsElapsed(); }

    Widget *window;
    QPushButton *searchButton;
    const int expected;
    const qint64 timeoutNs;
    const qint64 quietNs;
    qint64 durationNs = 0;
    int memoryLimitMiB = 0;
    QElapsedTimer clock;
    QTimer ticker;
    qint64 lastTickNs = 0;
    int handedAtTick = 0;
    qint64 paintAtTickNs = 0;
    qint64 lastDeliveryNs = 0;
    quint64 refusedAtTick = 0;
    bool running = false;
    Figures result;
    // Written by whichever thread emits sendRecvData.
    std::atomic<int> handedCount { 0 };
    std::atomic<qint64> firstHanded { -1 };
    std::atomic<qint64> lastHanded { -1 };
};

#endif // SEARCHWATCH_H
