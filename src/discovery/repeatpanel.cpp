// SPDX-License-Identifier: MIT
#include "repeatpanel.h"

#include "core/platform/repeatmemory.h"
#include "core/search/devicewatch.h"
#include "core/search/searchgroup.h"
#include "eventlogpane.h"
#include "repeatbar.h"
#include "searchprogress.h"

#include <QDateTime>

// Joins the Repeat widgets to the search and the watch, and words the log's status line. The
// search's cycle signals drive the progress label, the bar's settings go to RepeatMemory on every
// change, and restart() hands them to the watch. updateStatus() only reads the watch's current
// state, so it has to be called again whenever that state changes.
static_assert(RepeatMemory::maxGoneAfter <= DeviceTracker::maxGoneAfter,
              "the tracker follows as many missed searches as the window offers");

RepeatPanel::RepeatPanel(SearchGroup &search, DeviceTableModel *table, QWidget *window)
    : QObject(window)
    , m_search(search)
    , m_table(table)
    , m_bar(new RepeatBar(window))
    , m_progress(new SearchProgress(window))
    , m_log(new EventLogPane(window))
    , m_watch(new DeviceWatch(this))
{
    // Filled in before settingsChanged is connected below, so restoring the settings cannot store
    // them again.
    m_bar->setSettings(RepeatMemory::recalled());
    connect(&search, &SearchGroup::cycleStarted, m_progress, &SearchProgress::searchStarted);
    // The label gets the address of the watch's own timer, to count down to the next search; null
    // when not repeating leaves it empty.
    connect(&search, &SearchGroup::cycleEnded, m_progress,
            [this] { m_progress->searchEnded(isRepeating() ? &m_watch->nextSearch() : nullptr); });
    connect(m_bar, &RepeatBar::toggled, m_progress, [this](bool on) {
        if (!on)
            m_progress->stop();
    });
    connect(m_bar, &RepeatBar::settingsChanged, this,
            [this] { RepeatMemory::remember(m_bar->settings()); });
    // Shown once a watch has started.
    m_log->hide();
}

bool RepeatPanel::isRepeating() const { return m_watch->isWatching(); }

void RepeatPanel::restart()
{
    // The bar holds seconds, the watch takes milliseconds: 5 becomes 5000.
    m_watch->start(m_bar->settings().seconds * 1000, m_bar->settings().goneAfter);
    updateStatus();
}

void RepeatPanel::updateStatus()
{
    const auto time = [](qint64 ms) {
        return QDateTime::fromMSecsSinceEpoch(ms).toString(QStringLiteral("HH:mm:ss"));
    };
    const int count = m_watch->searches();
    const QString searches = tr("%n searches", nullptr, count);
    // Without a start time there is no stop to tell of, and the line stays as it was.
    if (!isRepeating()) {
        if (m_watch->sinceMs() > 0)
            m_log->setStatus(tr("Repeat stopped at %1 after %2.")
                                 .arg(time(QDateTime::currentMSecsSinceEpoch()), searches));
        return;
    }
    const int seconds = m_watch->periodMs() / 1000;
    // Before the first search has ended there are no counts to give.
    if (count == 0) {
        m_log->setStatus(tr("Repeating every %1 s since %2: the first search lists what is there.")
                             .arg(seconds)
                             .arg(time(m_watch->sinceMs())));
        return;
    }
    // The two-argument arg() fills %2 and %3 in one pass, so neither text is searched for markers.
    m_log->setStatus(tr("Repeating every %1 s since %2: %3, %4 answering, %5 gone")
                         .arg(seconds)
                         .arg(time(m_watch->sinceMs()), searches)
                         .arg(m_watch->tracker().size())
                         .arg(m_watch->tracker().goneRemembered()));
}
