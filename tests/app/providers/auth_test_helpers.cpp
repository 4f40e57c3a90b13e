/*
 * Builds a device for the auth tests: preferences, secure store and local database on temporary
 * files, and an API client aimed at the fake vendor server or at a closed port. Each step of the
 * constructor hands its result to the next. makeAuth then puts a provider on those same objects,
 * so a test that wants a session to be found on start calls addLocalUser and logIn first. Setup
 * failures throw, which ends the test at once.
 */
#include "auth_test_helpers.h"

#include <stdexcept>

#include <QTcpServer>

#include "app/providers/auth_provider.h"
#include "app/repositories/auth_repository.h"
#include "app/repositories/local_store_service.h"
#include "app/services/api_service.h"
#include "app/services/push_notification_service.h"
#include "platform/preferences/preferences.h"
#include "platform/secure_store/file_secure_store.h"
#include "tests/support/run_task.h"

QCoro::Task<std::optional<GoogleUser>> FakeGoogle::signIn()
{
    ++signIns;
    co_return std::optional<GoogleUser>(account);
}

QCoro::Task<void> FakeGoogle::signOut()
{
    ++signOuts;
    co_return;
}

quint16 closedPort()
{
    // Listening without a port number lets the system choose a free one. It has to be read before
    // close(), because a closed server reports port 0.
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost))
        throw std::runtime_error("no free port");
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

AuthFixture::AuthFixture(const bool reachable)
{
    if (!server.listen())
        throw std::runtime_error("the fake vendor server did not start");
    preferences = std::make_unique<Preferences>(dir.filePath(QStringLiteral("preferences.json")));
    secureStore = std::make_unique<FileSecureStore>(dir.filePath(QStringLiteral("secure.json")));
    localStore = std::make_unique<LocalStoreService>(*preferences, dir.path());
    // Opens the default database. It must come before makeAuth or repository, which both
    // dereference store().
    localStore->init();
    const QString base =
        reachable ? server.baseUrl() : QStringLiteral("http://127.0.0.1:%1").arg(closedPort());
    api = std::make_unique<ApiService>(base, *secureStore, *preferences);
    notices = std::make_unique<PushNotificationService>(*api);
}

AuthFixture::~AuthFixture() = default;

std::unique_ptr<AuthProvider> AuthFixture::makeAuth()
{
    auto auth = std::make_unique<AuthProvider>(*localStore->store(), *preferences, *api,
                                               *localStore, &google, notices.get());
    if (!waitUntil([&auth] { return !auth->isLoading(); }))
        throw std::runtime_error("the session check did not end");
    return auth;
}

LocalAuthRepository AuthFixture::repository() const
{
    // Built on each call from the store that is open at that moment, so it follows a change of
    // database.
    return LocalAuthRepository(*localStore->store(), *preferences);
}

User AuthFixture::addLocalUser(const QString &uid, const QString &email, const QString &password,
                               const QString &companyName, const UserRole role)
{
    User user;
    user.uid = uid;
    user.name = QStringLiteral("Ana López");
    user.email = email;
    user.password = password;
    user.role = role;
    user.companyName = companyName;
    repository().saveUser(user);
    // Read back instead of returning `user`, so the caller gets the stored record with its hashed
    // password.
    return *repository().getUserByEmail(email);
}

void AuthFixture::logIn(const User &user, const std::optional<QString> &company)
{
    repository().setLoggedUser(user.uid);
    if (company) {
        // The tokens come from the fake server itself, so it accepts them later. Without a company
        // none are stored.
        const auto [access, refresh] = server.issueTokens();
        runTask(api->guardarTokens(access, *company, refresh));
    }
}

Json AuthFixture::loginAnswer(const QString &email, const std::optional<QString> &schema,
                              const bool admin)
{
    const auto [access, refresh] = server.issueTokens();
    Json answer = {{"access", access.toStdString()}, {"refresh", refresh.toStdString()}};
    // Without a schema the "empresa" key is absent, not null.
    if (schema)
        answer["empresa"] = {{"schema", schema->toStdString()}};
    answer["usuario"] = {{"id", 7},
                         {"nombre", "Luis"},
                         {"apellido", "Pérez"},
                         {"email", email.toStdString()},
                         {"es_admin", admin},
                         {"permisos", {"usuarios.pos_vender", "usuarios.caja_turno"}},
                         {"rol", "Cajero"}};
    return answer;
}

std::optional<QString> AuthFixture::secret(const QString &key) const
{
    return runTask(secureStore->read(key));
}
