/*
 * Loads product pictures and keeps them decoded in memory, keyed by location. picture() is the way
 * in: it answers from the cache, reads a file on the spot, or starts a download and returns a null
 * image for now. When a download ends, its result is stored first and pictureReady is emitted
 * afterwards, so a listener that asks again finds it. A location that failed is remembered and not
 * tried again until clear().
 */
#include "app/widgets/pos/product_picture.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QImageReader>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>

namespace {

// Pictures larger than this are not downloaded.
constexpr qint64 kMaxProductPictureBytes = 15 * 1024 * 1024;

// Sets the target size before read(), so the reader delivers the image already reduced. A
// 1600x1200 picture becomes 400x300; one at most 400 wide keeps its size. The height is at least
// 1, because 4000x5 would otherwise round down to 0.
QImage decodeProductPicture(QImageReader &reader)
{
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    if (size.isValid() && size.width() > ProductPictureCache::kDecodeWidth) {
        const int height =
            qMax(1, int(qint64(size.height()) * ProductPictureCache::kDecodeWidth / size.width()));
        reader.setScaledSize(QSize(ProductPictureCache::kDecodeWidth, height));
    }
    return reader.read();
}

} // namespace

ProductPictureCache::ProductPictureCache() : QObject(QCoreApplication::instance()) {}

// The cache is a child of the application object and dies with it; the QPointer then turns null,
// and a later call makes a new cache instead of using a dangling one.
ProductPictureCache &ProductPictureCache::shared()
{
    static QPointer<ProductPictureCache> cache;
    if (!cache)
        cache = new ProductPictureCache();
    return *cache;
}

void ProductPictureCache::clear()
{
    // Downloads under way are not cancelled: m_loading stays as it is, and their results still
    // enter the emptied cache.
    m_images.clear();
    m_failed.clear();
}

bool ProductPictureCache::failed(const ProductPictureSource &source) const
{
    return m_failed.contains(source.location);
}

QImage ProductPictureCache::picture(const ProductPictureSource &source)
{
    if (source.kind == ProductPictureSource::Kind::none)
        return {};
    if (const QImage *found = m_images.object(source.location))
        return *found;
    if (m_failed.contains(source.location))
        return {};
    if (source.kind == ProductPictureSource::Kind::address) {
        download(source.location);
        return {};
    }
    QImageReader reader(source.location);
    const QImage image = decodeProductPicture(reader);
    if (image.isNull()) {
        m_failed.insert(source.location);
        return {};
    }
    // QCache owns the copy and counts its cost in KiB: 400x300 at 4 bytes a pixel is 480000 bytes,
    // so 468. The minimum of 1 keeps tiny pictures from counting as free.
    m_images.insert(source.location, new QImage(image),
                    qMax<qsizetype>(1, image.sizeInBytes() / 1024));
    return image;
}

void ProductPictureCache::download(const QString &address)
{
    // Widgets ask again on each repaint, so an address already being fetched must not start a
    // second request.
    if (m_loading.contains(address))
        return;
    m_loading.insert(address);
    if (!m_network)
        m_network = new QNetworkAccessManager(this);
    QNetworkRequest request{QUrl(address)};
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setTransferTimeout(30000);
    QNetworkReply *reply = m_network->get(request);
    // abort() makes the reply finish with an error, so an oversized picture ends up in m_failed
    // through the handler below.
    connect(reply, &QNetworkReply::downloadProgress, reply, [reply](const qint64 received, qint64) {
        if (received > kMaxProductPictureBytes)
            reply->abort();
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply, address] {
        reply->deleteLater();
        m_loading.remove(address);
        QImage image;
        if (reply->error() == QNetworkReply::NoError) {
            QByteArray bytes = reply->readAll();
            QBuffer buffer(&bytes);
            buffer.open(QIODevice::ReadOnly);
            QImageReader reader(&buffer);
            image = decodeProductPicture(reader);
        }
        if (image.isNull())
            m_failed.insert(address);
        else
            m_images.insert(address, new QImage(image),
                            qMax<qsizetype>(1, image.sizeInBytes() / 1024));
        emit pictureReady(address);
    });
}
