#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <utility>

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QFuture>
#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>

#include "platform/core/json.h"

class Preferences;
class QNetworkAccessManager;
class QNetworkReply;
class SecureStore;

// The application's one client of the vendor's REST API. Builds each request with the JSON and
// authentication headers, bounds it by a time-out over the whole exchange, renews the access
// token once on HTTP 401 (one renewal shared by all callers), refuses answers that arrive after
// the login changed, decodes the answer into a JSON object and turns every failure into
// ApiException. Also keeps the login tokens in the secure store and the local database's owner.
//
// Created once by the application's root and handed down; it must outlive every request.
class ApiService final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ApiService)

public:
    using QueryParams = QList<std::pair<QString, QString>>;
    using Campos = QList<std::pair<QString, QString>>;
    using Headers = QList<std::pair<QByteArray, QByteArray>>;

    struct Timeouts
    {
        std::chrono::milliseconds normal{30000};
        std::chrono::milliseconds multipart{60000};
    };

    static inline const QString kAccessTokenKey = QStringLiteral("api_access_token");
    static inline const QString kRefreshTokenKey = QStringLiteral("api_refresh_token");
    static inline const QString kCompanyNameKey = QStringLiteral("api_company_name");
    static inline const QString kLocalDatabaseCompanyKey = QStringLiteral("local_database_company");
    static inline const QString kRefreshPath = QStringLiteral("/api/auth/token/refresh/");

    // `baseUrl`: scheme and host, no trailing slash; production passes defaultBaseUrl().
    ApiService(QString baseUrl, SecureStore &secureStore, Preferences &preferences,
               QObject *parent = nullptr);
    ~ApiService() override;

    // The build's default address (ServiceAddresses::buildDefaults).
    static QString defaultBaseUrl();

    QString baseUrl() const { return m_baseUrl; }
    Timeouts timeouts() const { return m_timeouts; }
    void setTimeouts(Timeouts timeouts) { m_timeouts = timeouts; }

    // Called (without arguments, not awaited) when a 401 could not be cured by a renewal.
    void setAlExpirarSesion(std::function<void()> handler)
    {
        m_alExpirarSesion = std::move(handler);
    }

    // Requests. Each answers the decoded JSON object or throws ApiException; an empty
    // `queryParams` leaves the path's own query.
    QCoro::Task<Json> get(QString path, QueryParams queryParams = {}, bool publico = false);
    // As get(), for an answer too big to hold whole: each piece of the body of a 2xx answer is
    // handed to `alLlegar` as it arrives, in order, on this thread; the task ends once the whole
    // body arrived, and any other status fails as get() fails. `alLlegar` must not throw; it
    // answers whether it takes more: once it answers false, the exchange ends there, without
    // the rest of the body and without failing (the caller knows why it stopped). It ends the
    // same way once `parar` finishes (a reader on another thread that stopped between pieces).
    using AlLlegar = std::function<bool(QByteArray pieza)>;
    QCoro::Task<void> recibirCuerpo(QString path, QueryParams queryParams, AlLlegar alLlegar,
                                    std::optional<QFuture<void>> parar = std::nullopt);
    QCoro::Task<Json> post(QString path, Json body, bool publico = false,
                           std::optional<std::chrono::milliseconds> timeout = std::nullopt);
    QCoro::Task<Json> put(QString path, Json body);
    QCoro::Task<Json> del(QString path);
    QCoro::Task<Json> enviarMultipart(QByteArray method, QString path, QString fileField,
                                      std::optional<QString> filePath, Campos campos = {});
    QCoro::Task<Json> patchMultipart(Campos campos, std::optional<QString> filePath);

    // Renews the access token; true when a new one was stored. Concurrent callers share one
    // renewal.
    QCoro::Task<bool> refrescarToken();

    // The request headers, for callers that build their own request (raw byte downloads).
    QCoro::Task<Headers> headers(bool publico, bool multipart = false);
    QNetworkAccessManager *networkAccessManager() const { return m_network; }

    // Session tokens and company identity.
    QCoro::Task<std::optional<QString>> obtenerAccessToken();
    QCoro::Task<std::optional<QString>> obtenerRefreshToken();
    QCoro::Task<std::optional<QString>> obtenerCompanyName();
    // Fails with "La base local no corresponde a esta empresa." before writing anything when the
    // open local database belongs to another company.
    QCoro::Task<void> guardarTokens(QString access, QString company, QString refresh);
    QCoro::Task<void> limpiarSesion();
    QCoro::Task<void> verificarEmpresaLocal(QString company);
    static QString slugEmpresa(const QString &text);

    // Raised by every guardarTokens and limpiarSesion; an answer that arrives under another
    // value belongs to an earlier login.
    int sesion() const { return m_sesion; }

    // Whether a failure of the exchange means the server could not be reached (refused, no
    // route or host, no answer in time), as opposed to a broken or cancelled exchange.
    static bool isUnreachable(int networkError);
    // For a finished reply: throws what a failed exchange means to the user (no connection,
    // network error; a certificate problem as it is); returns when an HTTP status arrived.
    static void throwOnTransportFailure(const QNetworkReply &reply);
    // For a finished reply whose body was read: a body shorter than the length the server
    // announced is a lost connection, not an answer.
    static void throwIfCutShort(const QNetworkReply &reply, qint64 received);

