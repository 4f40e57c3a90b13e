/*
 * Draws the detection marks over the live preview. setResult() stores a read with the size of its
 * picture and asks for a repaint; paintEvent() then takes the box from boxRect(), which converts
 * picture pixels to widget coordinates. Without a usable box it draws a crosshair instead.
 */
#include "app/barcode_detector/views/direct_barcode_overlay_painter.h"

#include <QPainter>

namespace {

const QColor kOverlayGreen(0x4C, 0xAF, 0x50);
const QColor kOverlayBlue(0x21, 0x96, 0xF3);

} // namespace

DirectBarcodeOverlayPainter::DirectBarcodeOverlayPainter(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
}

void DirectBarcodeOverlayPainter::setResult(const std::optional<BarcodeResult> &result,
                                            const QSize pictureSize)
{
    if (result == m_result)
        return;
    m_result = result;
    m_pictureSize = pictureSize;
    update();
}

QRectF DirectBarcodeOverlayPainter::boxRect() const
{
    // A read without bounds gives a null rectangle, which paintEvent() takes as the sign to draw
    // the crosshair.
    if (!m_result || !m_result->bounds)
        return {};
    const QMap<QString, qint64> &b = *m_result->bounds;
    const QRectF box(
        QPointF(double(b.value(QStringLiteral("left"))), double(b.value(QStringLiteral("top")))),
        QPointF(double(b.value(QStringLiteral("right"))),
                double(b.value(QStringLiteral("bottom")))));
    // Without a usable picture size the bounds are returned unscaled, which also avoids dividing
    // by a zero width below.
    if (!m_pictureSize.isValid() || m_pictureSize.isEmpty())
        return box;
    // The preview keeps the picture's proportions, centred in the view.
    const QSizeF fitted = QSizeF(m_pictureSize).scaled(QSizeF(size()), Qt::KeepAspectRatio);
    // One scale serves both directions because the proportions are kept. A 1280×720 picture in an
    // 800×600 view becomes 800×450, so the scale is 0.625 and the origin (0, 75); the picture
    // point (640, 360) lands on (400, 300).
    const double scale = fitted.width() / m_pictureSize.width();
    const QPointF origin((width() - fitted.width()) / 2, (height() - fitted.height()) / 2);
    return QRectF(origin + box.topLeft() * scale, box.size() * scale);
}

void DirectBarcodeOverlayPainter::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = boxRect();
    if (box.isNull()) {
        const QPointF centre = QRectF(rect()).center();
        painter.setPen(QPen(kOverlayBlue, 2));
        painter.drawLine(centre - QPointF(20, 0), centre + QPointF(20, 0));
        painter.drawLine(centre - QPointF(0, 20), centre + QPointF(0, 20));
        painter.setPen(Qt::NoPen);
        painter.setBrush(kOverlayBlue);
        painter.drawEllipse(centre, 3, 3);
        return;
    }
    painter.setPen(QPen(kOverlayGreen, 3));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(box);
    painter.setPen(QPen(kOverlayGreen, 4));
    constexpr double kMark = 20;
    // The signs of dx and dy point both strokes inwards from the corner; y grows downwards, so the
    // bottom corners use a negative dy.
    const auto corner = [&painter](const QPointF at, const double dx, const double dy) {
        painter.drawLine(at, at + QPointF(dx, 0));
        painter.drawLine(at, at + QPointF(0, dy));
    };
    corner(box.topLeft(), kMark, kMark);
    corner(box.topRight(), -kMark, kMark);
    corner(box.bottomLeft(), kMark, -kMark);
    corner(box.bottomRight(), -kMark, -kMark);
}
