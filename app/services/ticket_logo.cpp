/*
 * Keeps a local copy of the company's logo and turns it into printer bytes. The state is one
 * process-wide path plus two preference keys: load() restores the path, and sync() replaces path
 * and keys after a download or clears the path when the address is empty. Separately, escPos()
 * decodes whatever file it is given and hands the image to escPosRaster(), which reduces it to one
 * bit per dot and packs the dots into GS v 0 bands.
 */
#include "app/services/ticket_logo.h"

#include <algorithm>
#include <memory>
#include <stdexcept>

#include <QCoroNetworkReply>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QStandardPaths>
#include <QTimer>
#include <QUrl>

#include "platform/files/private_files.h"
#include "platform/preferences/preferences.h"

namespace {

// Touched on the UI thread only.
std::optional<QString> &storedPath()
{
    static std::optional<QString> path;
    return path;
}

// A file this class wrote: in the logo folder and named "ticket_logo...". An older stored path
// naming anything else is never deleted.
bool isLogoFileIn(const QString &path, const QString &folder)
{
    const QFileInfo info(path);
    return info.fileName().startsWith(QLatin1String("ticket_logo")) &&
           QDir(info.absolutePath()) == QDir(folder);
}

} // namespace

QCoro::Task<void> TicketLogo::load(const Preferences &preferences)
{
    const std::optional<QString> path = preferences.getString(kPathKey);
    // An unset path makes sync() download again even when the address has not changed.
    if (path && !path->isEmpty() && QFileInfo(*path).isFile())
        storedPath() = *path;
    else
        storedPath().reset();
    co_return;
}

const std::optional<QString> &TicketLogo::currentPath()
{
    return storedPath();
}

QString TicketLogo::defaultFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}

QString TicketLogo::extensionFor(const QByteArray &contentType)
{
    // Parameters and letter case are ignored: "Image/PNG; q=1" becomes "image/png". A missing
    // header gives an empty type, which ends as ".img".
    const QByteArray type = contentType.split(';').first().trimmed().toLower();
    if (type == "image/png")
        return QStringLiteral(".png");
    if (type == "image/jpeg" || type == "image/jpg" || type == "image/pjpeg")
        return QStringLiteral(".jpg");
    if (type == "image/gif")
        return QStringLiteral(".gif");
    if (type == "image/webp")
        return QStringLiteral(".webp");
    if (type == "image/bmp" || type == "image/x-ms-bmp")
        return QStringLiteral(".bmp");
    if (type == "image/svg+xml")
        return QStringLiteral(".svg");
    return QStringLiteral(".img");
}

// The preferences and the network manager are held by reference across the wait, so both must
// outlive the task.
QCoro::Task<void> TicketLogo::sync(Preferences &preferences, QNetworkAccessManager &network,
                                   std::optional<QString> address, QString folder,
                                   std::chrono::milliseconds timeout)
{
    const QString newAddress = address.value_or(QString()).trimmed();
    const QString savedAddress = preferences.getString(kUrlKey).value_or(QString());
    // An unchanged address is enough to stop only when its file is known; with no address before
    // or now there is nothing to remove either.
    if (newAddress == savedAddress && (newAddress.isEmpty() || storedPath()))
        co_return;
    if (folder.isEmpty())
        folder = defaultFolder();
    const std::optional<QString> oldPath = preferences.getString(kPathKey);

    std::optional<QString> newPath;
    if (!newAddress.isEmpty()) {
        const QUrl url(newAddress, QUrl::StrictMode);
        const QString scheme = url.scheme().toLower();
        if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
            throw std::runtime_error("Dirección del logo no válida");

        QNetworkRequest request(url);
        // The pointer owns the reply, so each return or throw below also frees it.
        std::unique_ptr<QNetworkReply> reply(network.get(request));
        bool timedOut = false;
        QTimer timer;
        timer.setSingleShot(true);
        QNetworkReply *pending = reply.get();
        QObject::connect(&timer, &QTimer::timeout, pending, [pending, &timedOut] {
            // Set before abort(), which itself finishes the reply and so ends the wait below; the
            // flag is what tells a time-out from another failed request.
            timedOut = true;
            pending->abort();
        });
        timer.start(timeout);
        co_await qCoro(pending).waitForFinished();
        timer.stop();
        if (timedOut)
            throw std::runtime_error("Tiempo agotado al descargar el logo");
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        // An HTTP status (even an error one) is an answer; no status is a failed request.
        if (status == 0)
            throw std::runtime_error(reply->errorString().toStdString());
        const QByteArray body = reply->readAll();
        // The saved address is not updated here, so the next call with this address tries the
        // download again.
        if (status != 200 || body.isEmpty())
            co_return;

        if (!private_files::makeFolder(folder))
            throw std::runtime_error("No se pudo crear la carpeta del logo");
        // The base name is fixed, so a new logo of the same type overwrites the previous file.
        const QString path = QDir(folder).filePath(
            QStringLiteral("ticket_logo") +
            extensionFor(reply->header(QNetworkRequest::ContentTypeHeader).toByteArray()));
        QString writeError;
        if (!private_files::writeFile(path, body, &writeError))
            throw std::runtime_error("No se pudo guardar el logo: " + writeError.toStdString());
        newPath = path;
    }

    // Deletes the old file only once its replacement is written. When a PNG gives way to a JPEG
    // the ".png" goes; when both paths are equal the file already holds the new logo and must
    // stay. With no new address, the old file is removed without a replacement.
    if (oldPath && !oldPath->isEmpty() && oldPath != newPath && isLogoFileIn(*oldPath, folder))
        QFile::remove(*oldPath);

    // No co_await separates these writes, so other code on the UI thread cannot run between them
    // and find a new path beside the old address.
    storedPath() = newPath;
    preferences.setString(kUrlKey, newAddress);
    if (newPath)
        preferences.setString(kPathKey, *newPath);
    else
        preferences.remove(kPathKey);
}

