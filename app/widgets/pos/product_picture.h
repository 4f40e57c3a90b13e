#pragma once

#include <QCache>
#include <QImage>
#include <QObject>
#include <QSet>
#include <QString>

class QNetworkAccessManager;

// Where a product's picture comes from. The one rule for every product picture of the point of
// sale (catalogue cards, list rows, ticket lines): an emoji or an empty text has no picture; an
// https address is downloaded; any other text is a file, read only when it lies inside the
// application's own images folder, so that a path written by the server cannot make the device
// show (or probe) files elsewhere. A plain http address is not loaded.
struct ProductPictureSource
{
    enum class Kind { none, address, file };

    Kind kind = Kind::none;
    QString location; // the address, or the file's full path

    static ProductPictureSource of(const QString &imageText);
    bool operator==(const ProductPictureSource &) const = default;
};

// True when the text holds a character at U+1F300 or above (a picture typed as an emoji).
bool isLikelyEmoji(const QString &text);

// The application's images folder ("images" under its data folder).
QString productImagesFolder();
// Tests and the render tool point it elsewhere; an empty text restores the default.
void setProductImagesFolder(const QString &folder);

// Decoded product pictures, shared by every thumbnail of the process (like QPixmapCache):
// network pictures are decoded at 400 pixels wide, files at most that wide too; the least used
// go first beyond 64 MiB.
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
