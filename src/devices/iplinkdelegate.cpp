// SPDX-License-Identifier: MIT
#include "iplinkdelegate.h"

#include "core/list/devicelink.h"

#include <QAbstractItemView>
#include <QDesktopServices>
#include <QApplication>
#include <QMouseEvent>
#include <QPainter>

namespace {

// Paints cells that carry a URL as links and turns left clicks on their text into linkActivated().
// The click test in editorEvent() and the hover test in linkAt() share linkRect(), so the click
// and the hand cursor agree on the area. Painting and measuring both take linkFont(), because bold
// text has other widths than the cell's own font.
QFont linkFont(const QFont &base)
{
    QFont font(base);
    font.setBold(true);
    font.setUnderline(true);
    return font;
}

} // namespace

IpLinkDelegate::IpLinkDelegate(QAbstractItemView *view)
    : QStyledItemDelegate(view)
    , m_view(view)
    , m_viewport(view->viewport())
{
    // Hover tracking for the pointing-hand cursor over links.
    m_viewport->setMouseTracking(true);
    m_viewport->installEventFilter(this);
}

QColor IpLinkDelegate::linkColor() { return QColor(0x00, 0xA7, 0xFF); }

// False means either that the URL was refused or that the system could not open it.
bool IpLinkDelegate::openWebPage(const QUrl &url)
{
    if (!DeviceLink::isWebPageUrl(url))
        return false;
    return QDesktopServices::openUrl(url);
}

QRect IpLinkDelegate::linkRect(const QStyleOptionViewItem &option, const QString &text)
{
    const QFontMetrics metrics(linkFont(option.font));
    const QSize size(metrics.horizontalAdvance(text), metrics.height());
    // A text wider than its cell would reach into the neighbours, so the rectangle is cut to the
    // cell: of a text 200 wide in a cell 120 wide, 120 remain.
    return QStyle::alignedRect(option.direction, Qt::AlignCenter, size, option.rect)
        .intersected(option.rect);
}

void IpLinkDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                           const QModelIndex &index) const
{
    const QUrl url = index.data(LinkRole).toUrl();
    if (!url.isValid()) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }

    QStyleOptionViewItem opt(option);
    initStyleOption(&opt, index);
    const QString text = opt.text;
    // The style draws the background and selection with the text taken out; otherwise the plain
    // text would show beneath the link drawn afterwards.
    opt.text.clear();
    const QWidget *widget = opt.widget;
    QStyle *style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);

    // The view goes on to paint other cells with this painter, so its font and pen are put back.
    painter->save();
    const QFont font = linkFont(opt.font);
    painter->setFont(font);
    painter->setPen(linkColor());
    const QString shown = QFontMetrics(font).elidedText(text, Qt::ElideRight, opt.rect.width());
    painter->drawText(opt.rect, Qt::AlignCenter | Qt::TextSingleLine, shown);
    painter->restore();
}

bool IpLinkDelegate::editorEvent(QEvent *event, QAbstractItemModel *model,
                                 const QStyleOptionViewItem &option, const QModelIndex &index)
{
    if (event->type() == QEvent::MouseButtonRelease) {
        auto *mouse = static_cast<QMouseEvent *>(event);
        const QUrl url = index.data(LinkRole).toUrl();
        if (mouse->button() == Qt::LeftButton && url.isValid()
            && linkRect(option, index.data(Qt::DisplayRole).toString()).contains(mouse->pos())) {
            emit linkActivated(url);
            return true;
        }
    }
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}

QUrl IpLinkDelegate::linkAt(const QPoint &viewportPos) const
{
    const QModelIndex index = m_view->indexAt(viewportPos);
    // Other columns may have another delegate, and their cells are no links here even if they
    // carry a URL.
    if (!index.isValid() || m_view->itemDelegateForColumn(index.column()) != this)
        return QUrl();
    const QUrl url = index.data(LinkRole).toUrl();
    if (!url.isValid())
        return QUrl();
    // A mouse move brings no style option, so one is put together with what linkRect() reads:
    // direction, font and rectangle.
    QStyleOptionViewItem option;
    option.initFrom(m_view->viewport());
    option.font = m_view->font();
    option.rect = m_view->visualRect(index);
    return linkRect(option, index.data(Qt::DisplayRole).toString()).contains(viewportPos) ? url
                                                                                          : QUrl();
}

bool IpLinkDelegate::eventFilter(QObject *watched, QEvent *event)
{
    // The base filter treats what it watches as an editor; the viewport is none.
    if (watched != m_viewport)
        return QStyledItemDelegate::eventFilter(watched, event);
    if (event->type() == QEvent::MouseMove) {
        const QPoint pos = static_cast<QMouseEvent *>(event)->pos();
        if (linkAt(pos).isValid())
            m_viewport->setCursor(Qt::PointingHandCursor);
        else
            m_viewport->unsetCursor();
    } else if (event->type() == QEvent::Leave) {
        m_viewport->unsetCursor();
    }
    // The events are watched, not consumed; the view still gets them.
    return false;
}
