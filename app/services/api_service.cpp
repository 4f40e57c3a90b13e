/*
 * Sends REST requests and turns each answer into a JSON object or an exception. A verb method
 * packs its request into a sending function that can run twice; enviarConSesion runs it and, on a
 * 401, renews the token and runs it again with freshly read headers. Each sending ends in
 * esperarRespuesta, which owns the reply and applies the time limit, and procesarRespuesta decodes
 * the result. m_sesion numbers the login: it is noted before sending and compared afterwards, so
 * an answer to an earlier login is not used. The shared state has no lock, so calls belong on the
 * service's own thread.
 */
#include "app/services/api_service.h"

#include <memory>
#include <string>

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroNetworkReply>
#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QHttpMultiPart>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QStringDecoder>
#include <QTimer>

#include "app/services/api_exception.h"
#include "app/services/shared_operation.h"
#include "app/services/service_addresses.h"
#include "platform/core/shown_text.h"
#include "platform/secure_store/secure_store.h"

namespace {

const QString kSinConexion = QStringLiteral("Sin conexión a internet");
const QString kSinRespuesta = QStringLiteral("El servidor no respondió a tiempo");
const QString kErrorDeRed = QStringLiteral("Error de red");
const QString kSesionCambio = QStringLiteral("La sesión cambió durante la solicitud.");
const QString kSesionExpirada =
    QStringLiteral("Sesión expirada. Por favor inicia sesión nuevamente.");

// Deleter for a reply held in a unique_ptr. The coroutine can be resumed from inside one of the
// reply's own signals, where a plain delete would destroy the object while it is still emitting.
struct DeleteLater
{
    void operator()(QObject *object) const { object->deleteLater(); }
};

// Qt reports HTTP error statuses as errors too (400 as ProtocolInvalidOperationError, 404 as
// ContentNotFoundError, ...); with a status those are answers to decode. Everything else is a
// failure of the exchange itself, even when a status line had arrived (a body cut short).
bool isTransportError(const QNetworkReply::NetworkError error)
{
    // Qt groups its codes by range: first the connection itself, then the proxy, then content,
    // protocol and server errors.
    if (error > QNetworkReply::NoError && error <= QNetworkReply::UnknownNetworkError)
        return true;
    // A proxy asking for a login is an HTTP 407, an answer with a status, so that one code is left
    // out of the proxy range.
    if (error >= QNetworkReply::ProxyConnectionRefusedError &&
        error <= QNetworkReply::UnknownProxyError)
        return error != QNetworkReply::ProxyAuthenticationRequiredError;
    return error == QNetworkReply::ContentReSendError ||
           error == QNetworkReply::ProtocolUnknownError || error == QNetworkReply::ProtocolFailure;
}

// Transport failures of the HTTP client, in the three kinds the user sees.
[[noreturn]] void throwTransportFailure(const QNetworkReply::NetworkError error,
                                        const QString &detail)
{
    // Codes not listed, such as a cancelled request or too many redirects, leave the switch and
    // end in the general network error unless the proxy range below claims them.
    switch (error) {
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::BackgroundRequestNotAllowedError:
    case QNetworkReply::UnknownNetworkError:
        throw ApiException(kSinConexion, TipoError::sinConexion);
    case QNetworkReply::TimeoutError:
        throw ApiException(kSinRespuesta, TipoError::red);
    case QNetworkReply::SslHandshakeFailedError:
        // Not a network outage: a certificate problem reaches the caller as it is.
        throw std::runtime_error(detail.toStdString());
    default:
        break;
    }
    if (error >= QNetworkReply::ProxyConnectionRefusedError &&
        error <= QNetworkReply::UnknownProxyError)
        throw ApiException(kSinConexion, TipoError::sinConexion);
    // Aborted requests, redirect and protocol failures.
    throw ApiException(kErrorDeRed, TipoError::red);
}

// Qt can end a reply without an error when the server closes the connection in the middle of a
// body whose length it announced: what arrived is then only part of the answer, and a success
// built from it would be wrong (a capture taken as saved, half a page of data). A compressed body
// is measured before Qt inflates it, so only a plain one is checked.
bool cortadaAntesDeTiempo(const QNetworkReply &reply, const qint64 recibidos)
{
    // The answer to a HEAD request may announce the length of a body that it does not carry.
    if (reply.operation() == QNetworkAccessManager::HeadOperation)
        return false;
    const int status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // These statuses have no body, though a 304 may still announce a length. A missing status
    // reads as 0 and leaves here too.
    if (status < 200 || status == 204 || status == 304)
        return false;
    const QByteArray codificacion = reply.rawHeader("Content-Encoding").trimmed().toLower();
    if (!codificacion.isEmpty() && codificacion != "identity")
        return false;
    bool valida = false;
    const qint64 anunciados = reply.rawHeader("Content-Length").trimmed().toLongLong(&valida);
    // With 1000 bytes announced and 600 received the body was cut. A missing or unreadable length
    // leaves nothing to compare and counts as whole.
    return valida && recibidos < anunciados;
}

bool esExito(const QNetworkReply &reply)
{
    const int status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    return status >= 200 && status <= 299;
}

} // namespace

