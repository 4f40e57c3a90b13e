/*
 * Finds a folder for the detector's model file and downloads the file when it is not there yet.
 * ensureModel ends early if a large enough file exists, else downloadModel fetches the whole body
 * into memory, checks it and only then writes it. The network handlers and the waiting coroutine
 * share one Transfer record: handlers note the first failure and abort, and the coroutine turns it
 * into an exception after the reply has finished. Source, folder and connection limit come from
 * file-level settings that tests can override.
 */
#include "app/barcode_detector/model_manager.h"

#include <memory>

#include <QCoro/QCoroSignal>
#include <QDir>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QStandardPaths>
#include <QTimer>

#include "build_defaults.h"

#include "app/barcode_detector/detector_error.h"
#include "platform/core/fixed_decimal.h"
#include "platform/files/private_files.h"
#include "platform/net/download_address.h"

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace {

// An empty optional means the normal choice applies; these settings are read anew at each use.
std::optional<ModelManager::Source> g_modelSourceOverride;
QString g_modelApiBaseUrl = QStringLiteral(VELMORA_DEFAULT_API_BASE_URL);
std::optional<QString> g_modelDataFolderOverride;
std::optional<std::chrono::milliseconds> g_modelConnectTimeoutOverride;

QString modelMegabytes(const double bytes)
{
    // Counts 1024 * 1024 bytes to the megabyte, so 12,800,000 bytes read as "12.2".
    return toStringAsFixed(bytes / 1024 / 1024, 1);
}

void modelReport(const DetectorProgress &progress, const double fraction, const QString &message)
{
    // Calling an empty std::function would throw, so callers may pass no progress at all.
    if (progress)
        progress(fraction, message);
}

// A folder that only this user can write to: the temporary folder is shared on some systems,
// and a model planted there would be handed to the detector library.
bool modelFolderIsPrivate(const QString &folder)
{
    // The outcome is not tested here. The checks below decide from the folder as it then is, and
    // the QFileInfo is created afterwards so that it sees the new permissions.
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
#ifdef Q_OS_UNIX
    const QFileInfo info(folder);
    return info.isDir() && !info.isSymLink() && info.ownerId() == ::getuid() &&
           !(info.permissions() & (QFile::WriteGroup | QFile::WriteOther));
#else
    return QFileInfo(folder).isDir();
#endif
}

QString modelFolderUnder(const QString &base)
{
    // An empty base would make the path relative to the working folder. An empty result tells
    // modelDirectoryNow that this place cannot be used.
    if (base.isEmpty())
        return {};
    const QString folder = QDir(base).filePath(QStringLiteral("kestro_barcode_scanner/models"));
    return private_files::makeFolder(folder) ? folder : QString();
}

QString modelDirectoryNow()
{
    const QString data = g_modelDataFolderOverride
                             ? *g_modelDataFolderOverride
                             : QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (const QString folder = modelFolderUnder(data); !folder.isEmpty())
        return folder;
    qDebug().noquote() << QStringLiteral("⚠️ ModelManager: data folder unavailable, using the "
                                         "temporary folder");
    const QString folder = modelFolderUnder(QDir::tempPath());
    // The temporary folder is the last resort, so failing here throws instead of trying elsewhere.
    if (folder.isEmpty() || !modelFolderIsPrivate(folder))
        throw DetectorError(QStringLiteral("No private folder for the barcode model"));
    return folder;
}

} // namespace

ModelManager::Source ModelManager::source()
{
    if (g_modelSourceOverride)
        return *g_modelSourceOverride;
    QString base = QStringLiteral(VELMORA_MODEL_HUB_URL);
    if (base.isEmpty())
        base = g_modelApiBaseUrl;
    // kModelUrlPath starts with a slash, so trailing ones are dropped: a base ending in "//" loses
    // both and the joined address has just one.
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    const QUrl url(base + kModelUrlPath);
    QString name = QStringLiteral(VELMORA_MODEL_HUB_NAME);
    if (name.isEmpty())
        name = url.host();
    return {url, name};
}

void ModelManager::setApiBaseUrl(QString address)
{
    g_modelApiBaseUrl = std::move(address);
}

void ModelManager::setSourceForTesting(std::optional<Source> source)
{
    g_modelSourceOverride = std::move(source);
}

void ModelManager::setDataFolderForTesting(std::optional<QString> folder)
{
    g_modelDataFolderOverride = std::move(folder);
}

void ModelManager::setConnectTimeoutForTesting(std::optional<std::chrono::milliseconds> timeout)
{
    g_modelConnectTimeoutOverride = timeout;
}

