// SPDX-License-Identifier: MIT
#ifndef DEVICEWATCH_H
#define DEVICEWATCH_H

#include "core/list/devicechange.h"
#include "core/list/devicelist.h"
#include "core/list/devicetracker.h"

#include <QList>
#include <QObject>
#include <QTimer>

#include <memory>

// A watch: a search again and again, a period from each one's start, and
// what came, changed and went between them (DeviceTracker), counted. It
// starts no search itself: it says when one is due (searchDue()), and the
// one who searches (the window's Repeat, the command line's --watch) tells
// it when a search starts and which devices answered when it ends.
class DeviceWatch : public QObject
{
    Q_OBJECT

public:
    explicit DeviceWatch(QObject *parent = nullptr);
    ~DeviceWatch() override;

    // Follows devices from the next search on, forgetting any before; a
    // device is gone once it missed goneAfter searches in a row, at most
    // limit are followed. A period of 0 makes no search due (one search,
    // its devices followed all the same).
    void start(int periodMs, int goneAfter, int limit = DeviceList::defaultLimit);
    // As start() again, with the same period and memory. A search already
    // due later stays due: a list cleared while repeating keeps its rhythm.
    void restart();
    // Nothing is due any more; the searches and events stay told.
    void stop();
    bool isWatching() const { return m_watching; }

    // A search of the watch starts now: the next is due a period from now.
    void searchStarted();
    // The search ended and these devices answered it: its events, counted.
    QList<DeviceTracker::Event> searchEnded(const QList<FoundDevice> &answered);
    // A search came due while one still ran: it is due once that one ends.
    void holdDue() { m_held = true; }
    // Whether a search was held; it is not any more.
    bool takeHeld();

    int periodMs() const { return m_periodMs; }
    // Runs while a next search is to come; its remaining time says when.
    const QTimer &nextSearch() const { return m_period; }
    // Searches ended since the watch started or started over.
    int searches() const { return m_searches; }
    // When the watch started or started over, in ms since the epoch.
    qint64 sinceMs() const { return m_sinceMs; }
    const DeviceTracker &tracker() const { return *m_tracker; }
    // The events told since the watch started or started over, by kind.
    const DeviceChange::Counts &counts() const { return m_counts; }

signals:
    void searchDue();

private:
    QTimer m_period;
    std::unique_ptr<DeviceTracker> m_tracker;
    int m_periodMs = 0;
    int m_goneAfter = 1;
    int m_limit = DeviceList::defaultLimit;
    bool m_watching = false;
    bool m_held = false;
    int m_searches = 0;
    qint64 m_sinceMs = 0;
    DeviceChange::Counts m_counts;
};

#endif // DEVICEWATCH_H
