/*
 * Drives the account calls of AuthProvider against a fake server: registration by form or by
 * Google, password reset, company deletion and avatar removal. A fixture holds the server, the
 * secrets, the preferences and the local database. Server answers are prepared before the call
 * that uses them, the provider comes from makeAuth, and runTask runs the call to its end. The
 * checks then compare the body the server received with what the device kept: the error text, the
 * loading flag, the secrets and the stored user. A refused call has to leave a message and clear
 * the loading flag.
 */
#include <gtest/gtest.h>

#include <QFile>

#include "app/providers/auth_provider.h"
#include "app/repositories/auth_repository.h"
#include "app/repositories/company_storage.h"
#include "app/repositories/local_store_service.h"
#include "app/services/api_exception.h"
#include "app/services/api_service.h"
#include "platform/preferences/preferences.h"
#include "tests/app/providers/auth_test_helpers.h"
#include "tests/support/run_task.h"

namespace {

// Has upper and lower case, a digit and a symbol. The policy asks for at least an upper-case
// letter, so a simpler text here could stop the registrations before they reach the server.
const QString kAccountPassword = QStringLiteral("Nueva-Clave1");

// The server side of a registration: the company "mi_negocio" is created and its administrator,
// known by the part of the e-mail before "@", can log in.
void serveRegistration(AuthFixture &f, const QString &username)
{
    // Registration happens before anybody is logged in, so the route must answer requests that
    // carry no session.
    f.server.makePublic(AuthProvider::kRegisterPath);
    f.server.route("POST", AuthProvider::kRegisterPath, [](const FakeRequest &) {
        return FakeResponse::json(201, {{"schema", "mi_negocio"}});
    });
    // The login after a registration sends the schema of the 201 answer as its company, so the
    // user is added under "mi_negocio" and not under the typed "Mi Negocio".
    f.server.addUser(QStringLiteral("mi_negocio"), QStringLiteral("mi_negocio"), username,
                     kAccountPassword);
}

TEST(AuthRegistration, RequestBodyFromTheFormAndTheDeviceEndsOnTheNewCompany)
{
    const struct
    {
        const char *company;
        const char *email;
        const char *fullName;
        // The whole body is compared, so a field added to the request fails the test just as a
        // missing one does.
        Json expected;
    } cases[] = {
        {"  Mi Negocio ",
         " Ana@Tienda.MX ",
         "Ana",
         {{"nombre_empresa", "Mi Negocio"},
          {"nombre_usuario", "ana"},
          {"contrasena", kAccountPassword.toStdString()},
          {"nombre", "Ana"},
          {"apellido", ""},
          {"email", "ana@tienda.mx"}}},
        {"  ",
         "ana",
         " Ana María López ",
         {{"nombre_empresa", "velmorahq-mobile"},
          {"nombre_usuario", "ana"},
          {"contrasena", kAccountPassword.toStdString()},
          {"nombre", "Ana"},
          {"apellido", "María López"},
          {"email", "ana"}}},
    };
    for (const auto &c : cases) {
        // A new fixture for each case, because a successful registration leaves a logged-in user
        // and a pending company change behind.
        AuthFixture f;
        serveRegistration(f, QStringLiteral("ana"));
        auto auth = f.makeAuth();

        EXPECT_TRUE(runTask(auth->createInitialAdmin(QString::fromUtf8(c.company),
                                                     QString::fromUtf8(c.email),
                                                     QString::fromUtf8(c.fullName), kAccountPassword)));
        // value(0) gives a default request when nothing was sent, so a missing request shows up as
        // a failed comparison and not as an index out of range.
        EXPECT_EQ(f.server.requestsTo("POST", AuthProvider::kRegisterPath).value(0).json(),
                  c.expected);
        // The company here is the schema the server answered, in both cases, even though one form
        // said "Mi Negocio" and the other was blank.
        EXPECT_EQ(f.server.requestsTo("POST", AuthProvider::kLoginPath).value(0).json(),
                  Json({{"company_name", "mi_negocio"},
                        {"username", "ana"},
                        {"password", kAccountPassword.toStdString()}}));
        // The secret keeps the schema itself, while the preference keeps the identifier that
        // CompanyStorage derives from it.
        EXPECT_EQ(f.secret(ApiService::kCompanyNameKey), QStringLiteral("mi_negocio"));
        EXPECT_EQ(f.preferences->getString(QStringLiteral("local_database_company")),
                  CompanyStorage::companyId(QStringLiteral("mi_negocio")));
        // A fresh device enters the company: the caller raises the epoch, the next provider
        // finds the administrator logged in.
        EXPECT_TRUE(f.localStore->cambioEmpresaPendiente());
        EXPECT_TRUE(auth->isLoading());
        // Read from the repository and not from the provider, which is still loading: the
        // administrator must already be saved for the next provider to find.
        const std::optional<User> admin = f.repository().getLoggedUser();
        ASSERT_TRUE(admin);
        EXPECT_EQ(admin->companyName, QStringLiteral("mi_negocio"));
        EXPECT_TRUE(admin->password->startsWith(QStringLiteral("pbkdf2$")));
    }
}

// A password the policy refuses never reaches the network, while a refusal by the server is shown
// in the server's own words.
TEST(AuthRegistration, RefusalsOfThePolicyAndOfTheServer)
{
    {
        AuthFixture f;
        serveRegistration(f, QStringLiteral("ana"));
        auto auth = f.makeAuth();
        // "sinmayus1!" has a digit and a symbol but no upper-case letter, so that one rule decides
        // the message.
        EXPECT_FALSE(runTask(
            auth->createInitialAdmin(QStringLiteral("Mi Negocio"), QStringLiteral("ana@tienda.mx"),
                                     QStringLiteral("Ana"), QStringLiteral("sinmayus1!"))));
        EXPECT_EQ(auth->error(), QStringLiteral("Debe incluir una mayúscula"));
        EXPECT_FALSE(auth->isLoading());
        EXPECT_EQ(f.server.requests().size(), 0);
    }
    {
        AuthFixture f;
        f.server.makePublic(AuthProvider::kRegisterPath);
        f.server.enqueue("POST", AuthProvider::kRegisterPath,
                         FakeResponse::json(400, {{"error", "La empresa ya existe."}}));
        auto auth = f.makeAuth();
        EXPECT_FALSE(runTask(auth->createInitialAdmin(QStringLiteral("Mi Negocio"),
                                                      QStringLiteral("ana@tienda.mx"),
                                                      QStringLiteral("Ana"), kAccountPassword)));
        // The text of "error" is shown as it came, without the prefix and status code that a
        // refused login adds.
        EXPECT_EQ(auth->error(), QStringLiteral("La empresa ya existe."));
        EXPECT_FALSE(auth->isLoading());
        EXPECT_FALSE(f.repository().getLoggedUser());
    }
}

// Without an account in the fake Google service the sign-in ends as cancelled. Here that sets an
// error text, whereas loginWithGoogle reports a cancelled sign-in by its status and leaves the
// error empty.
TEST(AuthRegistration, GoogleRegistrationCancelledOrSent)
{
    {
        AuthFixture f;
        auto auth = f.makeAuth();
        EXPECT_FALSE(runTask(auth->createInitialAdminWithGoogle(QStringLiteral("Mi Negocio"))));
        EXPECT_EQ(auth->error(), QStringLiteral("Se canceló el inicio de sesión con Google"));
        EXPECT_FALSE(auth->isLoading());
    }
    {
        AuthFixture f;
        f.google.account = GoogleUser{QStringLiteral("g-1"), QStringLiteral(" Ana@Gmail.com "),
                                      QStringLiteral("Ana"), QStringLiteral("google-token")};
        // The answer names no company, so the user must keep the one that was sent, which is
        // "velmorahq-mobile" because the call got an empty name.
        f.server.enqueue("POST", AuthProvider::kGoogleLoginPath,
                         FakeResponse::json(200, f.loginAnswer(QStringLiteral("ana@gmail.com"),
                                                               std::nullopt, true)));
        auto auth = f.makeAuth();
        EXPECT_TRUE(runTask(auth->createInitialAdminWithGoogle(QString())));
        EXPECT_EQ(f.server.requestsTo("POST", AuthProvider::kGoogleLoginPath).value(0).json(),
                  Json({{"company_name", "velmorahq-mobile"},
                        {"email", "ana@gmail.com"},
                        {"name", "Ana"},
                        {"access_token", "google-token"}}));
        const std::optional<User> admin = f.repository().getLoggedUser();
        ASSERT_TRUE(admin);
        EXPECT_EQ(admin->googleId, QStringLiteral("g-1"));
        EXPECT_EQ(admin->companyName, QStringLiteral("velmorahq-mobile"));
        // A user who came through Google has no password stored.
        EXPECT_FALSE(admin->password);
    }
}

// The company is optional: a blank one is left out of the body altogether instead of being sent as
// an empty text, and a given one is trimmed.
TEST(AuthPasswordReset, BodyAndMessages)
{
    {
        AuthFixture f;
        f.server.makePublic(AuthProvider::kPasswordResetPath);
        f.server.route("POST", AuthProvider::kPasswordResetPath, [](const FakeRequest &) {
            return FakeResponse::json(200, {{"ok", true}});
        });
        auto auth = f.makeAuth();
        EXPECT_TRUE(runTask(auth->requestPasswordResetEmail(QStringLiteral("  "),
                                                            QStringLiteral(" Ana@Tienda.mx "))));
        EXPECT_TRUE(runTask(auth->requestPasswordResetEmail(QStringLiteral(" mi_tienda "),
                                                            QStringLiteral("ana@tienda.mx"))));
        const auto sent = f.server.requestsTo("POST", AuthProvider::kPasswordResetPath);
        // Stops the test here if a request is missing, since both entries are indexed below.
        ASSERT_EQ(sent.size(), 2);
        EXPECT_EQ(sent[0].json(), Json({{"email", "ana@tienda.mx"}}));
        EXPECT_EQ(sent[1].json(),
                  Json({{"email", "ana@tienda.mx"}, {"company_name", "mi_tienda"}}));
        EXPECT_FALSE(auth->isLoading());
    }
    {
        // With false the fixture has no connection, and the provider answers with its own message
        // for this action.
        AuthFixture f(false);
        auto auth = f.makeAuth();
        EXPECT_FALSE(runTask(auth->requestPasswordResetEmail(QString(), QStringLiteral("a@b.mx"))));
        EXPECT_EQ(auth->error(),
                  QStringLiteral("Necesitas conexión a internet para recuperar tu contraseña"));
        EXPECT_FALSE(auth->isLoading());
    }
}

TEST(AuthProfile, DeletionAnswersTheLocalDateOrTheMessageOfTheRefusal)
{
    // The zone must be set before a date is converted. Mexico City is six hours behind UTC, so
    // 2026-12-30T06:00:00Z becomes midnight of the 30th; without the conversion the hour would be
    // 6.
    qputenv("TZ", "America/Mexico_City");
    tzset();
    const struct
    {
        int status;
        Json body;
        // A known "codigo" chooses the message and the "error" text "x" is ignored; without a code
        // the "error" text is shown. A 200 without the date counts as a failure too, because the
        // caller needs the date.
        const char *message; // null: success
    } cases[] = {
        {200, {{"eliminacion_programada_para", "2026-12-30T06:00:00Z"}}, nullptr},
        {403,
         {{"codigo", "solo_administrador"}, {"error", "x"}},
         "Solo el administrador de la cuenta puede eliminar la empresa."},
        {400,
         {{"codigo", "confirmacion_incorrecta"}, {"error", "x"}},
         "El nombre de la empresa no coincide."},
        {400,
         {{"codigo", "contrasena_incorrecta"}, {"error", "x"}},
         "La contraseña es incorrecta."},
        {400, {{"error", "Intenta más tarde."}}, "Intenta más tarde."},
        {200, {{"ok", true}}, "No se pudo leer la fecha de eliminación."},
    };
    AuthFixture f;
    // Nobody is logged in here, so the server must accept the calls without a session.
    f.server.setAuthRequired(false);
    auto auth = f.makeAuth();
    for (const auto &c : cases) {
        // One answer is queued for each call, so every case gets its own.
        f.server.enqueue("POST", AuthProvider::kDeleteCompanyPath,
                         FakeResponse::json(c.status, c.body));
        const std::optional<DateTime> when =
            runTask(auth->eliminarEmpresa(QStringLiteral("Mi Tienda"), QStringLiteral("clave")));
        if (!c.message) {
            ASSERT_TRUE(when);
            EXPECT_FALSE(when->isUtc());
            EXPECT_EQ(when->day(), 30);
            EXPECT_EQ(when->hour(), 0);
            EXPECT_FALSE(auth->error());
        } else {
            EXPECT_FALSE(when);
            EXPECT_EQ(auth->error(), QString::fromUtf8(c.message));
        }
    }
    EXPECT_EQ(f.server.requestsTo("POST", AuthProvider::kDeleteCompanyPath).value(0).json(),
              Json({{"confirmacion", "Mi Tienda"}, {"password", "clave"}}));

    // Calls the mapping directly with a network error: its own text "Error de red" is replaced by
    // advice about the connection.
    EXPECT_EQ(AuthProvider::_mensajeEliminarEmpresa(
                  ApiException(QStringLiteral("Error de red"), TipoError::red)),
              QStringLiteral("Necesitas conexión a internet para eliminar la cuenta."));
}

// Two empty arguments mean removal. It travels as a form with one "avatar" part that has neither
// file name nor data, and the null in the answer becomes an empty text in both the provider and
// the database.
TEST(AuthProfile, AvatarRemovalSendsAnEmptyFieldAndStoresAnEmptyAvatar)
{
    AuthFixture f(true);
    f.server.setAuthRequired(false);
    User user =
        f.addLocalUser(QStringLiteral("u1"), QStringLiteral("ana@tienda.mx"), kAccountPassword, QString());
    // Must be saved before makeAuth, because the provider takes its current user from the
    // repository when it is made.
    f.repository().saveUser(user.copyWith({.avatar = QStringLiteral("color:3")}));
    f.logIn(user);
    f.server.enqueue("PATCH", QStringLiteral("/api/auth/perfil/avatar/"),
                     FakeResponse::json(200, {{"avatar", nullptr}}));
    auto auth = f.makeAuth();
    ASSERT_EQ(auth->currentUser()->avatar, QStringLiteral("color:3"));

    EXPECT_TRUE(runTask(auth->updateAvatar(std::nullopt, std::nullopt)));
    const FakeRequest sent =
        f.server.requestsTo("PATCH", QStringLiteral("/api/auth/perfil/avatar/")).value(0);
    ASSERT_EQ(sent.parts.size(), 1);
    EXPECT_EQ(sent.parts[0].name, "avatar");
    EXPECT_TRUE(sent.parts[0].fileName.isEmpty());
    EXPECT_TRUE(sent.parts[0].data.isEmpty());
    EXPECT_EQ(auth->currentUser()->avatar, QString());
    // The removal must reach the database as well, or the old avatar would return with the next
    // provider.
    EXPECT_EQ(f.repository().getLoggedUser()->avatar, QString());

    // A photo that cannot be read is refused before anything is sent.
    EXPECT_FALSE(
        runTask(auth->updateAvatar(std::nullopt, f.dir.filePath(QStringLiteral("no-existe.jpg")))));
    EXPECT_EQ(auth->error(), QStringLiteral("No se pudo leer la foto."));
    // The one request counted is the removal above; the unreadable photo added none.
    EXPECT_EQ(f.server.count("PATCH", QStringLiteral("/api/auth/perfil/avatar/")), 1);
}

} // namespace
