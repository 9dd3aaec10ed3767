// SPDX-License-Identifier: MIT
#include "screenfit.h"

#include <QApplication>
#include <QScreen>
#include <QStyle>
#include <QWidget>

namespace ScreenFit {

QSize openingSize(const QSize &designed, const QSize &available, const QSize &frame)
{
    const QSize room = (available - frame).expandedTo(QSize(1, 1));
    return designed.boundedTo(room);
}

void fit(QWidget *window)
{
    const QScreen *screen = window->screen();
    if (!screen)
        return;
    const QRect available = screen->availableGeometry();
    // Before the first show the frame is not known: the style's title bar
    // and borders stand for it.
    const int border = window->style()->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth);
    const QSize frame(2 * border,
                      window->style()->pixelMetric(QStyle::PM_TitleBarHeight) + 2 * border);
    const QSize size = openingSize(window->size(), available.size(), frame);
    if (size == window->size())
        return;
    window->resize(size);
    window->move(available.topLeft());
}

} // namespace ScreenFit
