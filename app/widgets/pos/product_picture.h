#pragma once

#include <QCache>
#include <QImage>
#include <QObject>
#include <QSet>
#include <QString>

#include "app/utils/product_picture_source.h"

class QNetworkAccessManager;

// Decoded product pictures, shared by every picture of a product in the process (like
// QPixmapCache): decoded at most 400 pixels wide; the least used go first beyond 64 MiB. A
// download larger than 15 MiB is given up.
class ProductPictureCache final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ProductPictureCache)

public:
    static constexpr int kDecodeWidth = 400;

    static ProductPictureCache &shared();

    // The decoded picture; a null image while it loads or when it could not be read. Starts the
    // download of an address not seen yet.
    QImage picture(const ProductPictureSource &source);
    bool failed(const ProductPictureSource &source) const;
    void clear();

signals:
    // A download ended (well or not): thumbnails showing `location` repaint.
    void pictureReady(const QString &location);

private:
    ProductPictureCache();
    void download(const QString &address);

    QNetworkAccessManager *m_network = nullptr;
    QCache<QString, QImage> m_images{64 * 1024}; // cost in KiB
    QSet<QString> m_failed;
    QSet<QString> m_loading;
};
