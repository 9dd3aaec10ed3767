// SPDX-License-Identifier: MIT
#ifndef SEARCHPROGRESS_H
#define SEARCHPROGRESS_H

#include "elidedlabel.h"

#include <QElapsedTimer>
#include <QTimer>

// Beside the counts: how far the running search has come ("Searching:
// 5 s left") and, while Repeat waits between searches, when the next one
// starts ("Next search in 7 s"); empty when neither. On a narrow window it
// keeps the seconds ("5 s left"). Its whole text is what a screen reader hears.
class SearchProgress : public ElidedLabel
{
    Q_OBJECT

public:
    explicit SearchProgress(QWidget *parent = nullptr);

    // A search of durationMs has started.
    void searchStarted(int durationMs);
    // The search has ended; next, when not null and active, times the next.
    void searchEnded(const QTimer *next);
    // Repeat has stopped: no search is due after the one that may run.
    void stop();

    // The texts for a search with msLeft to run, and for a next search due
    // in msLeft; whole seconds, rounded up.
    static QString searchingText(qint64 msLeft);
    static QString nextText(qint64 msLeft);

private:
    void update();

    QTimer m_tick;
    QElapsedTimer m_started;
    int m_durationMs = 0;
    const QTimer *m_next = nullptr;
};

#endif // SEARCHPROGRESS_H
