// SPDX-License-Identifier: MIT
#ifndef SCREENFIT_H
#define SCREENFIT_H

#include <QRect>
#include <QSize>

class QWidget;

// Where the window opens: at its designed size where the screen's free
// area (less the taskbar and the window's frame) holds it, else as large as
// that area, so that no part of it starts off the screen.
namespace ScreenFit {

// The window's size for a screen whose free area is available; frame is
// what the window manager adds around it (title bar, borders).
QSize openingSize(const QSize &designed, const QSize &available, const QSize &frame);

// Resizes window, before it is first shown, to openingSize() on its screen,
// and places it inside the free area when it had to shrink.
void fit(QWidget *window);

} // namespace ScreenFit

#endif // SCREENFIT_H
