#pragma once

#include <optional>

#include <QHash>
#include <QObject>
#include <QPixmap>
#include <QSet>
#include <QString>

class QNetworkAccessManager;
class QNetworkReply;

// Product pictures: the folder of the pictures picked on this device, and what may be read.
// A picture the user picks is copied into that folder and the product keeps the copy's path;
// a local path is read only when it lies inside the folder, so a path that came from the server
// (or from another device) is never opened. Addresses beginning "http://" or "https://" are
// downloaded.
namespace ProductImages {

// <application data>/product_images; made when missing.
QString folder();
// Copies the picked file into the folder under a new name (the extension kept, lower case) and
// answers the copy's path. std::runtime_error when it cannot be read or copied.
QString importPicked(const QString &path);
// True for a text that holds a code point at U+1F300 or above (an emoji standing in for a
// photo); false for a blank text.
bool isLikelyEmoji(const QString &text);
bool isNetworkAddress(const QString &text);
// The file an image text may be read from: an existing file inside the folder; none otherwise.
std::optional<QString> readableLocalFile(const QString &text);

} // namespace ProductImages

// The decoded product pictures of the process, by image text, 400 px wide at most. Asking for a
// picture that is not ready starts its loading; `loaded` tells when it is (also after a
// failure, which is remembered: the picture then stays null).
class ProductImageCache final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ProductImageCache)

public:
    static constexpr int kDecodeWidth = 400;

    static ProductImageCache &instance();

    // Null while loading, after a failure, and for texts that name no readable picture (blank,
    // emoji, a local path outside the pictures folder, anything else).
    QPixmap pixmap(const QString &text);
    bool failed(const QString &text) const { return m_failed.contains(text); }

signals:
    void loaded(const QString &text);

private:
    ProductImageCache();
    void download(const QString &address);
    void finishDownload(QNetworkReply *reply, const QString &address);

    QNetworkAccessManager *m_network = nullptr;
    QHash<QString, QPixmap> m_pixmaps;
    QSet<QString> m_failed;
    QSet<QString> m_loading;
};