// Takes an int because the header only forward-declares QNetworkReply and cannot name its error
// enum. Unlike throwTransportFailure, it counts a time-out together with the lost connections.
bool ApiService::isUnreachable(const int networkError)
{
    switch (static_cast<QNetworkReply::NetworkError>(networkError)) {
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::TimeoutError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::UnknownNetworkError:
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::ProxyTimeoutError:
        return true;
    default:
        return false;
    }
}

// Reported as a connection closed by the server, so the user sees the message for a lost
// connection. The detail can stay empty because only the certificate case uses it.
void ApiService::throwIfCutShort(const QNetworkReply &reply, const qint64 received)
{
    if (cortadaAntesDeTiempo(reply, received))
        throwTransportFailure(QNetworkReply::RemoteHostClosedError, {});
}

// Once this returns, the reply has a valid HTTP status, which esperarRespuesta relies on when it
// converts the status to a number. An error code such as 404 passes as long as its status arrived.
void ApiService::throwOnTransportFailure(const QNetworkReply &reply)
{
    const QNetworkReply::NetworkError error = reply.error();
    const QVariant status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (isTransportError(error) || (error != QNetworkReply::NoError && !status.isValid()))
        throwTransportFailure(error, reply.errorString());
    // A reply can also end with neither an error nor a status; there is no answer to decode then.
    if (!status.isValid())
        throw ApiException(kErrorDeRed, TipoError::red);
}

namespace {

// The charset of a Content-Type value; Latin-1 when none or unknown.
QString decodeWithCharset(const QByteArray &body, const QByteArray &contentType)
{
    // For text/html; charset="utf-8" the first part does not match, the second yields "utf-8" with
    // its quotes, and the quotes are removed before the decoder is looked up.
    for (const QByteArray &param : contentType.split(';')) {
        const QByteArray p = param.trimmed();
        if (p.toLower().startsWith("charset=")) {
            QByteArray name = p.mid(8).trimmed();
            if (name.size() >= 2 && name.startsWith('"') && name.endsWith('"'))
                name = name.mid(1, name.size() - 2);
            QStringDecoder decoder(name.constData());
            if (decoder.isValid())
                return decoder.decode(body);
            // The first charset parameter decides: if its name is unknown, later ones are not
            // tried.
            break;
        }
    }
    // Latin-1 gives each byte a character, so this last resort cannot fail.
    return QString::fromLatin1(body);
}

// The first field error of a failed answer: a non-empty list led by a text, or a non-empty text.
std::optional<QString> primerErrorDeCampo(const Json &mapa)
{
    // From {"email": ["Ya existe"]} this gives "Ya existe". Values of other kinds, such as
    // numbers, nested objects and empty lists, are passed over.
    for (auto it = mapa.begin(); it != mapa.end(); ++it) {
        // procesarRespuesta puts the raw text of an answer that is not a JSON object or array
        // under this key; a whole HTML page must not become the user's message.
        if (it.key() == "detalle")
            continue;
        const Json &value = it.value();
        if (value.is_array() && !value.empty() && value.front().is_string())
            return QString::fromStdString(value.front().get<std::string>());
        if (value.is_string() && !value.get_ref<const std::string &>().empty())
            return QString::fromStdString(value.get<std::string>());
    }
    return std::nullopt;
}

// Quotes a form-data name or file name. A quote inside it would end the value early and a line
// break would end the header line, so these are percent-encoded: a"b.txt becomes "a%22b.txt".
QByteArray quotedHeaderParam(const QString &value)
{
    QByteArray bytes = value.toUtf8();
    bytes.replace('"', "%22");
    bytes.replace('\r', "%0D");
    bytes.replace('\n', "%0A");
    return '"' + bytes + '"';
}

} // namespace

