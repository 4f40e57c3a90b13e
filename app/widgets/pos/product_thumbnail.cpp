/*
 * Paints a product picture, or a placeholder, into a rounded box. The widget holds only the
 * source; the pixels are requested from the shared ProductPictureCache on each paint. A first
 * paint may therefore start a download and draw the placeholder, and the cache's pictureReady
 * signal later triggers the repaint that shows the picture.
 */
#include "app/widgets/pos/product_thumbnail.h"

#include <QPainter>
#include <QPainterPath>

#include "app/theme/app_theme.h"
#include "app/widgets/common/material_icons.h"

ProductThumbnail::ProductThumbnail(const int placeholderIconSize, const double radius,
                                   QWidget *parent)
    : QWidget(parent), m_iconSize(placeholderIconSize), m_radius(radius)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    connect(&ProductPictureCache::shared(), &ProductPictureCache::pictureReady, this,
            [this](const QString &location) {
                // The signal reaches every thumbnail, so each one repaints only for its own
                // location.
                if (location == m_source.location)
                    update();
            });
}

void ProductThumbnail::setImage(const QString &imageText)
{
    ProductPictureSource source = ProductPictureSource::of(imageText);
    // Setting the same picture again costs no repaint, which matters when a card is refilled with
    // unchanged inputs.
    if (source == m_source)
        return;
    m_source = std::move(source);
    update();
}

bool ProductThumbnail::showsPlaceholder() const
{
    // Asks the cache just as painting does, so this call too can start a download or decode a
    // file.
    return ProductPictureCache::shared().picture(m_source).isNull();
}

void ProductThumbnail::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF box(rect());
    if (m_radius > 0) {
        QPainterPath clip;
        clip.addRoundedRect(box, m_radius, m_radius);
        painter.setClipPath(clip);
    }
    const AppColors &colors = AppThemeContext::colors(this);
    const QImage image = ProductPictureCache::shared().picture(m_source);
    if (image.isNull()) {
        painter.fillRect(box, colors.muted);
        const QRectF icon(box.center().x() - m_iconSize / 2.0, box.center().y() - m_iconSize / 2.0,
                          m_iconSize, m_iconSize);
        MaterialIcons::paint(painter, QStringLiteral("inventory_2"), icon, colors.mutedForeground);
        return;
    }
    // Cover: scaled to fill the box, the overflow cut around the centre.
    const QSizeF scaled = QSizeF(image.size()).scaled(box.size(), Qt::KeepAspectRatioByExpanding);
    // A 400x200 picture in a 100x100 box is scaled to 200x100 and placed at x = 50 - 100 = -50, so
    // 50 pixels are lost on each side.
    const QRectF target(box.center().x() - scaled.width() / 2,
                        box.center().y() - scaled.height() / 2, scaled.width(), scaled.height());
    painter.drawImage(target, image);
}
