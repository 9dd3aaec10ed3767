// SPDX-License-Identifier: MIT
#include "widget.h"
#include "ui_widget.h"

#include "core/platform/repeatmemory.h"
#include "core/search/devicewatch.h"
#include "eventlogpane.h"
#include "repeatbar.h"
#include "repeatpanel.h"
#include "searchprogress.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QTimer>

void Widget::setUpRepeat()
{
    repeat = new RepeatPanel(*search, tableModel, this);
    // Just before the counts, in their cell: the form's spacer keeps
    // sharing out the row's room as it always has.
    ui->gridLayout->removeWidget(ui->countLabel);
    auto *counts = new QHBoxLayout;
    counts->setSpacing(12);
    counts->addWidget(repeat->bar());
    counts->addWidget(repeat->progress());
    counts->addWidget(ui->countLabel);
    ui->gridLayout->addLayout(counts, 0, 2);
    // The table takes what room the rows under it leave.
    ui->gridLayout->setRowStretch(1, 1);
    connect(repeat->bar(), &RepeatBar::toggled, this, &Widget::repeatToggledSlot);
    // Under the table and the survey bar.
    ui->gridLayout->addWidget(repeat->logPane(), 3, 0, 1, 6);
    connect(&repeat->watch(), &DeviceWatch::searchDue, this, &Widget::repeatTimerSlot);
    // A changed device took its old row's place: its warnings and the counts
    // are judged anew.
    connect(repeat, &RepeatPanel::rowsMoved, this, [this] {
        problemsReordered();
        updateCountLabel();
    });
}

const WatchLog &Widget::watchLog() const { return repeat->logPane()->log(); }

bool Widget::isRepeating() const { return repeat->isRepeating(); }

int Widget::watchSearches() const { return repeat->watch().searches(); }

void Widget::repeatToggledSlot(bool on)
{
    if (!on) {
        // A running search ends as any search does; nothing is searched after it.
        repeat->watch().stop();
        search->setKeepsList(false);
        if (!search->isRunning())
            ui->networkInterfaceComboBox->setEnabled(true);
        updateWatchStatus();
        return;
    }
    RepeatMemory::remember(repeat->bar()->settings());
    // The watch's first search starts afresh, on newly opened sockets, as
    // Search does; one that runs already is that search.
    if (!search->isRunning())
        on_searchBtn_clicked();
    if (!search->isRunning()) {
        // No interface: Search has said so.
        repeat->bar()->turnOff();
        return;
    }
    search->setKeepsList(true);
    ui->networkInterfaceComboBox->setEnabled(false);
    resetWatch();
    repeat->logPane()->show();
    repeat->watch().searchStarted();
}

void Widget::resetWatch() { repeat->restart(); }

void Widget::repeatTimerSlot()
{
    if (!isRepeating())
        return;
    // A search held up by a box the operator has not closed yet.
    if (search->isRunning()) {
        repeat->watch().holdDue();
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
    search->startCycle();
    // Every period from a search's start; Search pressed meanwhile restarts it.
    repeat->watch().searchStarted();
    updateWatchStatus();
}

void Widget::watchCycleEnded()
{
    if (!isRepeating())
        return;
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // The watch's first search started with an empty list, as Search does:
    // what it lists is what answered it.
    const bool first = repeat->watch().searches() == 0;
    // A comparison marks new and changed rows itself.
    repeat->showEvents(repeat->watch().searchEnded(first ? search->listed() : search->answered()),
                       now, first, !isComparing());
    updateWatchStatus();
    // After the rest of this search's end has been told (its notices read
    // the search's tally, which the next search starts again).
    if (repeat->watch().takeHeld())
        QTimer::singleShot(0, this, &Widget::startWatchCycle);
}

void Widget::updateWatchStatus() { repeat->updateStatus(); }