ApiService::ApiService(QString baseUrl, SecureStore &secureStore, Preferences &preferences,
                       QObject *parent)
    : QObject(parent), m_baseUrl(std::move(baseUrl)), m_secureStore(secureStore),
      m_preferences(preferences), m_network(new QNetworkAccessManager(this))
{
    // Paths are appended as they are and begin with a slash, so a slash kept here would be
    // doubled.
    while (m_baseUrl.endsWith(u'/'))
        m_baseUrl.chop(1);
}

ApiService::~ApiService() = default;

QString ApiService::defaultBaseUrl()
{
    return ServiceAddresses::buildDefaults().apiBaseUrl;
}

QUrl ApiService::url(const QString &path) const
{
    return QUrl(m_baseUrl + path);
}

QUrl ApiService::urlConConsulta(const QString &path, const QueryParams &queryParams) const
{
    QUrl address = url(path);
    // Given parameters replace a query already present in the path, because setQuery does not add
    // to it.
    if (!queryParams.isEmpty()) {
        // Percent-encoded here so that "+", "&" and "=" inside values survive.
        QByteArray query;
        for (const auto &[key, value] : queryParams) {
            if (!query.isEmpty())
                query += '&';
            // The pair q and a&b becomes q=a%26b. The encoded text is pure ASCII, so the Latin-1
            // conversion below loses nothing.
            query += QUrl::toPercentEncoding(key) + '=' + QUrl::toPercentEncoding(value);
        }
        address.setQuery(QString::fromLatin1(query), QUrl::StrictMode);
    }
    return address;
}

// Parameters come by value, here and in the other coroutines, because the frame keeps its own
// copies across suspensions; references to a caller's temporaries would dangle.
QCoro::Task<Json> ApiService::get(QString path, QueryParams queryParams, bool publico)
{
    const QUrl address = urlConConsulta(path, queryParams);
    // Copied now, so a setTimeouts call during the exchange does not change the limit of a second
    // sending.
    const auto timeout = m_timeouts.normal;
    Envio envio = [this, address, publico, timeout] {
        return enviarJson("GET", address, publico, std::nullopt, timeout);
    };
    // Built outside the co_await: GCC 12 mishandles temporaries inside co_await expressions.
    QCoro::Task<Json> task = enviarAutenticado("GET", address, std::move(envio), publico);
    co_return co_await task;
}

