#pragma once

#include <chrono>
#include <memory>
#include <optional>

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>
#include <QUrl>

#include "app/services/web_admin.h"

class QNetworkAccessManager;

// A Google account as the sign-in found it.
struct GoogleUser
{
    QString id;          // userinfo "sub", else the e-mail
    QString email;       // empty when Google gave none
    QString name;        // else the e-mail, else "Usuario Google"
    QString accessToken; // Google's, handed to the vendor's server; never logged
};

// Google sign-in on the desktop: the authorization-code flow in the system browser with a
// loopback redirect to 127.0.0.1 (a port the system picks), a random `state` checked on return
// and PKCE (S256), then the account from Google's userinfo endpoint. The Google login and
// registration call signIn and send the result to the vendor's server; the logout calls
// signOut. Process-wide; tests derive a fake. No code, token or e-mail reaches the log.
class GoogleAuthService
{
public:
    struct Config
    {
        QString clientId;     // a desktop client of Google's OAuth service; empty: not configured
        QString clientSecret; // not confidential for a desktop client, never logged
        QUrl authorizationEndpoint{QStringLiteral("https://accounts.google.com/o/oauth2/v2/auth")};
        QUrl tokenEndpoint{QStringLiteral("https://oauth2.googleapis.com/token")};
        QUrl userInfoEndpoint{QStringLiteral("https://www.googleapis.com/oauth2/v3/userinfo")};
        std::chrono::milliseconds timeout{60000}; // the whole browser flow
        std::chrono::milliseconds tokenTimeout{30000};
    };

    static inline const QString kScopes = QStringLiteral("openid email profile");

    // The build settings' client and no browser: signIn answers none.
    GoogleAuthService();
    GoogleAuthService(Config config, UrlOpener openBrowser);
    virtual ~GoogleAuthService();
    GoogleAuthService(const GoogleAuthService &) = delete;
    GoogleAuthService &operator=(const GoogleAuthService &) = delete;

    // The client of the build settings (VELMORA_GOOGLE_CLIENT_ID and _SECRET).
    static Config defaultConfig();

    // The account, or none when the user cancelled, the flow timed out or anything failed.
    // Never fails.
    virtual QCoro::Task<std::optional<GoogleUser>> signIn();
    // Completes in every case. Nothing of an earlier sign-in is kept on the device.
    virtual QCoro::Task<void> signOut();

    // The account behind a Google access token; none on any failure.
    QCoro::Task<std::optional<GoogleUser>> _fetchUserInfo(QString accessToken);

    // The account of a userinfo answer (HTTP status and body) and the token that obtained it:
    // none for a status other than 200, a body that is not a JSON object, or neither "sub" nor
    // "email" a text.
    static std::optional<GoogleUser> _userFromUserInfo(int status, const QByteArray &body,
                                                       const QString &accessToken);

private:
    QCoro::Task<std::optional<QString>> pedirToken(QString code, QUrl redirectUri,
                                                   QString verifier);
    QNetworkAccessManager &network();

    Config m_config;
    UrlOpener m_openBrowser;
    std::unique_ptr<QNetworkAccessManager> m_network; // made on first use
};
