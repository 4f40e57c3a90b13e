#pragma once

#include <QColor>
#include <QIcon>
#include <QString>

class QPainter;
class QRectF;

// The scan sheet's icons: glyphs of the Material Icons font named by their ligature
// ("keyboard", "history"), in fixed colours over the sheet's black.
namespace ScannerGlyph {

void paint(QPainter &painter, const QString &glyph, const QRectF &box, const QColor &color);
QIcon icon(const QString &glyph, const QColor &color, int size = 24);

} // namespace ScannerGlyph