QCoro::Task<void> ApiService::recibirCuerpo(QString path, QueryParams queryParams,
                                            AlLlegar alLlegar, std::optional<QFuture<void>> parar)
{
    const QUrl address = urlConConsulta(path, queryParams);
    const auto timeout = m_timeouts.normal;
    // The second sending after a 401 gets the same receiver. That is sound because a 401's body
    // never goes to it, so it sees only the pieces of the 2xx answer.
    Envio envio = [this, address, timeout, alLlegar, parar] {
        return enviarJson("GET", address, false, std::nullopt, timeout, alLlegar, parar);
    };
    QCoro::Task<Respuesta> envioConSesion = enviarConSesion(std::move(envio), false);
    // The session check comes after the exchange, so when this throws the receiver may already
    // hold some pieces of the body.
    const Respuesta respuesta = co_await envioConSesion;
    if (respuesta.status < 200 || respuesta.status > 299)
        (void)procesarRespuesta("GET", address, respuesta); // throws what get() throws
}

QCoro::Task<Json> ApiService::post(QString path, Json body, bool publico,
                                   std::optional<std::chrono::milliseconds> timeout)
{
    const QUrl address = url(path);
    // The limit applies to each sending on its own, not to the whole call with its renewal and
    // second sending.
    const auto limit = timeout.value_or(m_timeouts.normal);
    Envio envio = [this, address, publico, body, limit] {
        return enviarJson("POST", address, publico, body, limit);
    };
    QCoro::Task<Json> task = enviarAutenticado("POST", address, std::move(envio), publico);
    co_return co_await task;
}

QCoro::Task<Json> ApiService::put(QString path, Json body)
{
    const QUrl address = url(path);
    const auto timeout = m_timeouts.normal;
    Envio envio = [this, address, body, timeout] {
        return enviarJson("PUT", address, false, body, timeout);
    };
    QCoro::Task<Json> task = enviarAutenticado("PUT", address, std::move(envio), false);
    co_return co_await task;
}

QCoro::Task<Json> ApiService::del(QString path)
{
    const QUrl address = url(path);
    const auto timeout = m_timeouts.normal;
    Envio envio = [this, address, timeout] {
        return enviarJson("DELETE", address, false, std::nullopt, timeout);
    };
    QCoro::Task<Json> task = enviarAutenticado("DELETE", address, std::move(envio), false);
    co_return co_await task;
}

QCoro::Task<Json> ApiService::enviarMultipart(QByteArray method, QString path, QString fileField,
                                              std::optional<QString> filePath, Campos campos)
{
    const QUrl address = url(path);
    const auto timeout = m_timeouts.multipart;
    // Captures the path and not an open file: each sending opens the file again, so a repeat after
    // a 401 uploads it from the start.
    Envio envio = [this, method, address, fileField, filePath, campos, timeout] {
        return enviarMultipartUnaVez(method, address, fileField, filePath, campos, timeout);
    };
    QCoro::Task<Json> task = enviarAutenticado(method, address, std::move(envio), false);
    co_return co_await task;
}

QCoro::Task<Json> ApiService::patchMultipart(Campos campos, std::optional<QString> filePath)
{
    // Without a file path the avatar part is left out entirely and only the text fields are sent.
    QCoro::Task<Json> task =
        enviarMultipart("PATCH", QStringLiteral("/api/auth/perfil/avatar/"),
                        QStringLiteral("avatar"), std::move(filePath), std::move(campos));
    co_return co_await task;
}

QCoro::Task<ApiService::Headers> ApiService::headers(bool publico, bool multipart)
{
    Headers result;
    // For multipart the network manager writes this header itself, since only it knows the
    // boundary between the parts.
    if (!multipart)
        result.append(std::pair<QByteArray, QByteArray>("Content-Type", "application/json"));
    result.append(std::pair<QByteArray, QByteArray>("Accept", "application/json"));
    if (!publico) {
        // Read from the store on each call, which is how the second sending picks up a renewed
        // token. With no token stored the request still goes out, just without the header.
        if (const auto token = co_await obtenerAccessToken())
            result.append(
                std::pair<QByteArray, QByteArray>("Authorization", "Bearer " + token->toUtf8()));
        if (const auto company = co_await obtenerCompanyName())
            result.append(std::pair<QByteArray, QByteArray>("X-Company-Name", company->toUtf8()));
    }
    co_return result;
}

