// SPDX-License-Identifier: MIT
#ifndef REPEATPANEL_H
#define REPEATPANEL_H

#include "core/list/devicetracker.h"

#include <QList>
#include <QObject>

class DeviceTableModel;
class DeviceWatch;
class EventLogPane;
class RepeatBar;
class SearchGroup;
class SearchProgress;
class QWidget;

// Repeat's part of the window: its bar, the search's progress, the log of
// what the watch saw and the watch itself (the core's, as --watch drives
// it), with the status line that tells of them, and the marks its events
// leave in the device table. The window lays the widgets out and drives
// the search when the watch says one is due.
class RepeatPanel : public QObject
{
    Q_OBJECT

public:
    // The widgets are window's children; the progress follows search's
    // cycles; a changed device's rows are moved in search and table.
    RepeatPanel(SearchGroup &search, DeviceTableModel *table, QWidget *window);

    RepeatBar *bar() const { return m_bar; }
    SearchProgress *progress() const { return m_progress; }
    EventLogPane *logPane() const { return m_log; }
    DeviceWatch &watch() { return *m_watch; }
    const DeviceWatch &watch() const { return *m_watch; }

    bool isRepeating() const;
    // The watch starts over with the bar's settings; its log stays.
    void restart();
    // The log's status line: since when, how often, what the watch follows.
    void updateStatus();
    // The events of a search that ended at atMs, logged unless it was the
    // watch's first, and marked in the table (src/devices/watchview.cpp):
    // a changed device's new record takes its old row's place, gone rows
    // grey, and where marksNews new rows and changed cells are marked (a
    // comparison marks them itself).
    void showEvents(const QList<DeviceTracker::Event> &events, qint64 atMs, bool firstSearch,
                    bool marksNews);

signals:
    // Rows moved, before any row is marked: the table's warnings and counts
    // are to follow them.
    void rowsMoved();

private:
    SearchGroup &m_search;
    DeviceTableModel *m_table;
    RepeatBar *m_bar;
    SearchProgress *m_progress;
    EventLogPane *m_log;
    DeviceWatch *m_watch;
};

#endif // REPEATPANEL_H
