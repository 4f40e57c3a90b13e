#pragma once

#include <map>
#include <optional>

#include <QByteArray>
#include <QObject>
#include <QList>
#include <QString>
#include <QUrl>
#include <QUrlQuery>

#include "platform/core/json.h"

class FakeVendorServer;
class QTcpServer;
class QTcpSocket;

// Tests only: a raw HTTP host on 127.0.0.1 for installer downloads, where the answer's framing
// is chosen on purpose: a stated length, no length (the body ends when the connection closes),
// or a stated length with only half the body before the connection closes. It also keeps each
// request target exactly as it came over the wire (percent-encoding and all).
class FakeDownloadHost final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FakeDownloadHost)

public:
    enum class Framing { statedLength, noLength, truncated };
    struct Download
    {
        int status = 200;
        QByteArray body;
        Framing framing = Framing::statedLength;
        std::optional<QString> redirectTo; // answered as 302 to this address
    };

    explicit FakeDownloadHost(QObject *parent = nullptr);
    ~FakeDownloadHost() override;

    bool listen();
    QString baseUrl() const; // "http://127.0.0.1:<port>"
    void serve(const QString &path, Download download);
    int requests(const QString &path) const;
    // Request targets (path and query) as sent, oldest first.
    const QList<QByteArray> &targets() const { return m_targets; }

private:
    void answer(QTcpSocket *socket, const QByteArray &head);

    QTcpServer *m_server = nullptr;
    std::map<QString, Download> m_downloads;
    std::map<QString, int> m_requests;
    QList<QByteArray> m_targets;
};

// Tests only: stand-ins for Google's authorization, token and userinfo endpoints on the fake
// vendor server. The authorization endpoint answers the browser with a redirect to the
// client's loopback address; it remembers the PKCE challenge so the token endpoint can check
// the verifier, the client, the code and the redirect address.
class GoogleStandIn final
{
public:
    static inline const QString kAuthorizationPath = QStringLiteral("/o/oauth2/v2/auth");
    static inline const QString kTokenPath = QStringLiteral("/token");
    static inline const QString kUserInfoPath = QStringLiteral("/oauth2/v3/userinfo");
    static inline const QString kCode = QStringLiteral("4/0Ab+código/x");
    static inline const QString kAccessToken = QStringLiteral("ya29.token-de-prueba");

    GoogleStandIn(FakeVendorServer &server, QString clientId, QString clientSecret);

    QUrl authorizationUrl() const;
    QUrl tokenUrl() const;
    QUrl userInfoUrl() const;

    // What the next consent redirect carries instead of the client's own state (a forged or
    // stale redirect), or an "error" instead of a code (the user refused).
    std::optional<QString> stateOverride;
    bool refuse = false;
    // The userinfo answer.
    Json userInfo = {{"sub", "110248"}, {"email", "ana@gmail.com"}, {"name", "Ana López"}};

    // Seen by the stand-ins.
    QUrlQuery lastAuthorization;
    int tokenRequests = 0;
    int acceptedTokenRequests = 0;

private:
    FakeVendorServer &m_server;
    QString m_clientId;
    QString m_clientSecret;
};

// Tests only: a browser that follows the consent address to its redirect, as a user who agrees
// would; answers the final status (0 when it could not connect).
class FakeBrowser final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FakeBrowser)

public:
    explicit FakeBrowser(QObject *parent = nullptr);
    bool open(const QUrl &url);

    QList<QUrl> opened;
    QList<int> finalStatus;
    QList<QByteArray> pages;
};