QCoro::Task<Json> ApiService::enviarAutenticado(QByteArray method, QUrl url, Envio envio,
                                                bool publico)
{
    QCoro::Task<Respuesta> envioConSesion = enviarConSesion(std::move(envio), publico);
    const Respuesta respuesta = co_await envioConSesion;
    co_return procesarRespuesta(method, url, respuesta);
}

QCoro::Task<ApiService::Respuesta> ApiService::enviarConSesion(Envio envio, bool publico)
{
    // Noted before sending. With the default limit of 30 s, the first sending, the renewal and the
    // second sending can each take that long, about 90 s together, which leaves ample time for a
    // login change.
    const int sesion = m_sesion;
    Respuesta respuesta = co_await envio();

    if (!publico && respuesta.status == 401) {
        // The 401 concerns tokens that have been replaced since; renewing or clearing here would
        // touch the new login.
        if (m_sesion != sesion)
            throw ApiException(kSesionCambio, TipoError::solicitud);
        // If no token could be renewed, respuesta keeps the first 401 and the login ends below. If
        // the renewal throws, as it does without a connection, the exception passes through and
        // the tokens stay stored.
        if (co_await refrescarToken())
            respuesta = co_await envio();
        if (respuesta.status == 401) {
            // Must be tested before limpiarSesion, which raises the number. A request that finds
            // it already raised still fails, but leaves the stored tokens and the handler alone.
            if (m_sesion == sesion) {
                co_await limpiarSesion();
                if (m_alExpirarSesion)
                    m_alExpirarSesion();
            }
            throw ApiException(kSesionExpirada, TipoError::sesionExpirada);
        }
    }

    // Even a successful answer is refused when the login changed meanwhile, since its data belongs
    // to the earlier one. Public requests do not depend on the login.
    if (!publico && m_sesion != sesion)
        throw ApiException(kSesionCambio, TipoError::solicitud);
    co_return respuesta;
}

QCoro::Task<ApiService::Respuesta> ApiService::enviarJson(QByteArray method, QUrl url, bool publico,
                                                          std::optional<Json> body,
                                                          std::chrono::milliseconds timeout,
                                                          AlLlegar alLlegar,
                                                          std::optional<QFuture<void>> parar)
{
    QNetworkRequest request(url);
    // Reading the store comes before the reply exists, so it does not count towards the time
    // limit.
    const Headers requestHeaders = co_await headers(publico);
    for (const auto &[name, value] : requestHeaders)
        request.setRawHeader(name, value);
    QNetworkReply *reply =
        body
            ? m_network->sendCustomRequest(request, method, QByteArray::fromStdString(body->dump()))
            : m_network->sendCustomRequest(request, method);
    co_return co_await esperarRespuesta(reply, timeout, std::move(alLlegar), std::move(parar));
}

QCoro::Task<ApiService::Respuesta>
ApiService::enviarMultipartUnaVez(QByteArray method, QUrl url, QString fileField,
                                  std::optional<QString> filePath, Campos campos,
                                  std::chrono::milliseconds timeout)
{
    QNetworkRequest request(url);
    const Headers requestHeaders = co_await headers(false, true);
    for (const auto &[name, value] : requestHeaders)
        request.setRawHeader(name, value);

    // Held by the unique_ptr until a reply exists, so that the exception for an unreadable file
    // also frees the parts and the QFile.
    auto multipart = std::make_unique<QHttpMultiPart>(QHttpMultiPart::FormDataType);
    for (const auto &[name, value] : campos) {
        QHttpPart part;
        part.setRawHeader("Content-Disposition", "form-data; name=" + quotedHeaderParam(name));
        part.setBody(value.toUtf8());
        multipart->append(part);
    }
    if (filePath) {
        // The part only points to the file and reads it while sending, so the file has to stay
        // open and alive until the upload ends. As a child of the multipart it lives exactly as
        // long.
        auto *file = new QFile(*filePath, multipart.get());
        if (!file->open(QIODevice::ReadOnly))
            throw std::runtime_error(
                QStringLiteral("No se pudo leer el archivo: %1").arg(*filePath).toStdString());
        QHttpPart part;
        part.setRawHeader("Content-Disposition",
                          "form-data; name=" + quotedHeaderParam(fileField) +
                              "; filename=" + quotedHeaderParam(QFileInfo(*filePath).fileName()));
        part.setRawHeader("Content-Type", "application/octet-stream");
        part.setBodyDevice(file);
        multipart->append(part);
    }

    QNetworkReply *reply = m_network->sendCustomRequest(request, method, multipart.get());
    // Completes the chain of ownership: the reply owns the multipart, which owns the file. Freeing
    // either before the upload ends would leave the network manager reading from a destroyed
    // object.
    multipart.release()->setParent(reply);
    co_return co_await esperarRespuesta(reply, timeout);
}

