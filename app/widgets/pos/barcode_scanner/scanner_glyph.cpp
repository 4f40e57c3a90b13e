/*
 * Draws an icon as text in the icon font, either straight onto a painter or into a QIcon.
 */
#include "app/widgets/pos/barcode_scanner/scanner_glyph.h"

#include <QFont>
#include <QPainter>
#include <QPixmap>

namespace ScannerGlyph {

void paint(QPainter &painter, const QString &glyph, const QRectF &box, const QColor &color)
{
    QFont font(QStringLiteral("Material Icons"));
    font.setPixelSize(int(box.height()));
    painter.save();
    painter.setFont(font);
    painter.setPen(color);
    painter.drawText(box, Qt::AlignCenter, glyph);
    painter.restore();
}

QIcon icon(const QString &glyph, const QColor &color, const int size)
{
    // A size of 24 gives 48×48 pixels at ratio 2, still painted in 24×24 units.
    QPixmap pixmap(size * 2, size * 2);
    pixmap.setDevicePixelRatio(2);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    paint(painter, glyph, QRectF(0, 0, size, size), color);
    // Painting must end before the pixmap is copied into the icon.
    painter.end();
    return QIcon(pixmap);
}

} // namespace ScannerGlyph