QCoro::Task<QByteArray> TicketLogo::escPos(QString path, int paperWidth)
{
    // Every failure, exceptions included, becomes an empty result, so the caller needs no error
    // handling of its own.
    try {
        if (path.isEmpty())
            co_return QByteArray();
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            co_return QByteArray();
        QImage image;
        if (!image.loadFromData(file.readAll()))
            co_return QByteArray();
        co_return escPosRaster(image, paperWidth);
    } catch (...) {
        co_return QByteArray();
    }
}

QByteArray TicketLogo::escPosRaster(const QImage &source, const int paperWidth)
{
    if (source.isNull())
        return {};
    const int maxWidth = paperWidth > 58 ? 384 : 256;
    QImage image = source;
    if (image.width() > maxWidth) {
        // An 800 x 200 image on 80 mm paper becomes 384 x 96. The minimum of 1 keeps a very flat
        // image from rounding to no rows.
        const int height =
            std::max(1, qRound(double(image.height()) * maxWidth / double(image.width())));
        image = image.scaled(maxWidth, height, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    }
    const int width = image.width();
    const int height = image.height();
    // Rounded up to whole bytes: 100 dots take 13 bytes, and the last 4 bits stay blank.
    const int bytesPerRow = (width + 7) / 8;
    // GS v 0 counts rows and row bytes in two bytes each.
    if (height > 0xFFFF || bytesPerRow > 0xFFFF)
        return {};

    const bool grey =
        image.format() == QImage::Format_Grayscale8 || image.format() == QImage::Format_Grayscale16;
    // Leaves two layouts for the loop to read: one byte per pixel, or a QRgb whose colours are not
    // premultiplied by alpha.
    image = image.convertToFormat(grey ? QImage::Format_Grayscale8 : QImage::Format_ARGB32);
    QByteArray raster(qsizetype(bytesPerRow) * height, '\0');
    for (int y = 0; y < height; ++y) {
        const uchar *line = image.constScanLine(y);
        for (int x = 0; x < width; ++x) {
            double luminance = 0;
            double alpha = 1;
            if (grey) {
                luminance = line[x] / 255.0;
            } else {
                const QRgb pixel = reinterpret_cast<const QRgb *>(line)[x];
                luminance = 0.299 * (qRed(pixel) / 255.0) + 0.587 * (qGreen(pixel) / 255.0) +
                            0.114 * (qBlue(pixel) / 255.0);
                alpha = qAlpha(pixel) / 255.0;
            }
            // Black needs darkness and opacity together: an opaque pixel of luminance 0.4 scores
            // 0.6 and prints, while a fully transparent one scores 0. The leftmost dot is the
            // highest bit, so x = 10 sets 0x20 in byte 1.
            if ((1 - luminance) * alpha > 0.5)
                raster[qsizetype(y) * bytesPerRow + x / 8] |= char(0x80 >> (x % 8));
        }
    }
    // A tall picture goes in bands: many printers refuse one GS v 0 of more rows than this.
    QByteArray bytes;
    // A height of 5000 gives bands of 2303, 2303 and 394 rows.
    for (int top = 0; top < height; top += kMaxRasterBandRows) {
        const int rows = std::min(kMaxRasterBandRows, height - top);
        // The length is explicit because the command ends in a zero byte, which would otherwise be
        // taken as the end of the string.
        bytes += QByteArray("\x1d\x76\x30\x00", 4);
        // Low byte first: 2303 rows are sent as 0xFF, 0x08.
        bytes.append(char(bytesPerRow & 0xFF)).append(char(bytesPerRow >> 8));
        bytes.append(char(rows & 0xFF)).append(char(rows >> 8));
        bytes += raster.mid(qsizetype(top) * bytesPerRow, qsizetype(rows) * bytesPerRow);
    }
    bytes += '\n';
    return bytes;
}
