/*
 * Runs whole sign-in sessions against a fake server and then searches the lines kept by the app
 * log for the secrets those sessions used. The first test drives ApiService directly, and the
 * second goes through AuthProvider, as the screens do, and adds a registration. Both collect the
 * tokens while they are current, because a later renewal or login replaces them. Both also require
 * the line of a refused login, so a log that recorded nothing cannot pass.
 */
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "app/providers/auth_provider.h"
#include "app/repositories/local_store_service.h"
#include "app/services/api_exception.h"
#include "app/services/api_service.h"
#include "app/services/app_log.h"
#include "app/services/push_notification_service.h"
#include "platform/preferences/preferences.h"
#include "platform/secure_store/file_secure_store.h"
#include "tests/support/fake_vendor_server.h"
#include "tests/support/run_task.h"

namespace {

// Company and user match the account that addUser registers, so the password alone decides between
// refusal and login.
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

    // The wrong password must travel in a request too: it is one of the strings searched for at
    // the end.
    EXPECT_THROW(runTask(api.post(path, loginBody("Mala-Clave-9"), true)), ApiException);

    const Json answer = runTask(api.post(path, loginBody("S3creta-Clave"), true));
    const QString access = QString::fromStdString(answer["access"].get<std::string>());
    const QString refresh = QString::fromStdString(answer["refresh"].get<std::string>());
    // No AuthProvider takes part here, so the pair is stored by hand; the pings below need the
    // access token and, once it is revoked, the refresh token.
    runTask(
        api.guardarTokens(access, QString::fromStdString(answer["empresa"]["schema"]), refresh));

    // With the access token revoked, the ping can only succeed by renewing, which brings a third
    // token into play.
    server.revokeAccessTokens();
    runTask(api.get(QStringLiteral("/api/ping/")));
    const QString renewed = *runTask(api.obtenerAccessToken());

    server.revokeAccessTokens();
    // The queued 500 answers the next renewal, so this time the ping fails.
    server.enqueue("POST", FakeVendorServer::kRefreshPath,
                   FakeResponse::json(500, {{"detail", "Fallo interno"}}));
    EXPECT_THROW(runTask(api.get(QStringLiteral("/api/ping/"))), ApiException);

    const QStringList lines = AppLog::lineas();
    // The failures were logged at all.
    EXPECT_FALSE(lines.filter(QStringLiteral("[API] POST /api/auth/login/ -> 400: ")).isEmpty());
    EXPECT_FALSE(
        lines.filter(QStringLiteral("[API] POST /api/auth/token/refresh/ -> 500: ")).isEmpty());

    // If the renewal had handed back the same token, the renewed value would not be tested at all.
    ASSERT_NE(access, renewed);
    // The two header words catch a logged header even if the token in it was cut short.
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

// The logins of the authentication state (a wrong password, then the right one) and a company
// registration: the log tells what happened but never holds a password or a token.
TEST(LogSecrecy, LoginsAndRegistrationLogNoSecret)
{
    AppLog::init();
    QTemporaryDir dir;
    FakeVendorServer server;
    ASSERT_TRUE(server.listen());
    server.addUser(QStringLiteral("Mi Tienda"), QStringLiteral("mi_tienda"),
                   QStringLiteral("ana@tienda.mx"), QStringLiteral("S3creta-Clave"));
    server.makePublic(AuthProvider::kRegisterPath);
    server.route("POST", AuthProvider::kRegisterPath, [](const FakeRequest &) {
        return FakeResponse::json(201, {{"schema", "nuevo_negocio"}});
    });
    // The registration route only answers a schema and creates no account, so the one with the
    // registration password is added by hand.
    server.addUser(QStringLiteral("Nuevo Negocio"), QStringLiteral("nuevo_negocio"),
                   QStringLiteral("luis"), QStringLiteral("Registro-Clave7"));
    Preferences prefs(dir.filePath(QStringLiteral("preferences.json")));
    FileSecureStore store(dir.filePath(QStringLiteral("secure.json")));
    LocalStoreService localStore(prefs, dir.path());
    localStore.init();
    ApiService api(server.baseUrl(), store, prefs);
    PushNotificationService notices(api);
    AuthProvider auth(*localStore.store(), prefs, api, localStore, nullptr, &notices);
    ASSERT_TRUE(waitUntil([&auth] { return !auth.isLoading(); }));

    // A logged password hash is caught by its prefix, whatever the rest of it holds.
    QStringList secrets = {QStringLiteral("S3creta-Clave"),   QStringLiteral("Mala-Clave-9"),
                           QStringLiteral("Registro-Clave7"), QStringLiteral("pbkdf2$"),
                           QStringLiteral("Bearer"),          QStringLiteral("Authorization")};
    // Adds the tokens now in the store to the secrets. A failed ASSERT leaves only this lambda, so
    // the test goes on but is marked as failed.
    const auto keepTokens = [&] {
        for (const QString &key : {ApiService::kAccessTokenKey, ApiService::kRefreshTokenKey}) {
            const std::optional<QString> token = runTask(store.read(key));
            ASSERT_TRUE(token && !token->isEmpty());
            secrets.append(*token);
        }
    };

    EXPECT_FALSE(runTask(auth.login(QStringLiteral("ana@tienda.mx"), QStringLiteral("Mala-Clave-9"),
                                    QStringLiteral("Mi Tienda"))));
    EXPECT_TRUE(runTask(auth.login(QStringLiteral("ana@tienda.mx"), QStringLiteral("S3creta-Clave"),
                                   QStringLiteral("Mi Tienda"))));
    // Taken before the registration, after which the store may hold another pair.
    keepTokens();
    EXPECT_TRUE(runTask(
        auth.createInitialAdmin(QStringLiteral("Nuevo Negocio"), QStringLiteral("luis@negocio.mx"),
                                QStringLiteral("Luis Pérez"), QStringLiteral("Registro-Clave7"))));
    keepTokens();
    // Let the notice polls that the logins started finish.
    runEventLoopFor(std::chrono::milliseconds(200));
    settleEvents();
    notices.alCerrarSesion();

    // Read only after the late requests have finished, so that their lines are searched too.
    const QStringList lines = AppLog::lineas();
    EXPECT_FALSE(lines.filter(QStringLiteral("[API] POST /api/auth/login/ -> 400: ")).isEmpty());
    for (const QString &line : lines) {
        for (const QString &secret : std::as_const(secrets))
            EXPECT_FALSE(line.contains(secret, Qt::CaseInsensitive)) << line.toStdString();
    }
}

} // namespace
