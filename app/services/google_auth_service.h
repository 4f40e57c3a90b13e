#pragma once

#include <optional>

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>

// A Google account as the sign-in found it.
struct GoogleUser
{
    QString id;          // userinfo "sub", else the e-mail
    QString email;       // empty when Google gave none
    QString name;        // else the e-mail, else "Usuario Google"
    QString accessToken; // Google's, handed to the vendor's server; never logged
};

// Google sign-in on the desktop. The Google login and registration call signIn and send the
// result to the vendor's server; the logout calls signOut. Process-wide; tests derive a fake.
//
// This class has no browser flow of its own: its signIn answers none (so "Continuar con Google"
// ends as cancelled) and says so in the diagnostic log.
class GoogleAuthService
{
public:
    GoogleAuthService() = default;
    virtual ~GoogleAuthService() = default;
    GoogleAuthService(const GoogleAuthService &) = delete;
    GoogleAuthService &operator=(const GoogleAuthService &) = delete;

    // The account, or none when the user cancelled, the flow timed out or anything failed.
    // Never fails.
    virtual QCoro::Task<std::optional<GoogleUser>> signIn();
    // Completes in every case.
    virtual QCoro::Task<void> signOut();

    // The account of a userinfo answer (HTTP status and body) and the token that obtained it:
    // none for a status other than 200, a body that is not a JSON object, or neither "sub" nor
    // "email" a text.
    static std::optional<GoogleUser> _userFromUserInfo(int status, const QByteArray &body,
                                                       const QString &accessToken);
};
