/*
 * Drives login, start-up, profile refresh, logout and Google login of AuthProvider against a fake
 * server. A login asks the server first: an accepted answer fills the secrets, the local database
 * and the preferences, a refusal is reported, and only an unreachable server leads to the local
 * users. A login into another company also changes the open database, after which the caller
 * raises the epoch and makes a new provider. Start-up happens inside makeAuth, so stored users,
 * sessions and the profile answer have to be in place before it is called.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "app/providers/auth_provider.h"
#include "app/repositories/auth_repository.h"
#include "app/repositories/company_storage.h"
#include "app/repositories/local_store_service.h"
#include "app/services/api_service.h"
#include "app/services/app_log.h"
#include "app/services/push_notification_service.h"
#include "platform/preferences/preferences.h"
#include "platform/store/database.h"
#include "tests/app/providers/auth_test_helpers.h"
#include "tests/support/run_task.h"

namespace {

// Already trimmed and in lower case, the form in which the provider sends and stores it.
const QString kEmail = QStringLiteral("ana@tienda.mx");
const QString kPassword = QStringLiteral("S3creta-Clave");

TEST(AuthLogin, OnlineLoginStoresTokensAndTheUserWithItsPasswordHashed)
{
    AuthFixture f;
    // The company has a display name, "Mi Tienda", and a schema, "mi_tienda". The login below
    // types the first and must end up storing the second.
    f.server.addUser(QStringLiteral("Mi Tienda"), QStringLiteral("mi_tienda"), kEmail, kPassword);
    auto auth = f.makeAuth();

    EXPECT_TRUE(runTask(auth->login(QStringLiteral("  ANA@tienda.mx "), kPassword,
                                    QStringLiteral("  Mi Tienda "))));

    // The e-mail is trimmed and lower-cased, but the company is only trimmed and keeps its
    // capitals.
    const Json body = f.server.requestsTo("POST", AuthProvider::kLoginPath).value(0).json();
    EXPECT_EQ(body, Json({{"company_name", "Mi Tienda"},
                          {"username", "ana@tienda.mx"},
                          {"password", kPassword.toStdString()}}));
    // value_or turns a missing token into an empty one, so both fail the same check.
    EXPECT_FALSE(f.secret(ApiService::kAccessTokenKey).value_or(QString()).isEmpty());
    EXPECT_FALSE(f.secret(ApiService::kRefreshTokenKey).value_or(QString()).isEmpty());
    EXPECT_EQ(f.secret(ApiService::kCompanyNameKey), QStringLiteral("mi_tienda"));

    ASSERT_TRUE(auth->currentUser());
    EXPECT_EQ(auth->currentUser()->companyName, QStringLiteral("mi_tienda"));
    EXPECT_EQ(auth->currentUser()->role, UserRole::admin);
    // The preference holds only the uid; the user's data is in the database.
    EXPECT_EQ(f.preferences->getString(LocalAuthRepository::kLoggedUserUidKey),
              QStringLiteral("1"));
    const std::optional<User> stored = f.repository().getUserByEmail(kEmail);
    // Stops before the lines that read through the two optionals.
    ASSERT_TRUE(stored && stored->password);
    EXPECT_TRUE(stored->password->startsWith(QStringLiteral("pbkdf2$")));
    EXPECT_EQ(auth->currentUser()->password, stored->password); // never the typed text
    EXPECT_TRUE(f.notices->sesionIniciada());
    // The typed password now works offline too.
    EXPECT_TRUE(f.repository().login(kEmail, kPassword));
}

// A login that opens another company's database answers at once with isLoading still set; the
// caller raises the epoch once, and a login into the company already open is an ordinary one.
TEST(AuthLogin, CompanySwitchLeavesLoadingAndRaisesTheEpochOnce)
{
    AuthFixture f;
    f.server.addUser(QStringLiteral("Mi Tienda"), QStringLiteral("mi_tienda"), kEmail, kPassword);
    // The provider made after the switch starts with a logged-in user and asks for the profile, so
    // that request needs an answer.
    f.server.route("GET", AuthProvider::kProfilePath, [](const FakeRequest &) {
        return FakeResponse::json(200, {{"nombre", "Ana"}, {"es_admin", true}});
    });
    // Marks another company as the one open, which makes the login to "mi_tienda" a switch.
    f.preferences->setString(QStringLiteral("local_database_company"), QStringLiteral("otra"));
    // Kept to prove that the store was replaced, and to look into the old database after the
    // login.
    store::Database *before = f.localStore->store();
    auto auth = f.makeAuth();

    EXPECT_TRUE(runTask(auth->login(kEmail, kPassword, QStringLiteral("mi_tienda"))));
    // The flag stays set on purpose: this provider belongs to the company being left, and the
    // screen keeps waiting until the epoch replaces it.
    EXPECT_TRUE(auth->isLoading());
    EXPECT_TRUE(f.localStore->cambioEmpresaPendiente());
    ASSERT_NE(f.localStore->store(), before);
    // The user went into the new company's database, not the one left.
    EXPECT_TRUE(f.repository().getUserByEmail(kEmail));
    EXPECT_FALSE(LocalAuthRepository(*before, *f.preferences).getUserByEmail(kEmail));

    // The spy must exist before the calls, since it counts only the signals sent after its
    // creation.
    QSignalSpy epochs(f.localStore.get(), &LocalStoreService::epocaChanged);
    f.localStore->reiniciarSiCambioEmpresa();
    // The first call uses up the pending change, so this second one must do nothing and the epoch
    // stays at 1.
    f.localStore->reiniciarSiCambioEmpresa();
    EXPECT_EQ(epochs.count(), 1);
    EXPECT_EQ(f.localStore->epoca(), 1);

    // Destroys the old provider first; assigning directly would build the new one while the old is
    // still alive.
    auth.reset();
    auth = f.makeAuth();
    ASSERT_TRUE(auth->currentUser());
    EXPECT_EQ(auth->currentUser()->email, kEmail);

    // "Mi Tienda" is typed differently from the open company, but the server answers "mi_tienda"
    // again. The answer decides whether the company changes, so this is no switch and the loading
    // flag is cleared.
    EXPECT_TRUE(runTask(auth->login(kEmail, kPassword, QStringLiteral("Mi Tienda"))));
    EXPECT_FALSE(auth->isLoading());
    EXPECT_FALSE(f.localStore->cambioEmpresaPendiente());
}

// A server that answers has the last word. The local user has exactly the typed e-mail, password
// and company and would be let in offline, so an empty current user proves that the local path was
// not taken.
TEST(AuthLogin, ServerRefusalIsReportedAndNeverFallsBackToTheLocalUser)
{
    const struct
    {
        int status;
        const char *error;
    } cases[] = {{400, "Usuario o contraseña incorrectos."}, {401, "Credenciales inválidas."}};
    for (const auto &c : cases) {
        AuthFixture f;
        f.addLocalUser(QStringLiteral("u1"), kEmail, kPassword, QStringLiteral("mi_tienda"));
        f.server.enqueue("POST", AuthProvider::kLoginPath,
                         FakeResponse::json(c.status, {{"error", c.error}}));
        auto auth = f.makeAuth();

        EXPECT_FALSE(runTask(auth->login(kEmail, kPassword, QStringLiteral("mi_tienda"))));
        // The message wraps the exception text and the status, for example "Error de
        // autenticación: ApiException: Credenciales inválidas. (statusCode: 401)".
        EXPECT_EQ(auth->error(),
                  QStringLiteral("Error de autenticación: ApiException: %1 (statusCode: %2)")
                      .arg(QString::fromUtf8(c.error))
                      .arg(c.status));
        EXPECT_FALSE(auth->currentUser());
        EXPECT_FALSE(auth->isLoading());
    }
}

// An answer the login cannot use changes nothing on the device.
TEST(AuthLogin, UnusableAnswerStoresNothing)
{
    AuthFixture f;
    // The answer is a 200 with an access token, but it has no refresh token and almost nothing
    // about the user.
    f.server.enqueue("POST", AuthProvider::kLoginPath,
                     FakeResponse::json(200, {{"access", "a"}, {"usuario", {{"id", 1}}}}));
    auto auth = f.makeAuth();

    EXPECT_FALSE(runTask(auth->login(kEmail, kPassword, QStringLiteral("mi_tienda"))));
    EXPECT_TRUE(auth->error()->startsWith(QStringLiteral("Error de autenticación: ")));
    // The access token did arrive, so its absence shows that the answer is checked in full before
    // anything is written.
    EXPECT_FALSE(f.secret(ApiService::kAccessTokenKey));
    EXPECT_FALSE(f.localStore->cambioEmpresaPendiente());
    EXPECT_FALSE(f.preferences->getString(QStringLiteral("local_database_company")));
}

// The company is settled in two steps. An empty field is filled from the local user with that
// e-mail, trimmed from " mi-tienda " to "mi-tienda", and sent; as the answer names none, the same
// value is then stored.
TEST(AuthLogin, AnswerWithoutCompanyUsesTheTypedOneAndAnEmptyCompanyComesFromTheLocalUser)
{
    AuthFixture f;
    f.addLocalUser(QStringLiteral("u1"), kEmail, kPassword, QStringLiteral(" mi-tienda "));
    f.server.enqueue("POST", AuthProvider::kLoginPath,
                     FakeResponse::json(200, f.loginAnswer(kEmail, std::nullopt)));
    auto auth = f.makeAuth();

    EXPECT_TRUE(runTask(auth->login(kEmail, kPassword, QString())));
    EXPECT_EQ(f.server.requestsTo("POST", AuthProvider::kLoginPath).value(0).json()["company_name"],
              "mi-tienda");
    EXPECT_EQ(f.secret(ApiService::kCompanyNameKey), QStringLiteral("mi-tienda"));
    ASSERT_TRUE(auth->currentUser());
    // The user now comes from the server's answer, so the uid is "7" and no longer the local "u1".
    EXPECT_EQ(auth->currentUser()->uid, QStringLiteral("7"));
    EXPECT_EQ(auth->currentUser()->name, QStringLiteral("Luis Pérez"));
    EXPECT_EQ(auth->currentUser()->permissions,
              QStringList(
                  {QStringLiteral("usuarios.pos_vender"), QStringLiteral("usuarios.caja_turno")}));
}

// Unreachable server: the local users of the open database, of the company asked for only.
TEST(AuthLogin, OfflineFallsBackToLocalUsersOfTheSameCompany)
{
    // The log has to be started before the logins, because the last check reads its lines.
    AppLog::init();
    AuthFixture f(false);
    // Written "Mi_Tienda" here and "mi_tienda" in the login, which must still match: upper and
    // lower case make no difference.
    f.addLocalUser(QStringLiteral("u1"), kEmail, kPassword, QStringLiteral("Mi_Tienda"));
    f.addLocalUser(QStringLiteral("u2"), QStringLiteral("otro@tienda.mx"), kPassword,
                   QStringLiteral("otra-tienda"));
    auto auth = f.makeAuth();

    // The password is right but the user belongs to "otra-tienda", so the requested company alone
    // causes the refusal.
    EXPECT_FALSE(runTask(
        auth->login(QStringLiteral("otro@tienda.mx"), kPassword, QStringLiteral("mi_tienda"))));
    EXPECT_EQ(auth->error(),
              QStringLiteral("Email o contraseña incorrectos, o sin conexión al servidor."));
    // With no company given, the wrong password is still enough to refuse.
    EXPECT_FALSE(runTask(auth->login(kEmail, QStringLiteral("Otra-Clave1"), QString())));

    EXPECT_TRUE(runTask(auth->login(kEmail, kPassword, QStringLiteral("mi_tienda"))));
    ASSERT_TRUE(auth->currentUser());
    EXPECT_EQ(auth->currentUser()->uid, QStringLiteral("u1"));
    // The failed attempts before left a message, and the successful login must clear it.
    EXPECT_FALSE(auth->error());
    EXPECT_FALSE(auth->isLoading());
    // An offline login gets no token from anybody, so none may be stored.
    EXPECT_FALSE(f.secret(ApiService::kAccessTokenKey));
    // The second filter works on the result of the first, so both texts must be in the same log
    // line.
    EXPECT_FALSE(AppLog::lineas()
                     .filter(QStringLiteral("Fallo login API: ApiException: Sin conexión a "
                                            "internet"))
                     .filter(QStringLiteral(". Intentando login offline..."))
                     .isEmpty());
}

// The two halves differ in what the profile request meets. No connection says nothing about the
// session, so the user stays; a 403 is a refusal, and the access token and the remembered uid are
// erased.
TEST(AuthSession, StartUpOfflineKeepsTheUserAndRefusalLogsOut)
{
    {
        AuthFixture f(false);
        const User user =
            f.addLocalUser(QStringLiteral("u1"), kEmail, kPassword, QStringLiteral("mi_tienda"));
        f.logIn(user, QStringLiteral("mi_tienda"));
        auto auth = f.makeAuth();
        ASSERT_TRUE(auth->currentUser());
        EXPECT_EQ(auth->currentUser()->uid, QStringLiteral("u1"));
        EXPECT_EQ(auth->users().size(), 1u);
    }
    {
        AuthFixture f;
        const User user =
            f.addLocalUser(QStringLiteral("u1"), kEmail, kPassword, QStringLiteral("mi_tienda"));
        f.logIn(user, QStringLiteral("mi_tienda"));
        // Queued before makeAuth, which sends the profile request itself and returns when the
        // outcome is known.
        f.server.enqueue("GET", AuthProvider::kProfilePath,
                         FakeResponse::json(403, {{"detail", "Sin permiso."}}));
        auto auth = f.makeAuth();
        EXPECT_FALSE(auth->currentUser());
        EXPECT_FALSE(f.secret(ApiService::kAccessTokenKey));
        EXPECT_FALSE(f.preferences->getString(LocalAuthRepository::kLoggedUserUidKey));
    }
}

// The profile answer overwrites the stored user at start-up. "es_admin" counts even when it comes
// as the text "true", and it sets the role, while "rol" only gives the role's displayed name.
TEST(AuthSession, ProfileRefreshUpdatesTheUserAndStartsTheNotices)
{
    AuthFixture f;
    const User user =
        f.addLocalUser(QStringLiteral("u1"), kEmail, kPassword, QStringLiteral("mi_tienda"));
    f.logIn(user, QStringLiteral("mi_tienda"));
    f.server.enqueue("GET", AuthProvider::kProfilePath,
                     FakeResponse::json(200, {{"nombre", "Ana"},
                                              {"es_admin", "true"},
                                              {"permisos", {"usuarios.ventas_ver"}},
                                              {"rol", "Dueña"}}));
    auto auth = f.makeAuth();

    ASSERT_TRUE(auth->currentUser());
    EXPECT_EQ(auth->currentUser()->name, QStringLiteral("Ana"));
    EXPECT_EQ(auth->currentUser()->role, UserRole::admin);
    EXPECT_EQ(auth->currentUser()->roleName, QStringLiteral("Dueña"));
    // The new name must also be in the database, so that a later start without connection shows
    // it.
    EXPECT_EQ(f.repository().getUserByEmail(kEmail)->name, QStringLiteral("Ana"));
    EXPECT_TRUE(f.notices->sesionIniciada());
}

TEST(AuthSession, LogoutStopsNoticesClearsTokensAndSignsOutOfGoogle)
{
    AuthFixture f;
    f.server.addUser(QStringLiteral("Mi Tienda"), QStringLiteral("mi_tienda"), kEmail, kPassword);
    auto auth = f.makeAuth();
    ASSERT_TRUE(runTask(auth->login(kEmail, kPassword, QStringLiteral("mi_tienda"))));
    ASSERT_TRUE(f.notices->sesionIniciada());
    // Fills the user list before the logout, so that the last check can tell a list left alone
    // from one that was never loaded.
    runTask(auth->loadUsers());
    ASSERT_EQ(auth->users().size(), 1u);

    runTask(auth->logout());
    EXPECT_FALSE(auth->currentUser());
    EXPECT_FALSE(f.notices->sesionIniciada());
    EXPECT_FALSE(f.secret(ApiService::kAccessTokenKey));
    EXPECT_FALSE(f.secret(ApiService::kCompanyNameKey));
    EXPECT_FALSE(f.preferences->getString(LocalAuthRepository::kLoggedUserUidKey));
    // The Google sign-out may end after logout has returned, so it is waited for.
    EXPECT_TRUE(waitUntil([&f] { return f.google.signOuts == 1; }));
    EXPECT_EQ(auth->users().size(), 1u); // users are not touched
}

// Four ways a Google login can end: cancelled without an account, success, not found when there is
// neither connection nor local user, and error when the server refuses. The caller is told by the
// status, and only the last two are checked for a message.
TEST(AuthGoogle, OutcomesOfTheGoogleLogin)
{
    const GoogleUser account{QStringLiteral("g-1"), kEmail, QStringLiteral("Ana"),
                             QStringLiteral("google-token")};
    {
        AuthFixture f;
        auto auth = f.makeAuth();
        const GoogleLoginResult cancelled = runTask(auth->loginWithGoogle(QStringLiteral("x")));
        EXPECT_EQ(cancelled.status, GoogleLoginStatus::cancelled);
        EXPECT_FALSE(auth->error());
        EXPECT_FALSE(auth->isLoading());
        EXPECT_EQ(f.server.requests().size(), 0);
    }
    {
        AuthFixture f;
        f.google.account = account;
        f.server.enqueue(
            "POST", AuthProvider::kGoogleLoginPath,
            FakeResponse::json(200, f.loginAnswer(kEmail, QStringLiteral("mi_tienda"))));
        // Marks the company as already open, so the login is no switch and the loading flag can be
        // checked as cleared.
        f.preferences->setString(QStringLiteral("local_database_company"),
                                 CompanyStorage::companyId(QStringLiteral("mi_tienda")));
        auto auth = f.makeAuth();
        const GoogleLoginResult result =
            runTask(auth->loginWithGoogle(QStringLiteral(" mi_tienda ")));
        EXPECT_EQ(result.status, GoogleLoginStatus::success);
        // A login sends only the company and the token; the e-mail and name go along only when
        // registering.
        EXPECT_EQ(f.server.requestsTo("POST", AuthProvider::kGoogleLoginPath).value(0).json(),
                  Json({{"company_name", "mi_tienda"}, {"access_token", "google-token"}}));
        ASSERT_TRUE(auth->currentUser());
        EXPECT_EQ(auth->currentUser()->googleId, QStringLiteral("g-1"));
        EXPECT_FALSE(auth->currentUser()->password);
        EXPECT_FALSE(auth->isLoading());
    }
    {
        // Without connection the provider looks among the local users, and this database has none.
        AuthFixture f(false);
        f.google.account = account;
        auto auth = f.makeAuth();
        const GoogleLoginResult result =
            runTask(auth->loginWithGoogle(QStringLiteral("mi_tienda")));
        EXPECT_EQ(result.status, GoogleLoginStatus::notFound);
        EXPECT_EQ(auth->error(),
                  QStringLiteral("No tienes una cuenta registrada en este dispositivo. Pide al "
                                 "administrador que cree tu usuario o regístrate como empresa."));
    }
    {
        AuthFixture f;
        f.google.account = account;
        f.server.enqueue("POST", AuthProvider::kGoogleLoginPath,
                         FakeResponse::json(403, {{"error", "Cuenta no vinculada."}}));
        auto auth = f.makeAuth();
        const GoogleLoginResult result =
            runTask(auth->loginWithGoogle(QStringLiteral("mi_tienda")));
        EXPECT_EQ(result.status, GoogleLoginStatus::error);
        EXPECT_EQ(auth->error(), QStringLiteral("Error al iniciar sesión con Google: ApiException: "
                                                "Cuenta no vinculada. (statusCode: 403)"));
    }
}

} // namespace
