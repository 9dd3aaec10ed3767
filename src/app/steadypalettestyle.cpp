// SPDX-License-Identifier: MIT
#include "steadypalettestyle.h"

#include <QApplication>
#include <QStyleOption>

SteadyPaletteStyle::SteadyPaletteStyle(QStyle *base)
    : QProxyStyle(base)
{ }

QPalette SteadyPaletteStyle::steady(const QPalette &palette) const
{
    for (int i = 0; i < m_palettes.size(); ++i) {
        if (m_palettes.at(i) == palette) {
            if (i > 0)
                m_palettes.move(i, 0);
            return m_palettes.constFirst();
        }
    }
    m_palettes.prepend(palette);
    if (m_palettes.size() > maxPalettes)
        m_palettes.removeLast();
    return palette;
}

template<typename Draw>
void SteadyPaletteStyle::withSteadyPalette(const QStyleOption *option, Draw draw) const
{
    if (!option) {
        draw();
        return;
    }
    // The option is the caller's own, made for this one call (QStyleOption
    // subclasses cannot be copied without knowing their type); it gets its
    // palette back before the call returns.
    auto *own = const_cast<QStyleOption *>(option);
    const QPalette given = own->palette;
    own->palette = steady(given);
    draw();
    own->palette = given;
}

void SteadyPaletteStyle::drawPrimitive(PrimitiveElement element, const QStyleOption *option,
                                       QPainter *painter, const QWidget *widget) const
{
    withSteadyPalette(option,
                      [&] { QProxyStyle::drawPrimitive(element, option, painter, widget); });
}

void SteadyPaletteStyle::drawControl(ControlElement element, const QStyleOption *option,
                                     QPainter *painter, const QWidget *widget) const
{
    withSteadyPalette(option, [&] { QProxyStyle::drawControl(element, option, painter, widget); });
}

void SteadyPaletteStyle::drawComplexControl(ComplexControl control,
                                            const QStyleOptionComplex *option, QPainter *painter,
                                            const QWidget *widget) const
{
    withSteadyPalette(option,
                      [&] { QProxyStyle::drawComplexControl(control, option, painter, widget); });
}

void installSteadyPaletteStyle()
{
    if (qobject_cast<SteadyPaletteStyle *>(QApplication::style()))
        return;
    // Fusion names its cached images by the palette's key; Windows' own
    // style draws the headers through the system's theme, whose labels the
    // proxy left the colour of their ground there.
    if (QApplication::style()->objectName().compare(QLatin1String("fusion"), Qt::CaseInsensitive)
        != 0)
        return;
    // The proxy takes the style over, so setStyle() does not delete it.
    QApplication::setStyle(new SteadyPaletteStyle(QApplication::style()));
}