signals:
    // The outcome of each exchange with the server: it answered with an HTTP status (any),
    // or it could not be reached. Where the platform cannot tell whether the device is online,
    // the connectivity service follows these.
    void serverAnswered();
    void serverUnreachable();

private:
    friend class ApiServiceProbe; // tests: the answer decoding without a network

    struct Respuesta
    {
        int status = 0;
        QByteArray body;
        QByteArray contentType;
    };
    using Envio = std::function<QCoro::Task<Respuesta>()>;

    QUrl url(const QString &path) const;
    QUrl urlConConsulta(const QString &path, const QueryParams &queryParams) const;

    QCoro::Task<Json> enviarAutenticado(QByteArray method, QUrl url, Envio envio, bool publico);
    // Sends, renewing the session once on a 401; the answer whatever its status.
    QCoro::Task<Respuesta> enviarConSesion(Envio envio, bool publico);
    QCoro::Task<Respuesta> enviarJson(QByteArray method, QUrl url, bool publico,
                                      std::optional<Json> body, std::chrono::milliseconds timeout,
                                      AlLlegar alLlegar = {},
                                      std::optional<QFuture<void>> parar = std::nullopt);
    QCoro::Task<Respuesta> enviarMultipartUnaVez(QByteArray method, QUrl url, QString fileField,
                                                 std::optional<QString> filePath, Campos campos,
                                                 std::chrono::milliseconds timeout);
    // With `alLlegar`, a 2xx body goes there as it arrives instead of into the answer.
    QCoro::Task<Respuesta> esperarRespuesta(QNetworkReply *reply, std::chrono::milliseconds timeout,
                                            AlLlegar alLlegar = {},
                                            std::optional<QFuture<void>> parar = std::nullopt);
    Json procesarRespuesta(const QByteArray &method, const QUrl &url,
                           const Respuesta &respuesta) const;
    QCoro::Task<bool> renovar();

    QCoro::Task<void> migrarDesdePrefsSiHaceFalta();
    QCoro::Task<void> migrarTokens();
    QCoro::Task<std::optional<QString>> leerSeguro(QString key);

    QString m_baseUrl;
    SecureStore &m_secureStore;
    Preferences &m_preferences;
    QNetworkAccessManager *m_network = nullptr;
    Timeouts m_timeouts;
    std::function<void()> m_alExpirarSesion;
    int m_sesion = 0;
    std::optional<QFuture<bool>> m_renovacion; // the renewal in flight
    std::optional<QFuture<void>> m_migracion;  // kept after success, dropped after a failure
};
