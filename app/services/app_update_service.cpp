/*
 * Finds, downloads and starts a newer Windows installer in three separate steps: buscar reads the
 * published list, an AppUpdateDescarga writes the file, and instalarWindows starts it. No path is
 * handed from step to step; it is derived from the version in _instaladorWindows, so the last two
 * steps need the same AppUpdate. A download is driven by its reply's signals: readyRead feeds
 * leer, and finished leads to alTerminar. It ends through alTerminar, fallar, cancelar or
 * destruction, and m_cerrada then turns the later slots into no-ops.
 */
#include "app/services/app_update_service.h"

#include <QCoreApplication>
#include <QCoro/QCoroNetworkReply>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTimer>

#include "app/services/build_settings.h"
#include "platform/core/double_text.h"
#include "platform/core/json.h"
#include "platform/net/download_address.h"

#ifdef Q_OS_WIN
#include "app/services/win32/installer_win32.h"
#endif

namespace {

// The version without what follows its first "+" or "-", as whole-number pieces.
QList<qint64> updateVersionPieces(const QString &version)
{
    // Finds whichever sign comes first: "1.10.0-beta+3" is cut at the "-" and gives 1, 10, 0.
    const qsizetype cut = version.indexOf(QRegularExpression(QStringLiteral("[+-]")));
    const QString core = cut < 0 ? version : version.left(cut);
    QList<qint64> pieces;
    for (const QString &piece : core.split(u'.')) {
        bool ok = false;
        // A number too large for qint64 leaves ok false and so counts as 0, like a piece that is
        // no number: "1.x.3" gives 1, 0, 3.
        const qint64 value = fitsNumberText(piece) ? piece.trimmed().toLongLong(&ok) : 0;
        pieces.append(ok ? value : 0);
    }
    return pieces;
}

// The waiting coroutine can be resumed from the reply's own finished signal, where deleting the
// sender directly would be unsafe; deleteLater waits for the event loop.
struct UpdateReplyDeleter
{
    void operator()(QNetworkReply *reply) const { reply->deleteLater(); }
};

} // namespace

AppUpdateService::AppUpdateService(Config config, QObject *parent)
    : QObject(parent), m_config(std::move(config)), m_network(new QNetworkAccessManager(this))
{
    // kDescargasPath brings its own leading slash, so trailing ones are dropped to avoid a doubled
    // slash in the request address.
    while (m_config.baseUrl.endsWith(u'/'))
        m_config.baseUrl.chop(1);
}

AppUpdateService::~AppUpdateService() = default;

AppUpdateService::Config AppUpdateService::defaultConfig(const QString &baseUrl)
{
    Config config;
    config.baseUrl = baseUrl;
    config.runningVersion = QCoreApplication::applicationVersion();
    config.tempFolder = QStandardPaths::writableLocation(QStandardPaths::TempLocation);
    config.publisher = updatePublisherSetting();
    return config;
}

// Compares piece by piece as numbers, and the first difference decides: "1.10" is newer than
// "1.9.5" because 10 > 9. "2.0" against "2" is equal after padding with 0, so it is not newer.
bool AppUpdateService::esMasNueva(const QString &candidate, const QString &running)
{
    const QList<qint64> a = updateVersionPieces(candidate);
    const QList<qint64> b = updateVersionPieces(running);
    const qsizetype length = std::max(a.size(), b.size());
    for (qsizetype i = 0; i < length; ++i) {
        const qint64 x = i < a.size() ? a[i] : 0;
        const qint64 y = i < b.size() ? b[i] : 0;
        if (x != y)
            return x > y;
    }
    return false;
}

bool AppUpdateService::versionAceptada(const QString &version)
{
    static const QRegularExpression pattern(QStringLiteral("^[0-9]{1,9}(\\.[0-9]{1,9}){0,3}$"));
    return pattern.match(version).hasMatch();
}

bool AppUpdateService::direccionAceptada(const QUrl &url)
{
    return downloadAddressAccepted(url);
}

