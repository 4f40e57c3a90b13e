#pragma once

#include <QColor>
#include <QPen>

// A one-pixel border pen. Cosmetic: drawn as a line, not filled as an outline shape, which on a
// box the size of a window is most of its paint.
inline QPen hairline(const QColor &color)
{
    QPen pen(color, 1);
    pen.setCosmetic(true);
    return pen;
}
