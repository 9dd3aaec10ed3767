// SPDX-License-Identifier: MIT
#include "interfacetip.h"

#include "core/output/outsidetext.h"

#include <QHelpEvent>
#include <QTableWidget>
#include <QTextDocument>
#include <QToolTip>

// Answers tooltip requests on the table's viewport with a text built at that moment: eventFilter()
// finds the cell under the pointer, textAt() puts the row's line above the cell's own tooltip, and
// an empty result leaves the event to the table.
InterfaceTip::InterfaceTip(QTableWidget *table, RowLine rowLine)
    : QObject(table)
    , m_table(table)
    , m_rowLine(std::move(rowLine))
{
    table->viewport()->installEventFilter(this);
}

QString InterfaceTip::textAt(int row, int column) const
{
    const QString line = m_rowLine(row);
    if (line.isEmpty())
        return QString();
    const auto paragraph = [](const QString &text) {
        return QStringLiteral("<p style=\"white-space:pre\">%1</p>").arg(OutsideText::html(text));
    };
    QString tip = paragraph(line);
    const QTableWidgetItem *item = m_table->item(row, column);
    const QString own = item ? item->data(Qt::ToolTipRole).toString() : QString();
    // Text that is already rich is added unchanged; plain text is escaped and wrapped, since the
    // first paragraph makes the whole tip rich.
    if (!own.isEmpty())
        tip += Qt::mightBeRichText(own) ? own : paragraph(own);
    return tip;
}

bool InterfaceTip::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::ToolTip)
        return QObject::eventFilter(watched, event);
    const auto *help = static_cast<QHelpEvent *>(event);
    const QModelIndex index = m_table->indexAt(help->pos());
    const QString tip = index.isValid() ? textAt(index.row(), index.column()) : QString();
    if (tip.isEmpty())
        return false;
    // Given the cell's rectangle, the tip goes away once the pointer leaves that cell.
    QToolTip::showText(help->globalPos(), tip, m_table->viewport(), m_table->visualRect(index));
    return true;
}