QCoro::Task<std::optional<AppUpdate>> AppUpdateService::buscar()
{
    try {
        QNetworkRequest request(QUrl(m_config.baseUrl + kDescargasPath));
        request.setTransferTimeout(int(m_config.checkTimeout.count()));
        const std::unique_ptr<QNetworkReply, UpdateReplyDeleter> reply(m_network->get(request));
        QNetworkReply *raw = reply.get();
        // The transfer timeout restarts whenever data arrives, so a slow trickle could go on past
        // it; this timer bounds the whole request. It is a child of the reply and dies with it,
        // and its abort ends the wait below with an error.
        auto *limit = new QTimer(raw);
        limit->setSingleShot(true);
        connect(limit, &QTimer::timeout, raw, &QNetworkReply::abort);
        limit->start(m_config.checkTimeout);
        co_await raw;
        if (raw->error() != QNetworkReply::NoError ||
            raw->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() != 200)
            co_return std::nullopt;

        const Json answer = json::parse(raw->readAll(), json::limits::serverAnswer);
        if (!answer.is_object())
            co_return std::nullopt;
        const Json *descargas = json::list(answer, {"descargas"});
        // Stays an empty object when no entry matches, so version and url come out empty below and
        // the answer is "no update".
        Json windows = Json::object();
        if (descargas) {
            for (const Json &entry : *descargas) {
                // An entry that is no object rejects the whole list, but only if it stands before
                // the first "windows" entry, where the loop stops.
                if (!entry.is_object())
                    co_return std::nullopt;
                const auto plataforma = entry.find("plataforma");
                if (plataforma != entry.end() && *plataforma == "windows") {
                    windows = entry;
                    break;
                }
            }
        }
        const QString version = json::text(windows, {"version"}).value_or(QString()).trimmed();
        const QString url = json::text(windows, {"url"}).value_or(QString()).trimmed();
        if (version.isEmpty() || url.isEmpty())
            co_return std::nullopt;
        // Checked before the comparison, since esMasNueva would read a malformed piece as 0
        // instead of refusing it.
        if (!versionAceptada(version) || !direccionAceptada(QUrl(url))) {
            qDebug().noquote() << QStringLiteral(
                "[Actualización] Se ignoró una versión publicada con versión o dirección no "
                "válida.");
            co_return std::nullopt;
        }
        if (!esMasNueva(version, m_config.runningVersion))
            co_return std::nullopt;
        co_return AppUpdate{version, url};
    } catch (...) {
        co_return std::nullopt;
    }
}

QString AppUpdateService::_instaladorWindows(const AppUpdate &update) const
{
    if (!versionAceptada(update.version))
        throw AppUpdateException(AppUpdateDescarga::kFallida);
    return QDir(m_config.tempFolder)
        .filePath(QStringLiteral("Velmora-Setup-") + update.version + QStringLiteral(".exe"));
}

AppUpdateDescarga *AppUpdateService::_descargarWindows(const AppUpdate &update,
                                                       QObject *parent) const
{
    QString destino;
    try {
        destino = _instaladorWindows(update);
    } catch (const AppUpdateException &) {
        // An empty destination makes the download fail before any request.
    }
    return new AppUpdateDescarga(QUrl(update.url), destino, parent);
}

QCoro::Task<void> AppUpdateService::instalarWindows(AppUpdate update)
{
#ifdef Q_OS_WIN
    // Throws for a version that is not accepted, before anything is started; the caller receives
    // it on awaiting the task.
    const QString path = QDir::toNativeSeparators(_instaladorWindows(update));
    const InstallerStart result = VerifyAndStartInstaller(
        path.toStdWString(), m_config.publisher.toStdWString(),
        {L"/VERYSILENT", L"/SUPPRESSMSGBOXES", L"/NORESTART", L"/CLOSEAPPLICATIONS"});
    switch (result) {
    case InstallerStart::started:
        // The installer closes and replaces this program: end at once.
        QCoreApplication::exit(0);
        // exit only asks the event loop to stop and then returns, so the coroutine must leave here
        // or it would reach the throw below.
        co_return;
    case InstallerStart::notVerified:
        throw AppUpdateException(
            QStringLiteral("El instalador no tiene una firma válida de Velmora."));
    case InstallerStart::notStarted:
        break;
    }
    throw AppUpdateException(QStringLiteral("No se pudo abrir el instalador."));
#else
    Q_UNUSED(update)
    throw AppUpdateException(
        QStringLiteral("La instalación automática solo está disponible en Windows."));
    // Never reached, but its presence makes this branch a coroutine too, so the exception arrives
    // through the awaited task as on Windows.
    co_return;
#endif
}

AppUpdateDescarga::AppUpdateDescarga(QUrl url, QString destino, QObject *parent)
    : QObject(parent), m_url(std::move(url)), m_destino(std::move(destino))
{
    // Started on the next turn, so that the caller connects first.
    QTimer::singleShot(0, this, &AppUpdateDescarga::empezar);
}

AppUpdateDescarga::~AppUpdateDescarga()
{
    // Set before abort, which emits finished synchronously: alTerminar would otherwise run and
    // report from an object being destroyed.
    m_cerrada = true;
    if (m_reply)
        m_reply->abort();
}

// Ends the download without a signal. It also works before empezar has run, which then finds
// m_cerrada set and sends no request.
void AppUpdateDescarga::cancelar()
{
    m_cerrada = true;
    if (m_reply) {
        m_reply->abort();
        m_reply->deleteLater();
        m_reply = nullptr;
    }
    m_file.reset();
}

