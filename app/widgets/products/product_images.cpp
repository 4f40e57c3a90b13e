/*
 * Turns a product's image text into a decoded pixmap, read from the pictures folder or downloaded.
 * pixmap() trims the text into a key and tries the remembered failures, the finished pictures,
 * then the network or the local file. A local picture is decoded within the call; a download ends
 * in finishDownload(), which moves the key from m_loading to m_pixmaps or m_failed and emits
 * loaded, after which pixmap() has the final answer. Both ways share one decoding helper.
 */
#include "app/widgets/products/product_images.h"

#include <stdexcept>

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QRegularExpression>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QStandardPaths>
#include <QUuid>

using namespace Qt::StringLiterals;

namespace {

// Pictures larger than this are not downloaded.
constexpr qint64 kMaxDownloadBytes = 15 * 1024 * 1024;
// Counts time in which no bytes move, not the whole transfer, so a slow but steady download may
// last longer.
constexpr int kDownloadTimeoutMs = 30'000;

// The target size is set before read(), so the reduced picture is what comes back: 4000x3000 gives
// 400x300. Integer division would make a 10000x10 strip 0 high, hence the minimum of 1. A failed
// read gives a null image, which both callers record as a failure.
QImage decodeProductImage(QImageReader &reader)
{
    // Applies the orientation kept in the file's metadata, so a photo taken sideways comes out
    // upright.
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    if (size.isValid() && size.width() > ProductImageCache::kDecodeWidth)
        reader.setScaledSize(
            QSize(ProductImageCache::kDecodeWidth,
                  std::max(1, size.height() * ProductImageCache::kDecodeWidth / size.width())));
    return reader.read();
}

} // namespace

namespace ProductImages {

QString folder()
{
    const QString base = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    const QString path = QDir(base).filePath(u"product_images"_s);
    QDir().mkpath(path);
    return path;
}

QString importPicked(const QString &path)
{
    const QFileInfo source(path);
    if (!source.isFile() || !source.isReadable())
        throw std::runtime_error("La imagen elegida no se puede leer.");
    QString extension = source.suffix().toLower();
    // Keeps the suffix to plain letters and digits, so nothing in the picked name can shape the
    // target path; "JPG" becomes "jpg", and a file without a suffix gets the bare UUID.
    extension.remove(QRegularExpression(u"[^a-z0-9]"_s));
    const QString name = QUuid::createUuid().toString(QUuid::WithoutBraces) +
                         (extension.isEmpty() ? QString() : u"."_s + extension.left(8));
    const QString target = QDir(folder()).filePath(name);
    // QFile::copy never overwrites; the fresh UUID keeps two picks of the same file apart.
    if (!QFile::copy(source.absoluteFilePath(), target))
        throw std::runtime_error("No se pudo copiar la imagen elegida.");
    return target;
}

bool isLikelyEmoji(const QString &text)
{
    if (text.trimmed().isEmpty())
        return false;
    // toUcs4() joins surrogate pairs first: U+1F600 is stored as D83D DE00, and neither half alone
    // would reach the limit.
    for (const char32_t codePoint : text.toUcs4()) {
        if (codePoint >= 0x1F300)
            return true;
    }
    return false;
}

bool isNetworkAddress(const QString &text)
{
    const QString trimmed = text.trimmed();
    return trimmed.startsWith(u"http://"_s) || trimmed.startsWith(u"https://"_s);
}

std::optional<QString> readableLocalFile(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty() || isNetworkAddress(trimmed) || isLikelyEmoji(trimmed))
        return std::nullopt;
    // Only a plain local path: no URL scheme and no network share.
    if (trimmed.startsWith(u"\\\\"_s) || trimmed.startsWith(u"//"_s) || trimmed.contains(u"://"_s))
        return std::nullopt;
    const QFileInfo file(trimmed);
    if (!file.isAbsolute() || !file.isFile())
        return std::nullopt;
    const QString canonical = file.canonicalFilePath();
    const QString root = QFileInfo(folder()).canonicalFilePath();
    // Both paths are canonical, so ".." and symbolic links are already resolved and a link leading
    // out of the folder fails here. The added "/" keeps a sibling such as "product_images_old"
    // from matching the prefix.
    if (canonical.isEmpty() || root.isEmpty() || !canonical.startsWith(root + u'/'))
        return std::nullopt;
    return canonical;
}

} // namespace ProductImages

ProductImageCache &ProductImageCache::instance()
{
    // Lives as long as the application object.
    static ProductImageCache *cache = [] {
        auto *made = new ProductImageCache();
        made->setParent(QCoreApplication::instance());
        return made;
    }();
    return *cache;
}

ProductImageCache::ProductImageCache() = default;

QPixmap ProductImageCache::pixmap(const QString &text)
{
    const QString key = text.trimmed();
    // Nothing takes an entry out of m_failed, so a text that failed once stays null for the rest
    // of the process instead of being tried on each call.
    if (key.isEmpty() || ProductImages::isLikelyEmoji(key) || m_failed.contains(key))
        return {};
    if (const auto it = m_pixmaps.constFind(key); it != m_pixmaps.constEnd())
        return *it;
    if (ProductImages::isNetworkAddress(key)) {
        download(key);
        return {};
    }
    const std::optional<QString> file = ProductImages::readableLocalFile(key);
    if (!file) {
        m_failed.insert(key);
        return {};
    }
    QImageReader reader(*file);
    const QImage image = decodeProductImage(reader);
    if (image.isNull()) {
        m_failed.insert(key);
        return {};
    }
    const QPixmap pixmap = QPixmap::fromImage(image);
    m_pixmaps.insert(key, pixmap);
    return pixmap;
}

void ProductImageCache::download(const QString &address)
{
    if (m_loading.contains(address))
        return;
    if (!m_network)
        m_network = new QNetworkAccessManager(this);
    m_loading.insert(address);
    QNetworkRequest request{QUrl(address)};
    request.setTransferTimeout(kDownloadTimeoutMs);
    // A redirect may not leave HTTPS for plain HTTP.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::NoLessSafeRedirectPolicy);
    QNetworkReply *reply = m_network->get(request);
    connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64) {
        // Judged by the bytes that have arrived, not by an announced size. abort() still leads to
        // finished, with an error set, so finishDownload() records the address as failed.
        if (received > kMaxDownloadBytes)
            reply->abort();
    });
    connect(reply, &QNetworkReply::finished, this,
            [this, reply, address] { finishDownload(reply, address); });
}

void ProductImageCache::finishDownload(QNetworkReply *reply, const QString &address)
{
    // Deleted later because this runs inside the reply's own signal.
    reply->deleteLater();
    m_loading.remove(address);
    QImage image;
    if (reply->error() == QNetworkReply::NoError) {
        const QByteArray bytes = reply->readAll();
        QBuffer buffer;
        buffer.setData(bytes);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer);
        image = decodeProductImage(reader);
    }
    if (image.isNull())
        m_failed.insert(address);
    else
        m_pixmaps.insert(address, QPixmap::fromImage(image));
    // Emitted after the sets are updated, so a receiver may call pixmap() straight from its slot.
    emit loaded(address);
}
