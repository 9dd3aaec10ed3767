// SPDX-License-Identifier: MIT
// The devices that need attention in the window (DeviceProblems tells of
// them): the marks drawn anew, the bar's count that shows only them, and
// the row menu's copies.
#include "widget.h"
#include "ui_widget.h"

#include "core/output/outsidetext.h"
#include "deviceproblems.h"
#include "devicefilterproxy.h"
#include "devicetablemodel.h"
#include "surveybar.h"

#include <QApplication>
#include <QClipboard>
#include <QHelpEvent>
#include <QMenu>
#include <QToolTip>

namespace {

// Shows a tooltip made when it is asked for, not stored with every row.
class ToolTipMaker : public QObject
{
public:
    using Make = std::function<QString(const QPoint &pos, QRect *area)>;
    ToolTipMaker(QWidget *watched, Make make)
        : QObject(watched)
        , m_watched(watched)
        , m_make(std::move(make))
    {
        watched->installEventFilter(this);
    }

    bool eventFilter(QObject *object, QEvent *event) override
    {
        if (object != m_watched || event->type() != QEvent::ToolTip)
            return false;
        const auto *help = static_cast<QHelpEvent *>(event);
        QRect area;
        const QString text = m_make(help->pos(), &area);
        if (text.isEmpty())
            return false;
        QToolTip::showText(help->globalPos(), text, m_watched, area);
        return true;
    }

private:
    QWidget *m_watched;
    Make m_make;
};

} // namespace

void Widget::setUpProblems()
{
    connect(surveyBar, &SurveyBar::attentionOnlyChanged, this, &Widget::showAttentionOnly);
    auto *button = surveyBar->findChild<QWidget *>(QStringLiteral("attentionBtn"));
    new ToolTipMaker(button, [this, button](const QPoint &, QRect *area) {
        *area = button->rect();
        return problems->summary(surveyBar->isAttentionOnly());
    });
}

void Widget::problemsListed(int row)
{
    const QList<int> warned = problems->listed(row);
    if (warned.isEmpty())
        return;
    QTableView *table = ui->tableWidget;
    bool earlier = false;
    // The rows' marks are DeviceProblems', which the model reads.
    for (int at : warned) {
        earlier = earlier || at != row;
        // Rows left out as not needing attention (this one too: it was let
        // through before its warnings were known) now need it; a firmware
        // that no longer trails lets a row go.
        if (shownRows->isAttentionOnly())
            tableModel->noteWarned(at);
    }
    // One repaint of what shows, at the next pass: a cell's own would lay
    // out the whole table first, while rows keep arriving.
    if (earlier)
        table->viewport()->update();
    surveyBar->setAttentionCount(problems->concerned());
    if (shownRows->isAttentionOnly())
        updateShownCount();
}

void Widget::problemsReordered()
{
    // The index follows the rows, which the marks are read from: a watch's
    // changed device takes its old row's place, drawn anew.
    problems->reindex();
    surveyBar->setAttentionCount(problems->concerned());
}

void Widget::problemsCleared()
{
    problems->clear();
    // With nothing to show only, the next devices are all shown.
    surveyBar->setAttentionCount(0);
}

void Widget::showAttentionOnly(bool only)
{
    shownRows->setAttentionOnly(only);
    updateShownCount();
}

int Widget::attentionCount() const { return problems->concerned(); }
bool Widget::isWarned(int row) const { return problems->isWarned(row); }
QString Widget::problemToolTip(int row) const { return problems->toolTip(row); }
QString Widget::reachCommand(int row) const { return problems->reachCommand(row); }

void Widget::addProblemActions(QMenu *menu, int row)
{
    if (!problems->isWarned(row))
        return;
    const QString command = problems->reachCommand(row);
    menu->addSeparator();
    if (!command.isEmpty())
        menu->addAction(tr("Copy command to reach its subnet"), this,
                        [command] { QApplication::clipboard()->setText(command); });
    const QStringList warnings = problems->warnings(row);
    menu->addAction(tr("Copy warnings"), this, [warnings] {
        QStringList lines;
        for (const QString &warning : warnings)
            lines << OutsideText::escaped(warning);
        QApplication::clipboard()->setText(lines.join(QLatin1Char('\n')));
    });
}