void AppUpdateDescarga::empezar()
{
    if (m_cerrada)
        return;
    if (m_destino.isEmpty() || !AppUpdateService::direccionAceptada(m_url)) {
        fallar(kFallida);
        return;
    }
    m_network = new QNetworkAccessManager(this);
    QNetworkRequest request(m_url);
    // Every redirect is checked against the same rule as the first address.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::UserVerifiedRedirectPolicy);
    // The body as sent: a stated length then counts the bytes written to disk.
    request.setRawHeader("Accept-Encoding", "identity");
    m_reply = m_network->get(request);
    QNetworkReply *reply = m_reply;
    connect(reply, &QNetworkReply::redirected, this, [this, reply](const QUrl &target) {
        if (AppUpdateService::direccionAceptada(target))
            emit reply->redirectAllowed();
        else // the reply waits for an answer; it is aborted once this signal has returned
            QTimer::singleShot(0, this, [this] { fallar(kFallida); });
    });
    connect(reply, &QNetworkReply::readyRead, this, &AppUpdateDescarga::leer);
    connect(reply, &QNetworkReply::finished, this, &AppUpdateDescarga::alTerminar);
}

// Called for each piece, but only the first call does the work: it checks the status, opens the
// file and notes the stated length. Any status except 200 fails before the file is opened, so an
// error page never reaches the disk.
bool AppUpdateDescarga::abrirDestino()
{
    if (m_file)
        return true;
    const int status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status != 200)
        return false;
    m_file = std::make_unique<QFile>(m_destino);
    // Truncate discards what an earlier attempt at the same version left under this name.
    if (!m_file->open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        m_file.reset();
        return false;
    }
    const QVariant length = m_reply->header(QNetworkRequest::ContentLengthHeader);
    if (length.isValid())
        m_declarada = length.toLongLong();
    return true;
}

void AppUpdateDescarga::leer()
{
    if (m_cerrada || !m_reply)
        return;
    if (!abrirDestino()) {
        fallar(kFallida);
        return;
    }
    const QByteArray piece = m_reply->readAll();
    if (piece.isEmpty())
        return;
    if (m_file->write(piece) != piece.size()) {
        fallar(kFallida);
        return;
    }
    m_recibidos += piece.size();
    // A stated length of 0 would divide by zero, so it is reported like an unknown one. The
    // division rounds down: 999 of 1000 bytes give 99.
    if (m_declarada && *m_declarada != 0)
        emit progreso(int(m_recibidos * 100 / *m_declarada));
    else
        emit progreso(std::nullopt);
}

void AppUpdateDescarga::alTerminar()
{
    if (m_cerrada || !m_reply)
        return;
    // Takes the bytes still buffered in the reply. For an empty body it still creates the file, as
    // leer opens it before reading. It may fail, or a progreso receiver may cancel, hence the
    // second check of m_cerrada.
    leer();
    if (m_cerrada)
        return;
    const QNetworkReply::NetworkError error = m_reply->error();
    const bool opened = abrirDestino();
    const bool flushed = opened && m_file->flush();
    if (m_file)
        m_file->close();
    // With 1000 bytes stated and 600 received, a closed connection gives kIncompleta, while
    // another network error gives kFallida. Without a stated length this is false and only the
    // error and the flush decide.
    const bool lengthDiffers = m_declarada && m_recibidos != *m_declarada;
    if (!opened) {
        fallar(kFallida);
    } else if (lengthDiffers &&
               (error == QNetworkReply::NoError || error == QNetworkReply::RemoteHostClosedError)) {
        // The body ended before the stated length: a connection cut short.
        fallar(kIncompleta);
    } else if (error != QNetworkReply::NoError || !flushed) {
        fallar(kFallida);
    } else {
        // The file is closed and the reply released before the signal, so a receiver of terminada
        // can use the installer at once and sees activa() as false.
        m_cerrada = true;
        m_reply->deleteLater();
        m_reply = nullptr;
        m_file.reset();
        emit terminada();
    }
}

// The single exit for failures; the first call wins and later ones return, so fallida is emitted
// at most once. m_cerrada must be set before abort, whose synchronous finished signal would
// otherwise enter alTerminar and report a second time.
void AppUpdateDescarga::fallar(const QString &message)
{
    if (m_cerrada)
        return;
    m_cerrada = true;
    if (m_reply) {
        m_reply->abort();
        m_reply->deleteLater();
        m_reply = nullptr;
    }
    if (m_file)
        m_file->close();
    m_file.reset();
    emit fallida(message);
}
