/*
 * Runs a sign-in as one coroutine: make the random values, listen locally, open the browser, wait
 * for the code, exchange it for an access token and read the account with that token. A stage that
 * fails answers none, and signIn turns exceptions into none too, so callers have a single failure
 * to handle. The code, verifier and token travel as arguments and are not kept in members. The
 * configuration and the network manager are members used after the waits, so the service must
 * outlive a running sign-in.
 */
#include "app/services/google_auth_service.h"

#include <memory>

#include <QCoro/QCoroNetworkReply>
#include <QCoro/QCoroSignal>
#include <QCryptographicHash>
#include <QDebug>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QRandomGenerator>
#include <QTimer>
#include <QUrlQuery>

#include "app/services/build_settings.h"
#include "app/services/oauth_loopback.h"
#include "platform/core/json.h"
#include "platform/core/shown_text.h"

namespace {

// This alphabet uses "-" and "_" and drops the "=" padding, so the results fit in a URL unescaped;
// PKCE requires the same form for the challenge.
constexpr auto kGoogleBase64Url = QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals;

void googleLog(const QString &text)
{
    qDebug().noquote() << QStringLiteral("[GoogleAuthService] ") + text;
}

// `bytes` random bytes from the system's secure source, as base64url without padding.
QString googleRandomText(const int bytes)
{
    // The buffer starts uninitialized and is filled in whole 32-bit words, so `bytes` must be a
    // multiple of four: 32 bytes are 8 words.
    QByteArray data(bytes, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(data.data()),
                                          bytes / int(sizeof(quint32)));
    return QString::fromLatin1(data.toBase64(kGoogleBase64Url));
}

// A text member, or none when absent or of another kind: userinfo is read leniently.
std::optional<QString> googleTextMember(const Json &object, const char *key)
{
    const auto found = object.find(key);
    if (found == object.end() || !found->is_string())
        return std::nullopt;
    return json::toQString(*found);
}

// The coroutines resume from the reply's own finished signal, where Qt forbids deleting the sender
// directly; deleteLater waits for the event loop.
struct GoogleReplyDeleter
{
    void operator()(QNetworkReply *reply) const { reply->deleteLater(); }
};

} // namespace

GoogleAuthService::GoogleAuthService() : m_config(defaultConfig()) {}

GoogleAuthService::GoogleAuthService(Config config, UrlOpener openBrowser)
    : m_config(std::move(config)), m_openBrowser(std::move(openBrowser))
{}

GoogleAuthService::~GoogleAuthService() = default;

GoogleAuthService::Config GoogleAuthService::defaultConfig()
{
    Config config;
    config.clientId = googleClientIdSetting();
    config.clientSecret = googleClientSecretSetting();
    return config;
}

QNetworkAccessManager &GoogleAuthService::network()
{
    if (!m_network)
        m_network = std::make_unique<QNetworkAccessManager>();
    return *m_network;
}

QCoro::Task<std::optional<GoogleUser>> GoogleAuthService::signIn()
{
    // A default-constructed service has no opener and stops here, before any port is opened.
    if (m_config.clientId.isEmpty() || !m_openBrowser) {
        googleLog(QStringLiteral("El inicio de sesión con Google no está configurado."));
        co_return std::nullopt;
    }
    try {
        const QString state = googleRandomText(32);
        // 32 bytes are 256 bits, which at 6 bits a character take 43 characters, the shortest
        // verifier PKCE accepts.
        const QString verifier = googleRandomText(32); // 43 characters
        // The hash covers the verifier's text, not the random bytes behind it, because the server
        // hashes the text it receives. Only the challenge goes through the browser; the verifier
        // is first sent with the token request.
        const QString challenge = QString::fromLatin1(
            QCryptographicHash::hash(verifier.toLatin1(), QCryptographicHash::Sha256)
                .toBase64(kGoogleBase64Url));

        const auto loopback = std::make_unique<OAuthLoopback>(state);
        if (!loopback->listen()) {
            googleLog(QStringLiteral("No se pudo abrir el puerto local de retorno."));
            co_return std::nullopt;
        }
        // Read only after listen() has succeeded, since the address includes the port picked then.
        const QUrl redirectUri = loopback->redirectUri();

        QUrl consent = m_config.authorizationEndpoint;
        // Starts from the endpoint's own query, so parameters already in a configured address
        // survive setQuery.
        QUrlQuery query(consent);
        query.addQueryItem(QStringLiteral("client_id"), m_config.clientId);
        query.addQueryItem(QStringLiteral("redirect_uri"), redirectUri.toString());
        query.addQueryItem(QStringLiteral("response_type"), QStringLiteral("code"));
        query.addQueryItem(QStringLiteral("scope"), kScopes);
        query.addQueryItem(QStringLiteral("state"), state);
        query.addQueryItem(QStringLiteral("code_challenge"), challenge);
        query.addQueryItem(QStringLiteral("code_challenge_method"), QStringLiteral("S256"));
        consent.setQuery(query);

        OAuthLoopback *waiting = loopback.get();
        // Limits the browser stage only: it starts just before the browser opens and stops once
        // the listener is done. The token request has its own timeout. Being a local, the timer
        // also goes away on the early returns.
        QTimer limit;
        limit.setSingleShot(true);
        QObject::connect(&limit, &QTimer::timeout, waiting, &OAuthLoopback::cancel);
        limit.start(m_config.timeout);
        if (!m_openBrowser(consent)) {
            googleLog(QStringLiteral("No se pudo abrir el navegador."));
            co_return std::nullopt;
        }
        // An empty result covers both a refused sign-in and the timer's cancel, which is why one
        // log message names both.
        const std::optional<QString> code = co_await qCoro(waiting, &OAuthLoopback::done);
        limit.stop();
        if (!code) {
            googleLog(QStringLiteral("Inicio de sesión cancelado o sin respuesta a tiempo."));
            co_return std::nullopt;
        }

        QCoro::Task<std::optional<QString>> exchange = pedirToken(*code, redirectUri, verifier);
        const std::optional<QString> accessToken = co_await exchange;
        if (!accessToken)
            co_return std::nullopt;
        QCoro::Task<std::optional<GoogleUser>> fetch = _fetchUserInfo(*accessToken);
        co_return co_await fetch;
    } catch (const std::exception &error) {
        googleLog(QStringLiteral("Falló el inicio de sesión: ") + QString::fromUtf8(error.what()));
    } catch (...) {
        googleLog(QStringLiteral("Falló el inicio de sesión."));
    }
    co_return std::nullopt;
}

