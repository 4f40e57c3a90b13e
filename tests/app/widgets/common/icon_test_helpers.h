#pragma once

#include <QGlyphRun>
#include <QImage>
#include <QPainter>
#include <QTextLayout>

#include "app/widgets/common/material_icons.h"

// What the font makes of a glyph name: one glyph of its own (the ligature), with ink at 24 px.
// A name the font lacks is shaped letter by letter, and its letters draw nothing.
struct GlyphCheck
{
    int glyphs = 0;
    int inkedPixels = 0;
    bool resolves() const { return glyphs == 1 && inkedPixels > 0; }
};

inline GlyphCheck checkIconGlyph(const QString &glyph)
{
    GlyphCheck check;
    QTextLayout layout(glyph, MaterialIcons::font(24));
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    for (const QGlyphRun &run : layout.glyphRuns())
        check.glyphs += static_cast<int>(run.glyphIndexes().size());

    QImage image(24, 24, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    MaterialIcons::paint(painter, glyph, QRectF(0, 0, 24, 24), Qt::black);
    painter.end();
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            check.inkedPixels += qAlpha(image.pixel(x, y)) > 0 ? 1 : 0;
    }
    return check;
}
