// SPDX-License-Identifier: MIT
#include "widget.h"
#include "ui_widget.h"

#include "devicefilterproxy.h"
#include "devicetablemodel.h"
#include "filedialogs.h"
#include "listcomparison.h"
#include "noticebox.h"
#include "surveybar.h"

#include <QAction>

// Ties the window to comparing its device list with a saved one. A file chosen in compareSlot(),
// or devices handed to compareWithDevices(), start the comparison against what the search has
// listed so far; rowListed(), listCleared() and cycleEnded() then pass on how the list goes.
// setUpSurvey() makes surveyBar and comparison, which the other methods use unchecked, so it has
// to run first.
void Widget::setUpSurvey()
{
    surveyBar = new SurveyBar(this);
    // Under the table; hidden until used, it takes no room there.
    ui->gridLayout->addWidget(surveyBar, 2, 0, 1, 6);
    setUpProblems();
    setUpSite();
    connect(surveyBar, &SurveyBar::filterChanged, this, &Widget::filterChangedSlot);
    connect(surveyBar, &SurveyBar::stopComparingClicked, this, &Widget::stopComparing);

    // tableModel is handed over here, so it has to be made before this runs; the connections below
    // need the comparison's own actions.
    comparison = new ListComparison(tableModel, this);
    connect(comparison, &ListComparison::textChanged, surveyBar, &SurveyBar::setComparisonText);
    connect(comparison->compareAction(), &QAction::triggered, this, &Widget::compareSlot);
    auto *findAction = new QAction(tr("Find"), this);
    findAction->setShortcut(QKeySequence::Find);
    connect(findAction, &QAction::triggered, this, &Widget::findSlot);
    // A shortcut works only once its action belongs to a widget, and the window is where these are
    // added.
    addActions({ comparison->compareAction(), comparison->stopAction(), findAction });
}

void Widget::compareSlot()
{
    const QString path = FileDialogs::openFileName(
        this, tr("Compare with saved list"),
        tr("Device lists (*.txt *.csv *.jsonl *.json);;All files (*)"));
    // An empty path starts nothing and leaves a running comparison as it was.
    if (!path.isEmpty())
        compareWith(path);
}

bool Widget::compareWith(const QString &path)
{
    QString error;
    // While a search runs, what is missing is told when it ends.
    if (!comparison->start(path, search->listed(), ui->searchBtn->isEnabled(), &error)) {
        notices->showError(tr("Cannot compare with this file: %1").arg(error));
        return false;
    }
    return true;
}

void Widget::compareWithDevices(const QList<FoundDevice> &saved, const QString &name)
{
    // These devices are already read, so unlike compareWith() there is no file error to show.
    comparison->startWith(saved, name, search->listed(), ui->searchBtn->isEnabled());
}

void Widget::stopComparing() { comparison->stop(); }

bool Widget::isComparing() const { return comparison->isComparing(); }

FoundDevice Widget::foundAt(int row) const { return search->foundAt(row); }

void Widget::rowListed(int row)
{
    comparison->listed(row, foundAt(row));
    // The count is refreshed per row only while a filter text or the attention-only view is on.
    if (!shownRows->filterText().isEmpty() || shownRows->isAttentionOnly())
        updateShownCount();
}

void Widget::listCleared()
{
    comparison->cleared();
    problemsCleared();
    updateShownCount();
}

void Widget::cycleEnded()
{
    explainEmptySearch();
    comparison->searchEnded();
}

void Widget::repaintRows() { tableModel->announceAllChanged(); }
