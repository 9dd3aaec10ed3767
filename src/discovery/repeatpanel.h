// SPDX-License-Identifier: MIT
#ifndef REPEATPANEL_H
#define REPEATPANEL_H

#include <QObject>

class DeviceWatch;
class EventLogPane;
class RepeatBar;
class SearchGroup;
class SearchProgress;
class QWidget;

// Repeat's part of the window: its bar, the search's progress, the log of
// what the watch saw and the watch itself (the core's, as --watch drives
// it), with the status line that tells of them. The window lays the
// widgets out and drives the search when the watch says one is due.
class RepeatPanel : public QObject
{
    Q_OBJECT

public:
    // The widgets are window's children; the progress follows search's cycles.
    RepeatPanel(const SearchGroup &search, QWidget *window);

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

private:
    RepeatBar *m_bar;
    SearchProgress *m_progress;
    EventLogPane *m_log;
    DeviceWatch *m_watch;
};

#endif // REPEATPANEL_H
