#include "app/services/google_auth_service.h"

#include <QDebug>

#include "platform/core/json.h"

namespace {

// A text member, or none when absent or of another kind: userinfo is read leniently.
std::optional<QString> textMember(const Json &object, const char *key)
{
    const auto found = object.find(key);
    if (found == object.end() || !found->is_string())
        return std::nullopt;
    return json::toQString(*found);
}

} // namespace

QCoro::Task<std::optional<GoogleUser>> GoogleAuthService::signIn()
{
    qDebug().noquote() << QStringLiteral(
        "[GoogleAuthService] El inicio de sesión con Google no está configurado en esta versión.");
    co_return std::optional<GoogleUser>();
}

QCoro::Task<void> GoogleAuthService::signOut()
{
    co_return;
}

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
    const std::optional<QString> sub = textMember(info, "sub");
    const std::optional<QString> email = textMember(info, "email");
    if (!sub && !email)
        return std::nullopt;
    const std::optional<QString> name = textMember(info, "name");

    GoogleUser user;
    user.id = sub ? *sub : *email;
    user.email = email.value_or(QString());
    user.name = name ? *name : email ? *email : QStringLiteral("Usuario Google");
    user.accessToken = accessToken;
    return user;
}
