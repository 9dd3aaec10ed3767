// SPDX-License-Identifier: MIT
#include "widget.h"
#include "ui_widget.h"

#include "core/platform/repeatmemory.h"
#include "core/search/devicewatch.h"
#include "eventlogpane.h"
#include "repeatbar.h"
#include "searchprogress.h"

#include <QDateTime>
#include <QHBoxLayout>

static_assert(RepeatMemory::maxGoneAfter <= DeviceTracker::maxGoneAfter,
              "the tracker follows as many missed searches as the window offers");

void Widget::setUpRepeat()
{
    repeatBar = new RepeatBar(this);
    repeatBar->setSettings(RepeatMemory::recalled());
    // Just before the counts, in their cell: the form's spacer keeps
    // sharing out the row's room as it always has.
    ui->gridLayout->removeWidget(ui->countLabel);
    auto *counts = new QHBoxLayout;
    counts->setSpacing(12);
    counts->addWidget(repeatBar);
    auto *progress = new SearchProgress(this);
    counts->addWidget(progress);
    counts->addWidget(ui->countLabel);
    connect(search, &SearchGroup::cycleStarted, progress, &SearchProgress::searchStarted);
    connect(search, &SearchGroup::cycleEnded, progress, [this, progress] {
        progress->searchEnded(isRepeating() ? &watch->nextSearch() : nullptr);
    });
    connect(repeatBar, &RepeatBar::toggled, progress, [progress](bool on) {
        if (!on)
            progress->stop();
    });
    ui->gridLayout->addLayout(counts, 0, 2);
    // The table takes what room the rows under it leave.
    ui->gridLayout->setRowStretch(1, 1);
    connect(repeatBar, &RepeatBar::toggled, this, &Widget::repeatToggledSlot);
    connect(repeatBar, &RepeatBar::settingsChanged, this,
            [this] { RepeatMemory::remember(repeatBar->settings()); });

    // Under the table and the survey bar; shown once a watch has started.
    eventLogPane = new EventLogPane(this);
    ui->gridLayout->addWidget(eventLogPane, 3, 0, 1, 6);
    eventLogPane->hide();

    watch = new DeviceWatch(this);
    connect(watch, &DeviceWatch::searchDue, this, &Widget::repeatTimerSlot);
}

const WatchLog &Widget::watchLog() const { return eventLogPane->log(); }

bool Widget::isRepeating() const { return watch->isWatching(); }

int Widget::watchSearches() const { return watch->searches(); }

void Widget::repeatToggledSlot(bool on)
{
    if (!on) {
        // A running search ends as any search does; nothing is searched after it.
        watch->stop();
        search->setKeepsList(false);
        if (!search->isRunning())
            ui->networkInterfaceComboBox->setEnabled(true);
        updateWatchStatus();
        return;
    }
    RepeatMemory::remember(repeatBar->settings());
    // The watch's first search starts afresh, on newly opened sockets, as
    // Search does; one that runs already is that search.
    if (!search->isRunning())
        on_searchBtn_clicked();
    if (!search->isRunning()) {
        // No interface: Search has said so.
        repeatBar->turnOff();
        return;
    }
    search->setKeepsList(true);
    ui->networkInterfaceComboBox->setEnabled(false);
    resetWatch();
    eventLogPane->show();
    watch->searchStarted();
}

void Widget::resetWatch()
{
    watch->start(repeatBar->settings().seconds * 1000, repeatBar->settings().goneAfter);
    updateWatchStatus();
}

void Widget::repeatTimerSlot()
{
    if (!isRepeating())
        return;
    // A search held up by a box the operator has not closed yet.
    if (search->isRunning()) {
        watch->holdDue();
        return;
    }
    startWatchCycle();
}

void Widget::startWatchCycle()
{
    if (!isRepeating() || search->isRunning())
        return;
    ui->searchBtn->setEnabled(false);
    // On the sockets the watch's first search opened: the receiver goes on
    // taking replies between searches, and the list stays.
    search->startCycle(cycleMs);
    // Every period from a search's start; Search pressed meanwhile restarts it.
    watch->searchStarted();
    updateWatchStatus();
}

void Widget::watchCycleEnded()
{
    if (!isRepeating())
        return;
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // The watch's first search started with an empty list, as Search does:
    // what it lists is what answered it.
    const bool first = watch->searches() == 0;
    showWatchEvents(watch->searchEnded(first ? search->listed() : search->answered()), now, first);
    updateWatchStatus();
    // After the rest of this search's end has been told (its notices read
    // the search's tally, which the next search starts again).
    if (watch->takeHeld())
        QTimer::singleShot(0, this, &Widget::startWatchCycle);
}

void Widget::updateWatchStatus()
{
    const auto time = [](qint64 ms) {
        return QDateTime::fromMSecsSinceEpoch(ms).toString(QStringLiteral("HH:mm:ss"));
    };
    const int count = watch->searches();
    const QString searches = count == 1 ? tr("1 search") : tr("%1 searches").arg(count);
    if (!isRepeating()) {
        if (watch->sinceMs() > 0)
            eventLogPane->setStatus(tr("Repeat stopped at %1 after %2.")
                                        .arg(time(QDateTime::currentMSecsSinceEpoch()), searches));
        return;
    }
    const int seconds = watch->periodMs() / 1000;
    if (count == 0) {
        eventLogPane->setStatus(
            tr("Repeating every %1 s since %2: the first search lists what is there.")
                .arg(seconds)
                .arg(time(watch->sinceMs())));
        return;
    }
    eventLogPane->setStatus(tr("Repeating every %1 s since %2: %3, %4 answering, %5 gone")
                                .arg(seconds)
                                .arg(time(watch->sinceMs()), searches)
                                .arg(watch->tracker().size())
                                .arg(watch->tracker().goneRemembered()));
}