QCoro::Task<ApiService::Respuesta> ApiService::esperarRespuesta(QNetworkReply *reply,
                                                                std::chrono::milliseconds timeout,
                                                                AlLlegar alLlegar,
                                                                std::optional<QFuture<void>> parar)
{
    // Takes over the reply, so each way out, exceptions included, schedules its deletion together
    // with its children: timer, watcher and multipart.
    const std::unique_ptr<QNetworkReply, DeleteLater> owner(reply);
    // The limit covers connecting, sending and reading the whole body; Qt's transfer time-out
    // only bounds inactivity. The timer belongs to the reply, not to this frame: aborting
    // resumes this coroutine from inside the timer's signal.
    const auto vencido = std::make_shared<bool>(false);
    auto *timer = new QTimer(reply);
    timer->setSingleShot(true);
    connect(timer, &QTimer::timeout, reply, [reply, vencido] {
        *vencido = true;
        // The flag is set first because abort() emits finished at once, and the coroutine then
        // reads the flag before this lambda returns. The flag is shared because the lambda can
        // outlive the frame.
        reply->abort();
    });
    timer->start(timeout);
    // Ended by the receiver: the rest of the body is not wanted.
    const auto rechazado = std::make_shared<bool>(false);
    // What the receiver was given, to tell a whole body from one cut short.
    const auto entregados = std::make_shared<qint64>(0);
    if (alLlegar) {
        // Only a success goes on piece by piece: any other answer is decoded whole.
        // One read of what is there: readAll() grows its result piece by piece, a cost the
        // event loop would pay for every megabyte of a big answer.
        connect(reply, &QIODevice::readyRead, reply, [reply, alLlegar, rechazado, entregados] {
            // The body of a failed answer stays in the reply's buffer for readAll() below. After a
            // refusal nothing more is handed over.
            if (*rechazado || !esExito(*reply))
                return;
            QByteArray pieza = reply->read(reply->bytesAvailable());
            *entregados += pieza.size();
            if (!alLlegar(std::move(pieza))) {
                *rechazado = true;
                reply->abort();
            }
        });
    }
    if (parar) {
        // The watcher goes with the reply, and with it what it would tell.
        auto *vigia = new QFutureWatcher<void>(reply);
        connect(vigia, &QFutureWatcherBase::finished, reply, [reply, rechazado] {
            // A stop takes effect only once a 2xx status is in. The early return below passes that
            // status on, and recibirCuerpo would take a missing one, read as 0, for a failure.
            if (reply->isFinished() || !esExito(*reply))
                return;
            *rechazado = true;
            reply->abort();
        });
        // Set after the connection, so that a future which has already finished still reaches the
        // handler.
        vigia->setFuture(*parar);
    }
    co_await reply;
    // Deletion of the reply is only scheduled, so the timer could otherwise still fire on a
    // finished exchange.
    timer->stop();
    // Has to come before the error checks: abort() left a cancellation error that would be thrown
    // as a network failure, though the receiver ended the exchange on purpose. The 2xx status goes
    // back with an empty body.
    if (*rechazado) {
        emit serverAnswered();
        Respuesta respuesta;
        respuesta.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        respuesta.contentType = reply->rawHeader("Content-Type");
        co_return respuesta;
    }

    const QNetworkReply::NetworkError error = reply->error();
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // A time-out counts as unreachable even if the status line had arrived. A failure with no
    // status that isUnreachable rejects, such as a certificate problem, emits neither signal.
    if (*vencido || (!status.isValid() && isUnreachable(error)))
        emit serverUnreachable();
    else if (status.isValid())
        emit serverAnswered();
    // Checked before the general failures because the timer's abort() looks like a cancelled
    // request, which would give the wrong message.
    if (*vencido)
        throw ApiException(kSinRespuesta, TipoError::red);
    throwOnTransportFailure(*reply);

    Respuesta respuesta;
    respuesta.status = status.toInt();
    if (alLlegar && esExito(*reply)) {
        // Bytes that no readyRead call took may still be waiting when the reply finishes.
        QByteArray resto = reply->read(reply->bytesAvailable());
        *entregados += resto.size();
        // Checked before the last piece is handed over: with 1000 bytes announced, 900 delivered
        // and 60 left, the total of 960 throws and the receiver never gets those 60.
        throwIfCutShort(*reply, *entregados);
        // The receiver's reply is ignored here, as there is nothing left to cancel.
        if (!resto.isEmpty())
            alLlegar(std::move(resto));
    } else {
        respuesta.body = reply->readAll();
        throwIfCutShort(*reply, respuesta.body.size());
    }
    respuesta.contentType = reply->rawHeader("Content-Type");
    co_return respuesta;
}

