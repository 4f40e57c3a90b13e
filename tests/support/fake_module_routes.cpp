#include "tests/support/fake_module_routes.h"

#include <QCryptographicHash>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTcpServer>
#include <QTcpSocket>

#include "tests/support/fake_vendor_server.h"

FakeDownloadHost::FakeDownloadHost(QObject *parent)
    : QObject(parent), m_server(new QTcpServer(this))
{
    connect(m_server, &QTcpServer::newConnection, this, [this] {
        // Takes every waiting connection, since more than one may be queued by the time the slot
        // runs.
        while (QTcpSocket *socket = m_server->nextPendingConnection()) {
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] {
                // A head can arrive in pieces, for example "GET /a HT" and then the rest, so the
                // part read so far is kept on the socket itself until the blank line comes. Each
                // connection thus has its own buffer, which goes away with it.
                QByteArray head = socket->property("head").toByteArray() + socket->readAll();
                if (!head.contains("\r\n\r\n")) {
                    socket->setProperty("head", head);
                    return;
                }
                socket->setProperty("head", QByteArray());
                answer(socket, head);
            });
        }
    });
}

FakeDownloadHost::~FakeDownloadHost() = default;

bool FakeDownloadHost::listen()
{
    // Port 0 lets the system pick a free port, so baseUrl() is meaningful only after this has
    // succeeded.
    return m_server->listen(QHostAddress::LocalHost, 0);
}

QString FakeDownloadHost::baseUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(m_server->serverPort());
}

void FakeDownloadHost::serve(const QString &path, Download download)
{
    m_downloads[path] = std::move(download);
}

int FakeDownloadHost::requests(const QString &path) const
{
    const auto found = m_requests.find(path);
    return found == m_requests.end() ? 0 : found->second;
}

