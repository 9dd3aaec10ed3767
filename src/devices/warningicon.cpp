// SPDX-License-Identifier: MIT
#include "warningicon.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace WarningIcon {

namespace {

// Draws in fractions of the size, so the shape is the same at each scale. The minimum widths keep
// thin strokes visible: at 12 the edge would be 0.75 wide and is drawn 1 wide, at 32 it is 2.
QPixmap drawn(int size)
{
    QPixmap pixmap(size, size);
    // A new pixmap's contents are undefined; the corners outside the triangle must be clear.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal s = size;
    QPainterPath triangle;
    triangle.moveTo(s / 2, s * 0.06);
    triangle.lineTo(s * 0.97, s * 0.92);
    triangle.lineTo(s * 0.03, s * 0.92);
    triangle.closeSubpath();
    // The buttons' amber, edged dark so that it stands on light and dark rows.
    painter.setPen(QPen(QColor(0x16, 0x1a, 0x20), qMax(1.0, s / 16), Qt::SolidLine, Qt::RoundCap,
                        Qt::RoundJoin));
    painter.setBrush(QColor(0xe1, 0xae, 0x00));
    painter.drawPath(triangle);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0x16, 0x1a, 0x20));
    const qreal bar = qMax(1.5, s * 0.13);
    painter.drawRoundedRect(QRectF(s / 2 - bar / 2, s * 0.32, bar, s * 0.33), bar / 3, bar / 3);
    painter.drawEllipse(QRectF(s / 2 - bar / 2, s * 0.71, bar, bar));
    return pixmap;
}

QPixmap drawnGone(int size)
{
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal s = size;
    // At 12 the ninth would be 1.33, so 1.5 is used; at 36 it would be 4.
    const qreal pen = qMax(1.5, s / 9);
    // The gone rows' own grey: as readable on the rows as their text.
    painter.setPen(QPen(QColor(0xa8, 0xa8, 0xa8), pen, Qt::SolidLine, Qt::RoundCap));
    painter.setBrush(Qt::NoBrush);
    const QRectF ring(s * 0.15, s * 0.15, s * 0.7, s * 0.7);
    painter.drawEllipse(ring);
    painter.drawLine(QPointF(s * 0.1, s * 0.9), QPointF(s * 0.9, s * 0.1));
    return pixmap;
}

QIcon made(QPixmap (*draw)(int))
{
    QIcon icon;
    for (int size : { 12, 16, 20, 24, 32, 48, 64 })
        icon.addPixmap(draw(size));
    return icon;
}

} // namespace

const QIcon &goneIcon()
{
    static const QIcon gone = made(drawnGone);
    return gone;
}

const QIcon &icon()
{
    // Built on the first call and kept until exit, so the returned reference stays valid. As a
    // namespace-level object it would be built before the application object, which QPixmap needs.
    static const QIcon warning = made(drawn);
    return warning;
}

} // namespace WarningIcon
