#pragma once

#include <chrono>
#include <functional>
#include <optional>

#include <QCoro/QCoroTask>
#include <QString>
#include <QUrl>

// Progress of the detector's start-up: a fraction from 0 to 1 and an English status line.
using DetectorProgress = std::function<void(double fraction, const QString &message)>;

// The detector's model file "best.rten": its folder under the application's data folder, the
// presence test and the one-time download with progress. Static operations only.
class ModelManager final
{
public:
    ModelManager() = delete;

    static inline const QString kModelFileName = QStringLiteral("best.rten");
    static inline const QString kModelUrlPath =
        QStringLiteral("/kestro/kestro_barcode_detector/resolve/main/best.rten");
    // A file of this size or less is not a model.
    static constexpr qint64 kMinimumBytes = 10'240'000;
    // The size progress is reported against when the server states none.
    static constexpr qint64 kAssumedBytes = 12'800'000;
    // The download is kept in memory whole: a larger answer is refused.
    static constexpr qint64 kMaximumBytes = 64LL * 1024 * 1024;
    static constexpr std::chrono::milliseconds kConnectTimeout{30'000};

    // Where the model is downloaded from: the configured hub (VELMORA_MODEL_HUB_URL, else the
    // API's base address) with the model's path, and the name the progress texts give it.
    struct Source
    {
        QUrl url;
        QString displayName;
    };
    static Source source();
    // The API's base address the program was started with (the hub when none is configured).
    static void setApiBaseUrl(QString address);

    // The application's data folder joined with "kestro_barcode_scanner/models", created; the
    // temporary folder's when that fails.
    static QCoro::Task<QString> getDefaultModelDirectory();
    static QCoro::Task<QString> getDefaultModelPath();

    // The file exists and is larger than kMinimumBytes.
    static bool modelExists(const QString &path);

    // Downloads the model unless a model is already at `path`.
    static QCoro::Task<void> ensureModel(QString path, DetectorProgress progress);
    // Downloads the model into `path`, replacing what is there. Any failure leaves no file at
    // `path` and throws DetectorError.
    static QCoro::Task<void> downloadModel(QString path, DetectorProgress progress);

    // Tests: another source, data folder or connection limit; nullopt restores the default.
    static void setSourceForTesting(std::optional<Source> source);
    static void setDataFolderForTesting(std::optional<QString> folder);
    static void setConnectTimeoutForTesting(std::optional<std::chrono::milliseconds> timeout);
};
