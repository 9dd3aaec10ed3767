// SPDX-License-Identifier: MIT
#include "cutcelltips.h"

#include "core/output/outsidetext.h"

#include <QAbstractItemView>
#include <QHelpEvent>
#include <QIcon>
#include <QStyle>
#include <QTableView>
#include <QToolTip>

// Shows the whole text of a cell too narrow for it. The constructor sets the object as event
// filter on the view's viewport; eventFilter() finds the cell under the pointer, isCut() measures
// its text against the room there, and toolTip() builds what is shown. Events for cells that fit
// go on to the view. The object is the view's child, so the view, which must not be null, outlives
// its use of m_view.
CutCellTips::CutCellTips(QAbstractItemView *view)
    : QObject(view)
    , m_view(view)
{
    view->viewport()->installEventFilter(this);
}

bool CutCellTips::isCut(const QAbstractItemView *view, const QModelIndex &index)
{
    const QString text = index.data(Qt::DisplayRole).toString();
    if (text.isEmpty())
        return false;
    // The room the item delegate leaves for the text: the cell less its
    // margins and the mark before it.
    const int margin = view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1;
    // With a margin of 3, a cell 100 wide leaves 94; an icon 16 wide takes 22 more, leaving 72.
    QRect room = view->visualRect(index).adjusted(margin, 0, -margin, 0);
    if (!index.data(Qt::DecorationRole).value<QIcon>().isNull())
        room.setLeft(room.left() + view->iconSize().width() + 2 * margin);
    if (room.width() <= 0)
        return true;
    const QFontMetrics metrics(view->font());
    const auto *table = qobject_cast<const QTableView *>(view);
    if (table && table->wordWrap()) {
        // The height given is practically unbounded, so the result tells how tall the wrapped text
        // gets. Width is tested too, since a single word longer than the room is not broken.
        const QRect needed = metrics.boundingRect(QRect(0, 0, room.width(), 1 << 20),
                                                  Qt::TextWordWrap, text);
        return needed.width() > room.width() || needed.height() > room.height();
    }
    return metrics.horizontalAdvance(text) > room.width();
}

// Both texts go into the last pattern in one arg() call, so a "%2" inside a cell's text stays as
// it is.
QString CutCellTips::toolTip(const QAbstractItemView *view, const QModelIndex &index)
{
    const QString own = index.data(Qt::ToolTipRole).toString();
    if (!isCut(view, index))
        return own;
    QString inner = own;
    // The outer tags are taken off because new ones are put round the whole: 9 is 4 for the
    // opening and 5 for the closing tag.
    if (inner.startsWith(QLatin1String("<qt>")) && inner.endsWith(QLatin1String("</qt>")))
        inner = inner.mid(4, inner.size() - 9);
    else if (!inner.isEmpty())
        inner = QStringLiteral("<p style=\"white-space:pre\">%1</p>").arg(inner.toHtmlEscaped());
    // The most characters shown, then the mark of a cut.
    const QString text = OutsideText::cut(index.data(Qt::DisplayRole).toString(),
                                          maxTipCharacters + 1);
    // Rich text throughout, so that a name is never read as markup.
    return QStringLiteral("<qt><p>%1</p>%2</qt>").arg(text.toHtmlEscaped(), inner);
}

bool CutCellTips::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::ToolTip || watched != m_view->viewport())
        return QObject::eventFilter(watched, event);
    auto *help = static_cast<QHelpEvent *>(event);
    const QModelIndex index = m_view->indexAt(help->pos());
    if (!index.isValid() || !isCut(m_view, index))
        return QObject::eventFilter(watched, event);
    // The cell's rectangle makes the tooltip go away once the pointer leaves that cell.
    QToolTip::showText(help->globalPos(), toolTip(m_view, index), m_view->viewport(),
                       m_view->visualRect(index));
    return true;
}
