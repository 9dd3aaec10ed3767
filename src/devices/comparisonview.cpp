// SPDX-License-Identifier: MIT
#include "widget.h"
#include "ui_widget.h"

#include "devicefilterproxy.h"
#include "devicetablemodel.h"
#include "core/survey/devicefilter.h"
#include "core/output/outsidetext.h"
#include "core/survey/savedlist.h"
#include "surveybar.h"

#include <QAction>
#include <QFileDialog>
#include <QFileInfo>

void Widget::setUpSurvey()
{
    surveyBar = new SurveyBar(this);
    // Under the table; hidden until used, it takes no room there.
    ui->gridLayout->addWidget(surveyBar, 2, 0, 1, 6);
    setUpProblems();
    connect(surveyBar, &SurveyBar::filterChanged, this, &Widget::filterChangedSlot);
    connect(surveyBar, &SurveyBar::stopComparingClicked, this, &Widget::stopComparing);

    compareAction = new QAction(tr("Compare with saved list..."), this);
    compareAction->setShortcut(QKeySequence::Open);
    connect(compareAction, &QAction::triggered, this, &Widget::compareSlot);
    stopComparingAction = new QAction(tr("Stop comparing"), this);
    stopComparingAction->setEnabled(false);
    connect(stopComparingAction, &QAction::triggered, this, &Widget::stopComparing);
    auto *findAction = new QAction(tr("Find"), this);
    findAction->setShortcut(QKeySequence::Find);
    connect(findAction, &QAction::triggered, this, &Widget::findSlot);
    addActions({ compareAction, stopComparingAction, findAction });

    comparisonTimer.setSingleShot(true);
    comparisonTimer.setInterval(100);
    connect(&comparisonTimer, &QTimer::timeout, this, &Widget::updateComparisonSlot);
}

void Widget::compareSlot()
{
    const QString path = QFileDialog::getOpenFileName(
        this, tr("Compare with saved list"), QString(),
        tr("Device lists (*.txt *.csv *.jsonl *.json);;All files (*)"));
    if (!path.isEmpty())
        compareWith(path);
}

bool Widget::compareWith(const QString &path)
{
    SavedList::List saved;
    QString error;
    if (!SavedList::read(path, &saved, &error)) {
        showError(tr("Cannot compare with this file: %1").arg(error));
        return false;
    }
    removeMissingRows();
    comparedList = QFileInfo(path).fileName();
    comparison = DeviceComparison(saved.devices, false);
    for (int row = 0; row < deviceList.size(); ++row)
        markRow(row, comparison.add(foundAt(row)));
    // While a search runs, what is missing is told when it ends.
    comparisonSettled = ui->searchBtn->isEnabled();
    if (comparisonSettled)
        showMissingRows();
    stopComparingAction->setEnabled(true);
    updateComparisonSlot();
    repaintRows();
    return true;
}

void Widget::stopComparing()
{
    removeMissingRows();
    comparedList.clear();
    comparison = DeviceComparison();
    for (int row = 0; row < deviceList.size(); ++row)
        markRow(row, DeviceComparison::Entry { DeviceChange::Same, {}, {} });
    stopComparingAction->setEnabled(false);
    surveyBar->setComparisonText(QString());
    repaintRows();
}

FoundDevice Widget::foundAt(int row) const { return search->foundAt(row); }

void Widget::markRow(int row, const DeviceComparison::Entry &entry)
{
    tableModel->setComparison(row, entry);
}

void Widget::showMissingRows() { tableModel->setMissingRows(comparison.missing()); }

void Widget::removeMissingRows() { tableModel->removeMissingRows(); }

void Widget::rowListed(int row)
{
    if (isComparing()) {
        const FoundDevice found = foundAt(row);
        // The view reads the new row when it paints it, marks and all.
        markRow(row, comparison.add(found));
        const QString key = comparison.key(found);
        const QList<FoundDevice> &missing = tableModel->missingRows();
        for (int i = 0; i < missing.size(); ++i) {
            if (comparison.key(missing.at(i)) == key) {
                tableModel->removeMissingRow(i);
                break;
            }
        }
        if (comparisonSettled && !comparisonTimer.isActive())
            comparisonTimer.start();
    }
    if (!shownRows->filterText().isEmpty() || shownRows->isAttentionOnly())
        updateShownCount();
}

void Widget::listCleared()
{
    comparison.reset();
    problemsCleared();
    updateShownCount();
    if (isComparing()) {
        comparisonSettled = false;
        updateComparisonSlot();
    }
}

void Widget::cycleEnded()
{
    explainEmptySearch();
    if (!isComparing())
        return;
    comparisonSettled = true;
    showMissingRows();
    updateComparisonSlot();
}

void Widget::updateComparisonSlot()
{
    if (!isComparing())
        return;
    surveyBar->setComparisonText(
        comparisonSettled ? DeviceComparison::summary(comparison.counts(), comparedList)
                          : tr("Comparing with %1").arg(OutsideText::escaped(comparedList)));
}

void Widget::repaintRows() { tableModel->announceAllChanged(); }