void FakeDownloadHost::answer(QTcpSocket *socket, const QByteArray &head)
{
    // "GET /a?x=1 HTTP/1.1" gives the target "/a?x=1" and the path "/a". A line without a space
    // gives an empty target, which is recorded and counted as well.
    const QList<QByteArray> line = head.left(head.indexOf("\r\n")).split(' ');
    const QByteArray target = line.size() > 1 ? line[1] : QByteArray();
    m_targets.append(target);
    const qsizetype query = target.indexOf('?');
    const QString path = QString::fromLatin1(query < 0 ? target : target.left(query));
    // Counted before the lookup, so requests answered with 404 show up in requests() too.
    ++m_requests[path];
    const auto found = m_downloads.find(path);
    if (found == m_downloads.end()) {
        socket->write("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        socket->disconnectFromHost();
        return;
    }
    const Download &download = found->second;
    // A redirect wins over the download's status, body and framing, none of which are used then.
    if (download.redirectTo) {
        socket->write("HTTP/1.1 302 Found\r\nLocation: " + download.redirectTo->toUtf8() +
                      "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        socket->disconnectFromHost();
        return;
    }
    QByteArray response = "HTTP/1.1 " + QByteArray::number(download.status) + " Status\r\n" +
                          "Content-Type: application/octet-stream\r\nConnection: close\r\n";
    // Without a length the client can only take the close as the end of the body. When truncated,
    // the full size is still stated: a 10-byte body announces 10 and sends 5.
    if (download.framing != Framing::noLength)
        response += "Content-Length: " + QByteArray::number(download.body.size()) + "\r\n";
    response += "\r\n";
    response += download.framing == Framing::truncated
                    ? download.body.left(download.body.size() / 2)
                    : download.body;
    socket->write(response);
    // Closes only after the pending bytes are written, so the answer is not cut short here.
    socket->disconnectFromHost();
}

// The handlers capture this object, so it must outlive any request the server may still pass to
// them.
GoogleStandIn::GoogleStandIn(FakeVendorServer &server, QString clientId, QString clientSecret)
    : m_server(server), m_clientId(std::move(clientId)), m_clientSecret(std::move(clientSecret))
{
    server.makePublic(kAuthorizationPath);
    server.makePublic(kTokenPath);
    server.makePublic(kUserInfoPath);

    server.route("GET", kAuthorizationPath, [this](const FakeRequest &request) {
        // Each consent request replaces the one before, so a token request is checked against the
        // latest.
        lastAuthorization = request.query;
        QUrl back(request.queryValue(QStringLiteral("redirect_uri")));
        const QString state = stateOverride.value_or(request.queryValue(QStringLiteral("state")));
        // Encoded by hand because the code holds reserved characters: its "+" travels as %2B and
        // its "/" as %2F, and a client that decodes wrongly fails the token check. Setting the
        // query replaces any that the redirect address had.
        QByteArray query = "state=" + QUrl::toPercentEncoding(state);
        query +=
            refuse ? QByteArray("&error=access_denied") : "&code=" + QUrl::toPercentEncoding(kCode);
        back.setQuery(QString::fromLatin1(query), QUrl::StrictMode);
        FakeResponse redirect = FakeResponse::raw(302, {});
        redirect.headers.append({"Location", back.toEncoded()});
        return redirect;
    });

    server.route("POST", kTokenPath, [this](const FakeRequest &request) {
        ++tokenRequests;
        const QUrlQuery form(QString::fromUtf8(request.body));
        const auto value = [&form](const char *key) {
            return form.queryItemValue(QString::fromLatin1(key), QUrl::FullyDecoded);
        };
        // PKCE's S256 method: the 32-byte hash of the verifier becomes 43 base64url characters
        // without padding, which must equal the challenge sent with the consent request.
        const QByteArray challenge =
            QCryptographicHash::hash(value("code_verifier").toLatin1(), QCryptographicHash::Sha256)
                .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
        const QUrlQuery &consent = lastAuthorization;
        const bool valid =
            value("grant_type") == QLatin1String("authorization_code") && value("code") == kCode &&
            value("client_id") == m_clientId && value("client_secret") == m_clientSecret &&
            value("redirect_uri") ==
                consent.queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded) &&
            QString::fromLatin1(challenge) ==
                consent.queryItemValue(QStringLiteral("code_challenge"), QUrl::FullyDecoded) &&
            request.header("content-type").startsWith("application/x-www-form-urlencoded");
        if (!valid)
            return FakeResponse::json(400, {{"error", "invalid_grant"}});
        ++acceptedTokenRequests;
        return FakeResponse::json(200, {{"access_token", kAccessToken.toStdString()},
                                        {"expires_in", 3599},
                                        {"token_type", "Bearer"}});
    });

    server.route("GET", kUserInfoPath, [this](const FakeRequest &request) {
        if (request.header("authorization") != "Bearer " + kAccessToken.toUtf8())
            return FakeResponse::json(401, {{"error", "invalid_token"}});
        // Read at request time, so a test can change `userInfo` after construction.
        return FakeResponse::json(200, userInfo);
    });
}

QUrl GoogleStandIn::authorizationUrl() const
{
    return QUrl(m_server.baseUrl() + kAuthorizationPath);
}

QUrl GoogleStandIn::tokenUrl() const
{
    return QUrl(m_server.baseUrl() + kTokenPath);
}

QUrl GoogleStandIn::userInfoUrl() const
{
    return QUrl(m_server.baseUrl() + kUserInfoPath);
}

FakeBrowser::FakeBrowser(QObject *parent) : QObject(parent) {}

// Returns before anything is fetched; results are appended when the reply finishes. With
// overlapping calls, `finalStatus` and `pages` follow the order of finishing, while `opened`
// follows the order of the calls.
bool FakeBrowser::open(const QUrl &url)
{
    opened.append(url);
    auto *network = new QNetworkAccessManager(this);
    QNetworkReply *reply = network->get(QNetworkRequest(url));
    connect(reply, &QNetworkReply::finished, this, [this, reply, network] {
        finalStatus.append(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt());
        pages.append(reply->readAll());
        reply->deleteLater();
        network->deleteLater();
    });
    return true;
}
