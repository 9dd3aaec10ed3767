// SPDX-License-Identifier: MIT
#ifndef STEADYPALETTESTYLE_H
#define STEADYPALETTESTYLE_H

#include <QList>
#include <QPalette>
#include <QProxyStyle>

// The application's style, drawing through the style it wraps with one
// palette object for each distinct palette. The style sheet makes a fresh
// copy of the palette for every header section, button or box it draws, and
// a fresh copy has a new QPalette::cacheKey(), which Fusion puts into the
// name it caches each drawn section under: every paint then drew and cached
// images that no later paint could find, until Qt's pixmap cache was full.
// Handed an equal palette that it has seen, the wrapped style finds its
// images again. The colours are the same, so the window looks the same.
class SteadyPaletteStyle : public QProxyStyle
{
    Q_OBJECT

public:
    // Wraps base and takes it over (QProxyStyle's rule).
    explicit SteadyPaletteStyle(QStyle *base);

    // The most distinct palettes kept: a window's widgets have a few, and
    // more than this are drawn with the palette they came with.
    static constexpr int maxPalettes = 16;

    void drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                       const QWidget *widget = nullptr) const override;
    void drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                     const QWidget *widget = nullptr) const override;
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex *option,
                            QPainter *painter, const QWidget *widget = nullptr) const override;

    // The kept palette equal to palette, or palette itself, then kept.
    QPalette steady(const QPalette &palette) const;

private:
    // Draws with option's palette replaced by steady() for the one call.
    template<typename Draw>
    void withSteadyPalette(const QStyleOption *option, Draw draw) const;

    // Most recently used first.
    mutable QList<QPalette> m_palettes;
};

// Makes the application's style a SteadyPaletteStyle over the style it has
// (the platform's, or the one -style names) where that is Fusion. Before any
// window exists.
void installSteadyPaletteStyle();

#endif // STEADYPALETTESTYLE_H
