#pragma once

#include <chrono>
#include <optional>

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>

class Preferences;
class QImage;
class QNetworkAccessManager;

// The company's ticket logo as a local file. The path is process-wide: it is restored when the
// branches load, replaced by every completed download and read by whatever builds a receipt.
class TicketLogo final
{
public:
    static inline const QString kUrlKey = QStringLiteral("ticket_logo_url");
    static inline const QString kPathKey = QStringLiteral("ticket_logo_path");
    static constexpr std::chrono::milliseconds kDownloadTimeout{30000};
    // The most rows one GS v 0 band carries; a taller logo is sent in several bands.
    static constexpr int kMaxRasterBandRows = 2303;

    TicketLogo() = delete;

    // currentPath becomes the stored "ticket_logo_path" when that file exists, else none. The
    // key is left as it is, so a later download can restore the file.
    static QCoro::Task<void> load(const Preferences &preferences);
    // None until load() or sync() found or wrote the file.
    static const std::optional<QString> &currentPath();

    // Keeps the local copy of the logo at `address` (trimmed; empty or none removes it).
    // Downloads only when the address changed or the file is not known. The file is
    // "ticket_logo" with an extension chosen from the answer's content type, in `folder` (the
    // application's data folder when empty): nothing of the address names it. A failure of the
    // request, a time-out or an address that is not http(s) throws before anything changes;
    // an answer other than 200 or an empty body changes nothing.
    static QCoro::Task<void> sync(Preferences &preferences, QNetworkAccessManager &network,
                                  std::optional<QString> address, QString folder = {},
                                  std::chrono::milliseconds timeout = kDownloadTimeout);

    // The logo of `path` as an ESC/POS raster (GS v 0) for a paper of `paperWidth` mm: at most
    // 384 dots wide above 58 mm, else 256, in bands of at most kMaxRasterBandRows rows. Empty
    // when there is no usable image.
    static QCoro::Task<QByteArray> escPos(QString path, int paperWidth);
    static QByteArray escPosRaster(const QImage &image, int paperWidth);

    // The application's data folder.
    static QString defaultFolder();
    // ".png", ".jpg", ".gif", ".webp", ".bmp", ".svg"; ".img" for any other type.
    static QString extensionFor(const QByteArray &contentType);
};