// The arguments are taken by value so that the coroutine's frame owns them while the request is
// pending.
QCoro::Task<std::optional<QString>> GoogleAuthService::pedirToken(QString code, QUrl redirectUri,
                                                                  QString verifier)
{
    QList<std::pair<QString, QString>> form;
    form.append({QStringLiteral("code"), code});
    form.append({QStringLiteral("client_id"), m_config.clientId});
    // Without a secret the field is left out rather than sent empty.
    if (!m_config.clientSecret.isEmpty())
        form.append({QStringLiteral("client_secret"), m_config.clientSecret});
    form.append({QStringLiteral("redirect_uri"), redirectUri.toString()});
    form.append({QStringLiteral("grant_type"), QStringLiteral("authorization_code")});
    form.append({QStringLiteral("code_verifier"), verifier});
    // Each value percent-encoded whole: "+", "/" and "&" in a code keep their meaning.
    QByteArray body;
    for (const auto &[key, value] : form) {
        if (!body.isEmpty())
            body += '&';
        // A code "4/a+b" goes out as "4%2Fa%2Bb"; left bare, the plus would be read as a space in
        // a form body.
        body += QUrl::toPercentEncoding(key) + '=' + QUrl::toPercentEncoding(value);
    }

    QNetworkRequest request(m_config.tokenEndpoint);
    request.setHeader(QNetworkRequest::ContentTypeHeader,
                      QStringLiteral("application/x-www-form-urlencoded"));
    request.setRawHeader("Accept", "application/json");
    request.setTransferTimeout(int(m_config.tokenTimeout.count()));
    const std::unique_ptr<QNetworkReply, GoogleReplyDeleter> reply(network().post(request, body));
    co_await reply.get();
    // With no HTTP answer the attribute is invalid and toInt gives 0, so a connection failure is
    // logged as HTTP 0.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply->error() != QNetworkReply::NoError || status != 200) {
        googleLog(QStringLiteral("Google no entregó el acceso (HTTP %1).").arg(status));
        co_return std::nullopt;
    }
    // A body that does not parse throws out of this coroutine and ends in signIn's handlers; a
    // parsed answer that is not an object gives no token below.
    const Json answer = json::parse(reply->readAll(), json::limits::serverAnswer);
    const std::optional<QString> token =
        answer.is_object() ? googleTextMember(answer, "access_token") : std::nullopt;
    if (!token || token->isEmpty()) {
        googleLog(QStringLiteral("La respuesta de Google no trae acceso."));
        co_return std::nullopt;
    }
    co_return token;
}

QCoro::Task<void> GoogleAuthService::signOut()
{
    // No Google credential is kept between sign-ins, so there is nothing to forget.
    co_return;
}

QCoro::Task<std::optional<GoogleUser>> GoogleAuthService::_fetchUserInfo(QString accessToken)
{
    // Catches everything itself, because it is public and can be awaited without signIn's handlers
    // around it.
    try {
        QNetworkRequest request(m_config.userInfoEndpoint);
        request.setRawHeader("Authorization", "Bearer " + accessToken.toUtf8());
        const std::unique_ptr<QNetworkReply, GoogleReplyDeleter> reply(network().get(request));
        co_await reply.get();
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        // The reply's error is not looked at separately: with no answer the status is 0, which
        // _userFromUserInfo rejects.
        co_return _userFromUserInfo(status, reply->readAll(), accessToken);
    } catch (...) {
        co_return std::nullopt;
    }
}

// Needs neither network nor instance, so an answer can be judged from its status and body alone.
std::optional<GoogleUser> GoogleAuthService::_userFromUserInfo(const int status,
                                                               const QByteArray &body,
                                                               const QString &accessToken)
{
    if (status != 200)
        return std::nullopt;
    Json info;
    try {
        info = json::parse(body, json::limits::serverAnswer);
    } catch (const JsonTypeError &) {
        return std::nullopt;
    }
    if (!info.is_object())
        return std::nullopt;
    // A member of the wrong kind counts as absent: a numeric "sub" beside a text "email" makes the
    // e-mail the id, and with no name to show it becomes the name as well.
    const std::optional<QString> sub = googleTextMember(info, "sub");
    const std::optional<QString> email = googleTextMember(info, "email");
    if (!sub && !email)
        return std::nullopt;
    // Either names the account: one longer than any identifier is no answer to take.
    if ((sub && sub->size() > kIdTextLimit) || (email && email->size() > kIdTextLimit))
        return std::nullopt;
    // Only the name goes through shownText. The identifiers are taken exactly as received or
    // refused, since a changed one could name another account.
    const std::optional<QString> name = shownText(googleTextMember(info, "name"));

    GoogleUser user;
    user.id = sub ? *sub : *email;
    user.email = email.value_or(QString());
    user.name = name ? *name : email ? *email : QStringLiteral("Usuario Google");
    user.accessToken = accessToken;
    return user;
}
