#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "app/services/api_exception.h"
#include "app/services/api_service.h"
#include "app/services/app_log.h"
#include "platform/preferences/preferences.h"
#include "platform/secure_store/file_secure_store.h"
#include "tests/support/fake_vendor_server.h"
#include "tests/support/run_task.h"

namespace {

Json loginBody(const char *password)
{
    return {{"company_name", "Mi Tienda"}, {"username", "ana@tienda.mx"}, {"password", password}};
}

// A failed login, a login, a token renewal and a failed renewal: the log tells what happened
// but never holds a token, a password or an authorization header.
TEST(LogSecrecy, NoTokenPasswordOrAuthorizationHeaderReachesTheLog)
{
    AppLog::init();
    QTemporaryDir dir;
    FakeVendorServer server;
    ASSERT_TRUE(server.listen());
    server.addUser(QStringLiteral("Mi Tienda"), QStringLiteral("mi_tienda"),
                   QStringLiteral("ana@tienda.mx"), QStringLiteral("S3creta-Clave"));
    server.route("GET", QStringLiteral("/api/ping/"), [](const FakeRequest &) {
        return FakeResponse::json(200, {{"ok", true}});
    });
    Preferences prefs(dir.filePath(QStringLiteral("preferences.json")));
    FileSecureStore store(dir.filePath(QStringLiteral("secure.json")));
    ApiService api(server.baseUrl(), store, prefs);
    const QString path = QStringLiteral("/api/auth/login/");

    EXPECT_THROW(runTask(api.post(path, loginBody("Mala-Clave-9"), true)), ApiException);

    const Json answer = runTask(api.post(path, loginBody("S3creta-Clave"), true));
    const QString access = QString::fromStdString(answer["access"].get<std::string>());
    const QString refresh = QString::fromStdString(answer["refresh"].get<std::string>());
    runTask(
        api.guardarTokens(access, QString::fromStdString(answer["empresa"]["schema"]), refresh));

    server.revokeAccessTokens();
    runTask(api.get(QStringLiteral("/api/ping/")));
    const QString renewed = *runTask(api.obtenerAccessToken());

    server.revokeAccessTokens();
    server.enqueue("POST", FakeVendorServer::kRefreshPath,
                   FakeResponse::json(500, {{"detail", "Fallo interno"}}));
    EXPECT_THROW(runTask(api.get(QStringLiteral("/api/ping/"))), ApiException);

    const QStringList lines = AppLog::lineas();
    // The failures were logged at all.
    EXPECT_FALSE(lines.filter(QStringLiteral("[API] POST /api/auth/login/ -> 400: ")).isEmpty());
    EXPECT_FALSE(
        lines.filter(QStringLiteral("[API] POST /api/auth/token/refresh/ -> 500: ")).isEmpty());

    ASSERT_NE(access, renewed);
    const QStringList secrets = {access,
                                 refresh,
                                 renewed,
                                 QStringLiteral("S3creta-Clave"),
                                 QStringLiteral("Mala-Clave-9"),
                                 QStringLiteral("Bearer"),
                                 QStringLiteral("Authorization")};
    for (const QString &line : lines) {
        for (const QString &secret : secrets)
            EXPECT_FALSE(line.contains(secret, Qt::CaseInsensitive)) << line.toStdString();
    }
}

} // namespace
