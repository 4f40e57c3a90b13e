/*
 * Shows a picture cropped to a rounded square, or an icon on a muted background while there is
 * none. The view keeps only the image text and asks ProductImageCache for the pixmap at every
 * paint; the cache's loaded signal triggers the repaint once a picture arrives.
 */
#include "app/widgets/products/product_image_view.h"

#include <QPainter>
#include <QPainterPath>

#include "app/theme/app_theme.h"
#include "app/widgets/products/product_images.h"

ProductImageView::ProductImageView(const int size, const double radius,
                                   const AppIconName placeholder, QWidget *parent)
    : QWidget(parent), m_radius(radius), m_placeholder(placeholder)
{
    setFixedSize(size, size);
    connect(&ProductImageCache::instance(), &ProductImageCache::loaded, this,
            [this](const QString &text) {
                // The signal reaches every view, so each one repaints only for its own text.
                if (text == m_text.trimmed())
                    update();
            });
}

void ProductImageView::setImageText(const QString &text)
{
    if (text == m_text)
        return;
    m_text = text;
    update();
}

bool ProductImageView::showsPicture() const
{
    // Reflects the cache at this moment, so the answer can change without a call to
    // setImageText().
    return !ProductImageCache::instance().pixmap(m_text).isNull();
}

void ProductImageView::paintEvent(QPaintEvent *)
{
    const AppColors &k = AppThemeContext::colors(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(rect()), m_radius, m_radius);
    const QPixmap picture = ProductImageCache::instance().pixmap(m_text);
    // Returning here also keeps a null pixmap, whose size is zero, away from the divisions below.
    if (picture.isNull()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(k.muted);
        painter.drawPath(clip);
        // A 40-pixel view gets an inset of 10, which leaves a 20-pixel icon.
        const double inset = width() * 0.25;
        AppIcons::paint(painter, m_placeholder,
                        QRectF(rect()).adjusted(inset, inset, -inset, -inset), k.mutedForeground);
        return;
    }
    // Must come before the drawing: the scaled picture can reach beyond the widget, and the
    // corners are cut by this path.
    painter.setClipPath(clip);
    const QSizeF size = picture.size();
    // The larger ratio makes the picture cover the square. For a 100 by 50 picture in a 40-pixel
    // view the ratios are 0.4 and 0.8, so it is drawn at 80 by 40 from x = -20, losing 20 pixels
    // on each side.
    const double scale = std::max(width() / size.width(), height() / size.height());
    const QSizeF drawn = size * scale;
    painter.drawPixmap(QRectF((width() - drawn.width()) / 2, (height() - drawn.height()) / 2,
                              drawn.width(), drawn.height()),
                       picture, QRectF(QPointF(0, 0), size));
}
