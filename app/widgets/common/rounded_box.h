#pragma once

#include <QColor>

class QPainter;
class QRect;

// A rounded box (a surface, a card, a badge, a button's outline) painted from small pieces
// drawn once per look. Qt's raster engine splits a fill of many spans (a box's antialiased
// outline a few dozen rows tall) among the shared thread pool and waits for the pieces; on a
// busy machine each hand-off waits for a core, and a frame of cards for all of them. The
// corners are drawn once into an image, each piece of it few rows tall; a paint copies them and
// stretches the straight edges and the inside, which the engine blits on the painting thread.
struct RoundedBox
{
    enum class Pen {
        none,
        // A cosmetic one-pixel line.
        hairline,
        // A pen one pixel wide, stroked as an outline.
        line,
    };

    QColor fill = Qt::transparent;
    QColor border = Qt::transparent;
    Pen pen = Pen::hairline;
    double radius = 0;
    bool topCornersOnly = false;
    // The outline's centre half a pixel inside the rectangle, as a border is drawn; otherwise the
    // box covers the rectangle to its edges.
    bool inset = true;
};

// Paints `box` over `rect` (in the painter's coordinates), as drawing its path with antialiasing
// would.
void paintRoundedBox(QPainter &painter, const QRect &rect, const RoundedBox &box);

// Paints `box` by drawing its whole path at once: what the pieces are drawn from, and what a
// painter whose scale the pieces cannot follow still uses.
void paintRoundedBoxPath(QPainter &painter, const QRect &rect, const RoundedBox &box);