Json ApiService::procesarRespuesta(const QByteArray &method, const QUrl &url,
                                   const Respuesta &respuesta) const
{
    // Stateless makes a character cut off at the end count as an error instead of being kept for a
    // next call.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString utf8Text = utf8.decode(respuesta.body);
    const bool validUtf8 = !utf8.hasError();

    Json mapa;
    bool decoded = false;
    if (validUtf8) {
        try {
            Json value = json::parse(respuesta.body, json::limits::serverAnswer);
            // Callers get an object in either case: [1,2] becomes {"results": [1,2]}. A bare
            // number or text is valid JSON but is handled below like plain text.
            if (value.is_array()) {
                mapa = Json::object();
                mapa["results"] = std::move(value);
                decoded = true;
            } else if (value.is_object()) {
                mapa = std::move(value);
                decoded = true;
            }
        } catch (const JsonTypeError &) {
            // Malformed, too deep or too large: an answer that is not JSON.
        }
    }
    if (!decoded) {
        // This alone is no failure: a 2xx answer in plain text returns normally, with its text
        // under "detalle".
        mapa = Json::object();
        mapa["detalle"] = decodeWithCharset(respuesta.body, respuesta.contentType).toStdString();
    }

    if (respuesta.status >= 200 && respuesta.status <= 299)
        return mapa;

    // The screens show the message in a snack: bounded like any text shown from an answer.
    QString mensaje;
    // The general messages go before the field errors. An HTML page sent with a 502 has neither,
    // so the user reads "Error del servidor (502)".
    if (const Json *value = json::firstPresent(mapa, {"error", "detail", "mensaje"}))
        mensaje = shownText(json::textForm(*value));
    else if (const auto campo = primerErrorDeCampo(mapa))
        mensaje = shownText(*campo);
    else
        mensaje = QStringLiteral("Error del servidor (%1)").arg(respuesta.status);

    const QString bodyText =
        validUtf8 ? utf8Text : decodeWithCharset(respuesta.body, respuesta.contentType);
    // Logs the path without its query and at most 500 characters of the body.
    qDebug().noquote() << QStringLiteral("[API] %1 %2 -> %3: %4")
                              .arg(QString::fromLatin1(method), url.path())
                              .arg(respuesta.status)
                              .arg(bodyText.size() > 500 ? bodyText.left(500) : bodyText);

    // A 404 counts as a failed request and a 503 as a server failure. The decoded object goes
    // along so that the caller can read the other fields.
    throw ApiException(mensaje, respuesta.status < 500 ? TipoError::solicitud : TipoError::servidor,
                       respuesta.status, mapa);
}