QCoro::Task<QString> ModelManager::getDefaultModelDirectory()
{
    co_return modelDirectoryNow();
}

QCoro::Task<QString> ModelManager::getDefaultModelPath()
{
    // A DetectorError from the folder choice reaches the caller when the task is awaited.
    co_return QDir(modelDirectoryNow()).filePath(kModelFileName);
}

bool ModelManager::modelExists(const QString &path)
{
    const QFileInfo info(path);
    // A folder of that name does not count, nor does a short file: one of 10,000,000 bytes is
    // downloaded again.
    return info.isFile() && info.size() > kMinimumBytes;
}

// The parameters are taken by value so that they live in the coroutine and not in the caller's
// temporaries.
QCoro::Task<void> ModelManager::ensureModel(QString path, DetectorProgress progress)
{
    if (modelExists(path)) {
        qDebug().noquote() << QStringLiteral("✅ Found existing model: %1 (%2 MB)")
                                  .arg(path, modelMegabytes(double(QFileInfo(path).size())));
        modelReport(progress, 1.0, QStringLiteral("Model already available"));
        co_return;
    }
    QCoro::Task<void> download = downloadModel(std::move(path), std::move(progress));
    co_await std::move(download);
}

QCoro::Task<void> ModelManager::downloadModel(QString path, DetectorProgress progress)
{
    // `path` may come from any caller, so its folder need not exist yet.
    QDir().mkpath(QFileInfo(path).absolutePath());
    try {
        const Source from = source();
        qDebug().noquote() << QStringLiteral("📥 Downloading barcode model");
        qDebug().noquote() << QStringLiteral("🔗 Source: ") + from.url.toString();
        qDebug().noquote() << QStringLiteral("📁 Destination: ") + path;
        modelReport(progress, 0.0, QStringLiteral("Connecting to %1...").arg(from.displayName));
        // The model is handed to a native library: never over plain HTTP to another machine.
        if (!downloadAddressAccepted(from.url))
            throw DetectorError(QStringLiteral("Refusing to download the model from ") +
                                from.url.toString());

        // Parented to nothing that the caller owns: deleted once the answer is read, never
        // inside one of its own signals.
        auto *network = new QNetworkAccessManager;
        QNetworkRequest request(from.url);
        // With this policy each redirect waits until redirectAllowed is emitted, which gives the
        // redirected handler below its say over every new address.
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                             QNetworkRequest::UserVerifiedRedirectPolicy);
        // Asks for the body without compression, so that the bytes received can be compared with
        // the declared length.
        request.setRawHeader("Accept-Encoding", "identity");
        QNetworkReply *reply = network->get(request);

        // Held by shared pointer because the signal handlers keep their own copies. `declared` is
        // the server's stated length and is used for checks; `total` serves only the progress
        // figures and starts at the assumed size.
        struct Transfer
        {
            QByteArray buffer;
            qint64 total = kAssumedBytes;
            std::optional<qint64> declared;
            bool answered = false;
            std::optional<QString> failure;
        };
        auto transfer = std::make_shared<Transfer>();
        const auto fail = [transfer, reply](const QString &message) {
            // The first reason is kept; errors that follow from the abort must not replace it.
            if (!transfer->failure)
                transfer->failure = message;
            // Aborting inside the reply's own signals is allowed; finished follows.
            QTimer::singleShot(0, reply, [reply] { reply->abort(); });
        };

        // Limits the wait for the first answer that is not a redirect, so a chain of redirects
        // shares the one limit. The time the body takes is not limited by it.
        QTimer connectTimer;
        connectTimer.setSingleShot(true);
        QObject::connect(&connectTimer, &QTimer::timeout, reply, [transfer, fail] {
            if (!transfer->answered)
                fail(QStringLiteral("Connection timed out"));
        });
        connectTimer.start(g_modelConnectTimeoutOverride.value_or(kConnectTimeout));

        QObject::connect(reply, &QNetworkReply::redirected, network, [reply, fail](const QUrl &to) {
            if (downloadAddressAccepted(to))
                emit reply->redirectAllowed();
            else
                fail(QStringLiteral("Refusing a redirect to ") + to.toString());
        });
        QObject::connect(
            reply, &QNetworkReply::metaDataChanged, network, [reply, transfer, fail, progress] {
                const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
                // The signal can come more than once, and before a status is known; only the first
                // final answer is evaluated.
                if (!status.isValid() || transfer->answered)
                    return;
                const int code = status.toInt();
                if (code >= 300 && code < 400)
                    return; // a redirect: the next answer counts
                // Set before the status is judged, so that an error answer is not reported as a
                // timeout.
                transfer->answered = true;
                if (code != 200)
                    return; // reported once the answer ends
                modelReport(progress, 0.1, QStringLiteral("Starting download..."));
                const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
                // A length that is missing or below 1 counts as not stated: `total` keeps its
                // assumed value and the completeness check is skipped.
                if (length.isValid() && length.toLongLong() >= 1) {
                    transfer->declared = length.toLongLong();
                    transfer->total = *transfer->declared;
                }
                // Refuses by the stated size, before the body is collected.
                if (transfer->declared && *transfer->declared > kMaximumBytes)
                    fail(QStringLiteral("Model download too large (%1 bytes)")
                             .arg(*transfer->declared));
            });
        QObject::connect(
            reply, &QNetworkReply::readyRead, network, [reply, transfer, fail, progress] {
                const int code = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
                if (transfer->failure || code != 200) {
                    // The data is read and dropped, so the body of an error answer never gets into
                    // the buffer.
                    reply->readAll();
                    return;
                }
                const QByteArray chunk = reply->readAll();
                if (chunk.isEmpty())
                    return;
                // Tested before appending, so the buffer stays within the limit even when the
                // server states no length.
                if (transfer->buffer.size() + chunk.size() > kMaximumBytes) {
                    fail(QStringLiteral("Model download too large (more than %1 bytes)")
                             .arg(kMaximumBytes));
                    return;
                }
                transfer->buffer.append(chunk);
                const double received = double(transfer->buffer.size());
                const double total = double(transfer->total);
                // The body takes the share from 0.1 to 0.9 of a stated length. With 6,400,000 of
                // 12,800,000 bytes the fraction is 0.1 + 0.8 * 0.5 = 0.5 and the text
                // "Downloading: 6.1 MB / 12.2 MB (50%)".
                modelReport(progress, 0.1 + 0.8 * received / total,
                            QStringLiteral("Downloading: %1 MB / %2 MB (%3%)")
                                .arg(modelMegabytes(received), modelMegabytes(total))
                                .arg(qint64(received / total * 100)));
            });

        // If the reply has already finished, its signal will not come again and waiting for it
        // would never end.
        if (!reply->isFinished()) {
            auto finished = qCoro(reply, &QNetworkReply::finished);
            co_await std::move(finished);
        }
        connectTimer.stop();
        // Everything needed from the reply is copied before the manager, which owns it, is
        // scheduled for deletion.
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        const QNetworkReply::NetworkError error = reply->error();
        const QString errorText = reply->errorString();
        reply->disconnect();
        network->deleteLater();

        // The recorded failure comes first, since an abort also leaves a general network error.
        // The status comes next, so a 404 reads "HTTP 404" and not Qt's own wording; without any
        // HTTP answer the network error text is used.
        if (transfer->failure)
            throw DetectorError(*transfer->failure);
        if (status.isValid() && status.toInt() != 200)
            throw DetectorError(
                QStringLiteral("Failed to download model: HTTP %1").arg(status.toInt()));
        if (error != QNetworkReply::NoError)
            throw DetectorError(errorText);
        // A body cut short is no model, whatever its size.
        if (transfer->declared && transfer->buffer.size() != *transfer->declared)
            throw DetectorError(QStringLiteral("Model download incomplete (%1 of %2 bytes)")
                                    .arg(transfer->buffer.size())
                                    .arg(*transfer->declared));

        modelReport(progress, 0.9, QStringLiteral("Saving model file..."));
        // Written whole or not at all: a half-written file must never pass for a model.
        QString writeError;
        if (!private_files::writeFile(path, transfer->buffer, &writeError))
            throw DetectorError(QStringLiteral("Failed to write model file: ") + writeError);
        const qint64 size = QFileInfo(path).size();
        qDebug().noquote() << QStringLiteral("✅ Model downloaded successfully: %1 MB")
                                  .arg(modelMegabytes(double(size)));
        // Catches a complete answer that is too small to be a model; the handler below then
        // removes the file just written.
        if (size < kMinimumBytes)
            throw DetectorError(
                QStringLiteral("Downloaded model appears corrupted (size: %1 bytes)").arg(size));
        modelReport(progress, 1.0, QStringLiteral("Model ready!"));
    } catch (...) {
        // Also removes a file that was there before the call, then passes the original exception
        // on unchanged.
        if (QFileInfo::exists(path))
            QFile::remove(path);
        throw;
    }
}
