// SPDX-License-Identifier: MIT
#include "widget.h"
#include "ui_widget.h"

#include "devicetablemodel.h"
#include "core/survey/devicefilter.h"
#include "core/output/outsidetext.h"
#include "filedialogs.h"
#include "core/survey/savedlist.h"
#include "surveybar.h"

#include <QAction>
#include <QFileInfo>
#include <QHeaderView>

void Widget::setUpSurvey()
{
    surveyBar = new SurveyBar(this);
    // Under the table; hidden until used, it takes no room there.
    ui->gridLayout->addWidget(surveyBar, 2, 0, 1, 6);
    setUpProblems();
    setUpSite();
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

    // A sort moves what rows show, not which rows the filter hides.
    connect(ui->tableWidget->horizontalHeader(), &QHeaderView::sortIndicatorChanged, this, [this] {
        if (surveyBar->isFilterOpen())
            indexForFilter();
        else if (!attentionOnly)
            return;
        refilter(false);
    });
    comparisonTimer.setSingleShot(true);
    comparisonTimer.setInterval(100);
    connect(&comparisonTimer, &QTimer::timeout, this, &Widget::updateComparisonSlot);
}

void Widget::compareSlot()
{
    const QString path = FileDialogs::openFileName(
        this, tr("Compare with saved list"),
        tr("Device lists (*.txt *.csv *.jsonl *.json);;All files (*)"));
    if (!path.isEmpty())
        compareWith(path);
}

bool Widget::compareWith(const QString &path)
{
    SavedList::List saved;
    QString error;
    // Only a regular file: a pipe nobody writes would hold the window.
    if (!SavedList::readRegular(path, &saved, &error)) {
        showError(tr("Cannot compare with this file: %1").arg(error));
        return false;
    }
    compareWithDevices(saved.devices, QFileInfo(path).fileName());
    return true;
}

void Widget::compareWithDevices(const QList<FoundDevice> &saved, const QString &name)
{
    removeMissingRows();
    comparedList = name;
    comparison = DeviceComparison(saved, false);
    for (int row = 0; row < deviceList.size(); ++row)
        markRow(row, comparison.add(foundAt(row)));
    // While a search runs, what is missing is told when it ends.
    comparisonSettled = ui->searchBtn->isEnabled();
    if (comparisonSettled)
        showMissingRows();
    stopComparingAction->setEnabled(true);
    updateComparisonSlot();
    repaintRows();
}

void Widget::stopComparing()
{
    removeMissingRows();
    comparedList.clear();
    comparison = DeviceComparison();
    for (int row = 0; row < deviceList.size(); ++row)
        markRow(row, DeviceComparison::Entry { DeviceComparison::Same, {}, {} });
    stopComparingAction->setEnabled(false);
    surveyBar->setComparisonText(QString());
    repaintRows();
}

FoundDevice Widget::foundAt(int row) const { return search->foundAt(row); }

void Widget::markRow(int row, const DeviceComparison::Entry &entry)
{
    tableModel->setComparison(row, entry);
}

void Widget::showMissingRows()
{
    tableModel->setMissingRows(comparison.missing());
    if (filterText.isEmpty())
        return;
    const QList<FoundDevice> &missing = tableModel->missingRows();
    const int listed = tableModel->listedRows();
    for (int i = 0; i < missing.size(); ++i)
        ui->tableWidget->setRowHidden(listed + i,
                                      !DeviceFilter::matches(missing.at(i).device, filterText));
}

void Widget::removeMissingRows() { tableModel->removeMissingRows(); }

void Widget::rowListed(int row)
{
    QTableView *table = ui->tableWidget;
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
    if (!surveyBar->isFilterOpen() && !attentionOnly)
        return;
    if (surveyBar->isFilterOpen()) {
        if (filterIndex.size() == row)
            filterIndex << DeviceFilter::haystack(deviceList.records().at(row));
        else
            indexForFilter();
    }
    if (filterText.isEmpty() && !attentionOnly)
        return;
    const bool shown = attentionShows(row)
        && (filterText.isEmpty()
            || filterIndex.constLast().contains(DeviceFilter::needle(filterText)));
    if (!shown) {
        QHeaderView *rows = table->verticalHeader();
        rows->setUpdatesEnabled(false);
        table->setRowHidden(row, true);
        rows->setUpdatesEnabled(true);
    }
    shownRows += shown ? 1 : 0;
    updateShownCount();
}

void Widget::listCleared()
{
    filterIndex.clear();
    comparison.reset();
    problemsCleared();
    shownRows = 0;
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
