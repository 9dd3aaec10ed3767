// SPDX-License-Identifier: MIT
#include "widget.h"
#include "ui_widget.h"

#include "devicecell.h"
#include "core/list/devicecolumns.h"
#include "core/survey/devicefilter.h"
#include "core/output/outsidetext.h"
#include "core/survey/savedlist.h"
#include "surveybar.h"

#include <QAction>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>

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
        markRow(row, DeviceComparison::Entry { DeviceComparison::Same, {}, {} });
    stopComparingAction->setEnabled(false);
    surveyBar->setComparisonText(QString());
    repaintRows();
}

FoundDevice Widget::foundAt(int row) const { return search->foundAt(row); }

void Widget::markRow(int row, const DeviceComparison::Entry &entry)
{
    QTableWidget *table = ui->tableWidget;
    for (int column = 0; column < DeviceColumns::Count; ++column) {
        auto *cell = static_cast<DeviceCell *>(table->item(row, column));
        cell->setMark(entry.status == DeviceComparison::New ? DeviceCell::Mark::New
                                                            : DeviceCell::Mark::None);
    }
    for (const DeviceComparison::Change &change : entry.changes)
        static_cast<DeviceCell *>(table->item(row, change.column))
            ->setMark(DeviceCell::Mark::Changed, change.before);
}

void Widget::showMissingRows()
{
    removeMissingRows();
    missingRows = comparison.missing();
    QTableWidget *table = ui->tableWidget;
    const int listed = deviceList.size();
    table->setRowCount(listed + missingRows.size());
    for (int i = 0; i < missingRows.size(); ++i) {
        // Plain cells: a device that was not found has no link to follow.
        for (int column = 0; column < DeviceColumns::Count; ++column) {
            auto *cell = new DeviceCell(DeviceColumns::text(missingRows.at(i).device, column));
            cell->setMark(DeviceCell::Mark::Missing);
            table->setItem(listed + i, column, cell);
        }
        if (!filterText.isEmpty())
            table->setRowHidden(listed + i,
                                !DeviceFilter::matches(missingRows.at(i).device, filterText));
    }
}

void Widget::removeMissingRows()
{
    ui->tableWidget->setRowCount(deviceList.size());
    missingRows.clear();
}

void Widget::rowListed(int row)
{
    QTableWidget *table = ui->tableWidget;
    if (isComparing()) {
        const FoundDevice found = foundAt(row);
        markRow(row, comparison.add(found));
        const QString key = comparison.key(found);
        for (int i = 0; i < missingRows.size(); ++i) {
            if (comparison.key(missingRows.at(i)) == key) {
                table->removeRow(deviceList.size() + i);
                missingRows.removeAt(i);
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
    missingRows.clear();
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

void Widget::repaintRows()
{
    QAbstractItemModel *model = ui->tableWidget->model();
    if (model->rowCount() > 0)
        emit model->dataChanged(model->index(0, 0),
                                model->index(model->rowCount() - 1, model->columnCount() - 1));
}