QCoro::Task<bool> ApiService::refrescarToken()
{
    QFuture<bool> renovacion;
    if (m_renovacion) {
        renovacion = *m_renovacion;
    } else {
        // The renewal may end after the service is gone; the pointer is null by then and the
        // callback does nothing.
        const QPointer<ApiService> self(this);
        renovacion = shared_operation::share(renovar(), [self](bool) {
            if (self)
                self->m_renovacion.reset();
        });
        // Only a renewal still running is kept. Storing a finished one could hand its old result
        // to later callers instead of starting a new renewal.
        if (!renovacion.isFinished())
            m_renovacion = renovacion;
    }
    co_return co_await renovacion;
}

// False means that no token was renewed, and enviarConSesion then ends the login. Failures that
// say nothing about the refresh token, such as a lost connection or a 500, throw instead, so the
// login survives them.
QCoro::Task<bool> ApiService::renovar()
{
    const int sesion = m_sesion;
    const std::optional<QString> refresh = co_await obtenerRefreshToken();
    if (!refresh)
        co_return false;

    const QUrl address = url(kRefreshPath);
    // Built by hand instead of through headers(), which would add the access token being replaced.
    // It also bypasses enviarConSesion, so a 401 here cannot start another renewal.
    QNetworkRequest request(address);
    request.setRawHeader("Content-Type", "application/json");
    if (const auto company = co_await obtenerCompanyName())
        request.setRawHeader("X-Company-Name", company->toUtf8());
    Json body = Json::object();
    body["refresh"] = refresh->toStdString();
    QNetworkReply *reply =
        m_network->sendCustomRequest(request, "POST", QByteArray::fromStdString(body.dump()));
    const Respuesta respuesta = co_await esperarRespuesta(reply, m_timeouts.normal);

    if (respuesta.status == 200) {
        Json mapa;
        try {
            mapa = json::parse(respuesta.body, json::limits::serverAnswer);
        } catch (const JsonTypeError &) {
            throw JsonTypeError("Token refresh answer is not JSON");
        }
        if (!mapa.is_object())
            throw JsonTypeError("Token refresh answer is not a JSON object");
        // Compared before the writes: tokens obtained for the earlier login must not overwrite
        // those of the new one.
        if (m_sesion != sesion)
            co_return false;
        const auto access = mapa.find("access");
        if (access == mapa.end() || !access->is_string())
            throw JsonTypeError("Token refresh answer: \"access\" is not a text");
        const QString newAccess = QString::fromStdString(access->get<std::string>());
        const auto newRefresh = mapa.find("refresh");
        // The server may send a new refresh token along with the access token. If it is absent or
        // not a text, the stored one stays in use.
        const std::optional<QString> rotated =
            newRefresh != mapa.end() && newRefresh->is_string()
                ? std::optional(QString::fromStdString(newRefresh->get<std::string>()))
                : std::nullopt;
        // Written straight to the store because guardarTokens would raise m_sesion, and the
        // requests waiting for this renewal would then be refused as belonging to an earlier
        // login.
        co_await m_secureStore.write(kAccessTokenKey, newAccess);
        if (rotated)
            co_await m_secureStore.write(kRefreshTokenKey, *rotated);
        co_return true;
    }
    // The server turned the refresh token down, so trying again with it would not help.
    if (respuesta.status == 400 || respuesta.status == 401)
        co_return false;
    procesarRespuesta("POST", address, respuesta); // throws unless a success
    // Reached by a 2xx status other than 200, which is not read as bringing a token.
    co_return false;
}
