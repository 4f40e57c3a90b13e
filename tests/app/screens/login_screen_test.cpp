/*
 * Drives the login screen through its real widgets against a fake vendor server and checks what
 * the user sees, what gets stored and which requests leave. The base fixture owns the server, the
 * shell services and a fake Google account; open() shows the screen alone in a window, while the
 * derived fixture's start() shows it inside the whole app, in the session gate or as a route. A
 * test prepares stored values and server answers first, opens the screen next, then types, clicks
 * and waits on the event loop until AuthProvider has finished. The objects under test point into
 * the fixture, so it has to outlive them.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include "app/providers/app_routes.h"
#include "app/providers/app_state.h"
#include "app/providers/auth_provider.h"
#include "app/providers/enterprise_provider.h"
#include "app/repositories/auth_repository.h"
#include "app/repositories/company_storage.h"
#include "app/repositories/local_store_service.h"
#include "app/routes/app_nav.h"
#include "app/routes/module_placeholder.h"
#include "app/routes/my_app.h"
#include "app/routes/session_gate.h"
#include "app/screens/login_screen.h"
#include "app/screens/recover_password_dialog.h"
#include "app/screens/registration/registration_screen.h"
#include "app/services/api_service.h"
#include "app/services/google_auth_service.h"
#include "app/theme/app_theme.h"
#include "app/utils/app_transitions.h"
#include "app/widgets/common/app_snack.h"
#include "app/widgets/navigation/page_stack.h"
#include "app/widgets/ui/app_alert.h"
#include "app/widgets/ui/app_field.h"
#include "platform/preferences/preferences.h"
#include "tests/app/routes/shell_test_helpers.h"
#include "tests/support/fake_vendor_server.h"
#include "tests/support/run_task.h"

using namespace std::chrono_literals;

namespace {

// These three values make up the user that SetUp registers on the fake server. Typing them is a
// login that succeeds; the tests that need a refusal type "equivocada" as the password instead.
const QString kCompany = QStringLiteral("tienda-norte");
const QString kEmail = QStringLiteral("ana@tienda.mx");
const QString kPassword = QStringLiteral("secreto1");

// A Google account that is always there.
class FakeGoogle final : public GoogleAuthService
{
public:
    QCoro::Task<std::optional<GoogleUser>> signIn() override
    {
        // Counted before anything is returned, so a test can tell a click that was refused
        // beforehand (0) from one that reached the account (1).
        ++calls;
        co_return std::optional<GoogleUser>(
            GoogleUser{QStringLiteral("g-1"), kEmail, QStringLiteral("Ana"), QStringLiteral("t")});
    }
    QCoro::Task<void> signOut() override { co_return; }
    int calls = 0;
};

class LoginScreenTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // This is a static switch that outlives the fixture object, so TearDown has to turn it
        // back for the tests that follow in the same process.
        AppTransitions::setAnimationsDisabled(true);
        // A fatal failure in SetUp makes gtest skip the test body, so no test runs on without a
        // listening server.
        ASSERT_TRUE(server.listen());
        // Replaced before any call of services(), so that each app built later sends its requests
        // to the fake server. The client refers to the stores of the same fixture.
        fixture.api = std::make_unique<ApiService>(server.baseUrl(), *fixture.secureStore,
                                                   *fixture.preferences);
        server.addUser(QStringLiteral("Tienda Norte"), kCompany, kEmail, kPassword);
        // The recovery request comes from a user who is not logged in, so its path has to answer
        // without a session.
        server.makePublic(AuthProvider::kPasswordResetPath);
        // The profile names kEmail, the same address as the login, and describes an administrator
        // with an empty permission list.
        server.route("GET", AuthProvider::kProfilePath, [](const FakeRequest &) {
            return FakeResponse::json(200, {{"nombre", "Demo"},
                                            {"email", kEmail.toStdString()},
                                            {"es_admin", true},
                                            {"permisos", Json::array()}});
        });
        fixture.setBusiness(QStringLiteral("general"));
    }
    void TearDown() override { AppTransitions::setAnimationsDisabled(false); }

    AppServices services() const
    {
        // The copy carries a pointer to the fixture's Google account, so calls made by the app
        // show up in google.calls. The cast is needed because this method is const; the member
        // itself is not, so changing it through the pointer is well defined.
        AppServices s = fixture.services();
        s.google = const_cast<FakeGoogle *>(&google);
        return s;
    }

    // The device already works on the company of the fake server: a login does not switch.
    void enterCompany()
    {
        // The tests call this before they build the app. Without it a login with kCompany counts
        // as a change of company, which is what the epoch test relies on.
        fixture.preferences->setString(CompanyStorage::kLocalDatabaseCompanyKey, kCompany);
    }

    // A local user that is not logged in, so that the form stays while a login runs.
    void addLocalUser()
    {
        User user;
        user.uid = QStringLiteral("local-1");
        user.name = QStringLiteral("Luis");
        user.email = QStringLiteral("luis@tienda.mx");
        // Saved directly in the local store before open() builds the AppState. The list of users
        // is then not empty, which is the difference between a form that stays and a loader that
        // replaces it.
        LocalAuthRepository(*fixture.localStore->store(), *fixture.preferences).saveUser(user);
    }

    // Builds a new state and window and returns a screen that belongs to the window. To open twice
    // in one test, reset the window and then the state first: the assignment below would otherwise
    // destroy the old state while the screen built on it still exists.
    LoginScreen *open(const int width = 1280)
    {
        state = std::make_unique<AppState>(services(), 0);
        window = std::make_unique<QWidget>();
        auto *layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        auto *screen = new LoginScreen(*state, window.get());
        layout->addWidget(screen);
        window->resize(width, 800);
        window->show();
        // The remembered access is read asynchronously; let it land before a test types.
        EXPECT_TRUE(waitUntil(
            [&] { return !state->auth().isLoading() && screen->rememberedAccessLoaded(); }));
        return screen;
    }

    static void fill(LoginScreen *screen, const QString &company, const QString &user,
                     const QString &password)
    {
        // setText replaces the whole content and emits textChanged but not textEdited, so this is
        // not the same as typing key by key.
        screen->companyField()->setText(company);
        screen->userField()->setText(user);
        screen->passwordField()->setText(password);
    }

    QString alertText(const LoginScreen *screen) const
    {
        // Without an alert this gives an empty string, so a comparison fails with a readable value
        // instead of a null access.
        return screen->alert() ? screen->alert()->title() : QString();
    }

    // Members are destroyed in reverse order: the window with its screen goes first, then the
    // state, then the account, the server and the stores they use. Keep this order when adding
    // members.
    ShellFixture fixture;
    FakeVendorServer server;
    FakeGoogle google;
    std::unique_ptr<AppState> state;
    std::unique_ptr<QWidget> window;
};

TEST_F(LoginScreenTest, EmptySubmitRefusesEachFieldAndSendsNothing)
{
    LoginScreen *screen = open();
    // Nothing is judged before an attempt.
    for (AppField *box : {screen->companyBox(), screen->userBox(), screen->passwordBox()})
        EXPECT_TRUE(box->error().isEmpty());

    // Company and user hold only blanks, the password nothing at all. All three have to be
    // refused, so blanks count as empty in the first two fields.
    fill(screen, QStringLiteral("   "), QStringLiteral("  "), QString());
    screen->loginButton()->click();
    EXPECT_EQ(screen->companyBox()->error(), QStringLiteral("Ingresa el nombre de la empresa."));
    EXPECT_EQ(screen->userBox()->error(), QStringLiteral("Ingresa tu usuario o correo."));
    EXPECT_EQ(screen->passwordBox()->error(), QStringLiteral("Ingresa tu contraseña."));
    // The refusal is also set as a dynamic property on the line edit itself, which a style sheet
    // can select on.
    EXPECT_TRUE(screen->companyField()->property("error").toBool());

    // A password of blanks is a password; the other refusals stay until the next attempt.
    screen->passwordField()->setText(QStringLiteral("  "));
    EXPECT_EQ(screen->passwordBox()->error(), QStringLiteral("Ingresa tu contraseña."));
    // Return submits the form a second time. The two blanks now pass as a password and its error
    // goes, while the company, still blank, is refused again and stops the login.
    QTest::keyClick(screen->passwordField(), Qt::Key_Return);
    EXPECT_TRUE(screen->passwordBox()->error().isEmpty());
    EXPECT_FALSE(screen->companyBox()->error().isEmpty());

    // A request started by mistake would need some time to reach the server. Without this pause
    // the empty list would prove nothing.
    runEventLoopFor(50ms);
    EXPECT_TRUE(server.requests().isEmpty());
    EXPECT_FALSE(state->auth().isLoading());
}

TEST_F(LoginScreenTest, EnterRunsOneLoginAndIsIgnoredWhileItRuns)
{
    addLocalUser();
    LoginScreen *screen = open();
    // The refusal is held back for 400 ms, which leaves the first login running while the busy
    // state is checked and two more attempts are made.
    server.enqueue(
        "POST", FakeVendorServer::kLoginPath,
        FakeResponse::json(400, {{"error", "Usuario o contraseña incorrectos."}}).after(400ms));
    fill(screen, kCompany, kEmail, QStringLiteral("equivocada"));

    QTest::keyClick(screen->passwordField(), Qt::Key_Return);
    // Checked without a turn of the event loop in between: the login has to mark itself as loading
    // before the key press returns, or a quick second press could slip through.
    ASSERT_TRUE(state->auth().isLoading());
    // With local users the form stays, busy and locked.
    EXPECT_FALSE(screen->isLoaderShown());
    EXPECT_TRUE(screen->loginBusyShown());
    for (QPushButton *button : {screen->forgotButton(), screen->loginButton(),
                                screen->googleButton(), screen->registerButton()})
        EXPECT_FALSE(button->isEnabled()) << button->text().toStdString();

    // Both ways to submit are tried during the running login, the key and the button. The button
    // is disabled, so click() does nothing; the key goes to the field and has to be ignored by the
    // screen.
    QTest::keyClick(screen->passwordField(), Qt::Key_Return);
    screen->loginButton()->click();
    ASSERT_TRUE(waitUntil([&] { return !state->auth().isLoading(); }));
    // One request for three attempts: the two made in the meantime were dropped.
    EXPECT_EQ(server.count("POST", FakeVendorServer::kLoginPath), 1);
    EXPECT_FALSE(screen->loginBusyShown());
    EXPECT_TRUE(screen->loginButton()->isEnabled());
    // Only the prefix is compared; the text after it comes from the failure and is printed if the
    // check fails.
    EXPECT_TRUE(alertText(screen).startsWith(QStringLiteral("Error de autenticación: ")))
        << alertText(screen).toStdString();
    // A failed login remembers nothing.
    EXPECT_FALSE(fixture.preferences->containsKey(LoginScreen::kUltimoEmailKey));
    EXPECT_FALSE(fixture.preferences->containsKey(LoginScreen::kUltimaEmpresaKey));
}

TEST_F(LoginScreenTest, LoaderReplacesTheFormWhileAuthLoadsWithoutLocalUsers)
{
    // No local user is added here, unlike in the test before. That alone makes the loader take the
    // place of the form.
    LoginScreen *screen = open();
    EXPECT_FALSE(screen->isLoaderShown());
    // The delay of 300 ms keeps the login open long enough to see the loader before the refusal
    // brings the form back.
    server.enqueue("POST", FakeVendorServer::kLoginPath,
                   FakeResponse::json(400, {{"error", "no"}}).after(300ms));
    fill(screen, kCompany, kEmail, QStringLiteral("equivocada"));
    screen->loginButton()->click();
    ASSERT_TRUE(state->auth().isLoading());
    EXPECT_TRUE(screen->isLoaderShown());
    ASSERT_TRUE(waitUntil([&] { return !state->auth().isLoading(); }));
    EXPECT_FALSE(screen->isLoaderShown());
}

TEST_F(LoginScreenTest, GoogleWithoutCompanyShowsTheScreensMessageUntilTheNextAttempt)
{
    LoginScreen *screen = open();
    const QString local =
        QStringLiteral("Por favor ingresa el nombre de la empresa antes de iniciar sesión con "
                       "Google.");
    // A company of blanks counts as missing, although the user and password are filled in. The
    // click has to end there, before the account is asked and before anything is posted.
    fill(screen, QStringLiteral("  "), kEmail, QStringLiteral("x"));
    screen->googleButton()->click();
    // Read right after the click, with no wait: this message comes from the screen itself and
    // needs no answer from the server.
    EXPECT_EQ(alertText(screen), local);
    EXPECT_EQ(google.calls, 0);
    EXPECT_EQ(server.count("POST", AuthProvider::kGoogleLoginPath), 0);

    // A failure of AuthProvider meanwhile (the recovery request) does not cover the message.
    server.route("POST", AuthProvider::kPasswordResetPath, [](const FakeRequest &) {
        return FakeResponse::json(400, {{"error", "Correo no encontrado."}});
    });
    screen->forgotButton()->click();
    ASSERT_NE(screen->recoverDialog(), nullptr);
    // The address is well formed, so the request does leave and the failure comes from the server,
    // through AuthProvider, not from the dialog's own check.
    screen->recoverDialog()->emailField()->setText(kEmail);
    screen->recoverDialog()->sendButton()->click();
    // The comparison below means something only once AuthProvider holds an error that could have
    // replaced the message.
    ASSERT_TRUE(waitUntil([&] { return state->auth().error().has_value(); }));
    EXPECT_EQ(alertText(screen), local);

    // The next attempt clears it: the alert follows AuthProvider again.
    fill(screen, kCompany, kEmail, QStringLiteral("equivocada"));
    // No answer is queued for this login: the fake server refuses it because the password is not
    // the registered one.
    screen->loginButton()->click();
    ASSERT_TRUE(waitUntil([&] { return !state->auth().isLoading(); }));
    EXPECT_TRUE(alertText(screen).startsWith(QStringLiteral("Error de autenticación: ")));
}

TEST_F(LoginScreenTest, RemembersTheLastAccessOnlyAfterASuccess)
{
    enterCompany();
    // Written before open(), because the screen reads the remembered access when it starts. No
    // company is remembered in the preferences yet, so this value is the one left to show.
    runTask(fixture.secureStore->write(QStringLiteral("api_company_name"),
                                       QStringLiteral("empresa-guardada")));
    {
        // Without a remembered company the API client's company fills the field.
        LoginScreen *screen = open();
        ASSERT_TRUE(waitUntil(
            [&] { return screen->companyField()->text() == QStringLiteral("empresa-guardada"); }));
        EXPECT_TRUE(screen->userField()->text().isEmpty());

        // Blanks are added around the company and before the e-mail. The login has to succeed all
        // the same, and the stored values below are the trimmed ones: " tienda-norte " is kept as
        // "tienda-norte".
        fill(screen, QStringLiteral(" ") + kCompany + QStringLiteral(" "),
             QStringLiteral("  ") + kEmail, kPassword);
        screen->loginButton()->click();
        ASSERT_TRUE(waitUntil([&] { return state->auth().isLoggedIn(); }, 30s));
        EXPECT_EQ(fixture.preferences->getString(LoginScreen::kUltimoEmailKey), kEmail);
        EXPECT_EQ(fixture.preferences->getString(LoginScreen::kUltimaEmpresaKey), kCompany);
        // A password login into the company already open synchronises.
        EXPECT_TRUE(state->hasSync());
    }
    // The window goes before the state because its screen was built on it. After that the session
    // is cleared both in the API client and in the local repository, so the next open() starts
    // logged out, while the remembered access stays in the preferences.
    window.reset();
    state.reset();
    runTask(fixture.api->limpiarSesion());
    LocalAuthRepository(*fixture.localStore->store(), *fixture.preferences).clearSession();

    // The remembered values fill the form; a Google login with a blank user field keeps the
    // remembered e-mail, stores the company and starts no synchronisation.
    fixture.preferences->setString(LoginScreen::kUltimoEmailKey, QStringLiteral("otro@tienda.mx"));
    server.route("POST", AuthProvider::kGoogleLoginPath, [](const FakeRequest &) {
        return FakeResponse::json(
            200, {{"access", "google-access"},
                  {"refresh", "google-refresh"},
                  {"empresa", {{"schema", kCompany.toStdString()}}},
                  {"usuario", {{"id", 7}, {"nombre", "Ana"}, {"email", kEmail.toStdString()}}}});
    });
    LoginScreen *screen = open();
    // This company was stored by the password login above.
    ASSERT_TRUE(waitUntil([&] { return screen->companyField()->text() == kCompany; }));
    EXPECT_EQ(screen->userField()->text(), QStringLiteral("otro@tienda.mx"));
    // With the field empty there is no typed address to store, and an empty text must not
    // overwrite the remembered one.
    screen->userField()->clear();
    screen->googleButton()->click();
    ASSERT_TRUE(waitUntil([&] { return state->auth().isLoggedIn(); }, 30s));
    EXPECT_EQ(google.calls, 1);
    EXPECT_EQ(fixture.preferences->getString(LoginScreen::kUltimoEmailKey),
              QStringLiteral("otro@tienda.mx"));
    EXPECT_EQ(fixture.preferences->getString(LoginScreen::kUltimaEmpresaKey), kCompany);
    EXPECT_FALSE(state->hasSync());
}

TEST_F(LoginScreenTest, RecoveryDialogChecksTheAddressAndReportsTheSending)
{
    LoginScreen *screen = open();
    // The dialog is given only an e-mail. The company in the request checked at the end comes from
    // this field of the login form.
    screen->companyField()->setText(kCompany);
    screen->forgotButton()->click();
    RecoverPasswordDialog *dialog = screen->recoverDialog();
    ASSERT_NE(dialog, nullptr);

    // Blanks are refused with the same message as an empty field; text without an @ gets a message
    // of its own.
    const struct
    {
        const char *typed;
        const char *error;
    } refused[] = {{"", "Ingresa un correo"},
                   {"   ", "Ingresa un correo"},
                   {"ana.tienda.mx", "Correo inválido"}};
    for (const auto &c : refused) {
        dialog->emailField()->setText(QString::fromUtf8(c.typed));
        dialog->sendButton()->click();
        EXPECT_EQ(dialog->emailBox()->error(), QString::fromUtf8(c.error)) << c.typed;
    }
    // Leaves time for a request that should not exist to arrive before the count is checked.
    runEventLoopFor(30ms);
    EXPECT_EQ(server.count("POST", AuthProvider::kPasswordResetPath), 0);

    // A refusal of the server: error snack, the dialog stays and can send again.
    server.enqueue("POST", AuthProvider::kPasswordResetPath,
                   FakeResponse::json(500, {{"error", "x"}}).after(200ms));
    dialog->emailField()->setText(kEmail);
    // Return in the field does the same as the send button. The answer is held back for 200 ms so
    // that the locked state of the dialog can be observed.
    QTest::keyClick(dialog->emailField(), Qt::Key_Return);
    EXPECT_TRUE(dialog->emailBox()->error().isEmpty());
    EXPECT_TRUE(dialog->isSending());
    EXPECT_FALSE(dialog->emailField()->isEnabled());
    EXPECT_FALSE(dialog->cancelButton()->isEnabled());
    EXPECT_FALSE(dialog->sendButton()->isEnabled());
    ASSERT_TRUE(waitUntil([&] { return !dialog->isSending(); }));
    // The same pointer shows that the dialog was neither closed nor opened again, so it may still
    // be used below.
    ASSERT_EQ(screen->recoverDialog(), dialog);
    EXPECT_TRUE(dialog->sendButton()->isEnabled());
    ASSERT_TRUE(state->auth().error().has_value());
    EXPECT_TRUE(waitUntil(
        [&] { return AppSnackBar::of(screen)->shownMessage() == *state->auth().error(); }));

    server.route("POST", AuthProvider::kPasswordResetPath,
                 [](const FakeRequest &) { return FakeResponse::json(200, Json::object()); });
    // The address from the failed attempt is still in the field, so a click is enough to send
    // again.
    dialog->sendButton()->click();
    // Once the dialog has closed, the screen returns null for it. The local pointer must not be
    // used from here on.
    ASSERT_TRUE(waitUntil([&] { return screen->recoverDialog() == nullptr; }));
    const QList<FakeRequest> sent = server.requestsTo("POST", AuthProvider::kPasswordResetPath);
    // The two requests are the one answered with 500 and the one answered with 200; the three
    // refused addresses sent nothing.
    ASSERT_EQ(sent.size(), 2);
    EXPECT_EQ(sent.last().json().value("company_name", ""), kCompany.toStdString());
    EXPECT_EQ(sent.last().json().value("email", ""), kEmail.toStdString());
    EXPECT_TRUE(waitUntil([&] {
        return AppSnackBar::of(screen)->shownMessage() ==
               QStringLiteral("Si el correo existe, recibirás el enlace en unos minutos. Revisa "
                              "también spam.");
    }));
}

TEST_F(LoginScreenTest, PasswordEyeAndWidthFollowTheScreen)
{
    LoginScreen *screen = open(1280);
    EXPECT_TRUE(screen->isWide());
    EXPECT_EQ(screen->passwordField()->echoMode(), QLineEdit::Password);
    EXPECT_EQ(screen->passwordToggle()->toolTip(), QStringLiteral("Mostrar contraseña"));
    // The tooltip names what the next trigger will do, so it changes together with the echo mode.
    screen->passwordToggle()->trigger();
    EXPECT_EQ(screen->passwordField()->echoMode(), QLineEdit::Normal);
    EXPECT_EQ(screen->passwordToggle()->toolTip(), QStringLiteral("Ocultar contraseña"));
    // The limit is 1024 pixels: 1023 is compact and 1024 is wide again. Both sides are tried, so a
    // limit moved by one pixel fails.
    window->resize(1023, 800);
    EXPECT_TRUE(waitUntil([&] { return !screen->isWide(); }));
    window->resize(1024, 800);
    EXPECT_TRUE(waitUntil([&] { return screen->isWide(); }));
}

// Runs the login inside the whole application. MyApp brings its own state, so the inherited state
// and window stay null here; use root->state() and never open().
class LoginInTheShellTest : public LoginScreenTest
{
protected:
    // The caller owns the root and has to let it go before the fixture, as a local variable of a
    // test does.
    std::unique_ptr<MyApp> start()
    {
        auto root = std::make_unique<MyApp>(services());
        root->resize(1280, 800);
        root->show();
        // The gate's first page, and on the login its remembered access.
        EXPECT_TRUE(waitUntil([&root] {
            auto *gate = qobject_cast<SessionGate *>(root->pageStack()->currentPage());
            if (!gate || gate->shown() == QStringLiteral("loader"))
                return false;
            // Content other than a login has no remembered access to wait for, so it counts as
            // ready.
            auto *login = qobject_cast<LoginScreen *>(gate->content());
            return !login || login->rememberedAccessLoaded();
        }));
        return root;
    }

    // Finds the login in either place: as the content of the gate, or as the page itself when it
    // was reached by its route. Gives null when the current page is neither.
    static LoginScreen *loginOf(const MyApp &root)
    {
        QWidget *page = root.pageStack()->currentPage();
        if (auto *gate = qobject_cast<SessionGate *>(page))
            return qobject_cast<LoginScreen *>(gate->content());
        return qobject_cast<LoginScreen *>(page);
    }
};

TEST_F(LoginInTheShellTest, LoginIntoAnotherCompanyRaisesTheEpochOnce)
{
    const auto root = start();
    // The spy starts after the app has settled, so signals from the start are not counted. The
    // company was not entered beforehand, which makes this login a change of company.
    QSignalSpy raised(fixture.localStore.get(), &LocalStoreService::epocaChanged);
    LoginScreen *screen = loginOf(*root);
    ASSERT_NE(screen, nullptr);
    fill(screen, kCompany, kEmail, kPassword);
    screen->loginButton()->click();
    ASSERT_TRUE(waitUntil([&] { return root->epoca() == 1; }, 30s));
    // The gate is looked up again after the change of epoch, and the screen from before is not
    // touched any more, since pages may have been rebuilt.
    auto *gate = qobject_cast<SessionGate *>(root->pageStack()->currentPage());
    ASSERT_NE(gate, nullptr);
    ASSERT_TRUE(waitUntil([&] {
        return gate->shown() != QStringLiteral("login") &&
               gate->shown() != QStringLiteral("loader");
    }));
    // Delivers what is still queued, so that a second raise would be counted.
    QCoreApplication::processEvents();
    EXPECT_EQ(raised.count(), 1);
    EXPECT_FALSE(fixture.localStore->cambioEmpresaPendiente());
    EXPECT_EQ(fixture.preferences->getString(LoginScreen::kUltimaEmpresaKey), kCompany);
    EXPECT_TRUE(root->state()->auth().isLoggedIn());
}

TEST_F(LoginInTheShellTest, TheGateOrTheLoginRouteGivesWayToTheHomePage)
{
    enterCompany();
    {
        // In the gate: the gate turns to the home page itself; nothing is pushed or replaced.
        const auto root = start();
        // Kept to compare identities after the login: the same gate must still be the current
        // page.
        QWidget *gate = root->pageStack()->currentPage();
        LoginScreen *screen = loginOf(*root);
        ASSERT_NE(screen, nullptr);
        fill(screen, kCompany, kEmail, kPassword);
        screen->loginButton()->click();
        ASSERT_TRUE(waitUntil([&] { return root->state()->auth().isLoggedIn(); }, 30s));
        ASSERT_TRUE(waitUntil([&] {
            return qobject_cast<SessionGate *>(gate)->shown().startsWith(QStringLiteral("home:"));
        }));
        EXPECT_EQ(root->pageStack()->depth(), 1);
        EXPECT_EQ(root->pageStack()->currentPage(), gate);
        EXPECT_NE(qobject_cast<SessionGate *>(gate)->shown(), QStringLiteral("login"));
        // Both parts share the stores of the fixture. Without the logout the second app would
        // start with the session of the first.
        runTask(root->state()->auth().logout());
    }
    // As the route "/login": the route is replaced by the home route, the history kept.
    const auto root = start();
    AppNav::go(root->pageStack()->currentPage(), QStringLiteral("/login"));
    ASSERT_EQ(root->pageStack()->currentSettings().name, QStringLiteral("/login"));
    LoginScreen *screen = loginOf(*root);
    ASSERT_NE(screen, nullptr);
    fill(screen, kCompany, kEmail, kPassword);
    screen->loginButton()->click();
    ASSERT_TRUE(waitUntil([&] { return root->state()->auth().isLoggedIn(); }, 30s));
    // The home route depends on the user and the business, so it is computed after the login
    // instead of being written out here.
    const QString home =
        AppRoutes::homeRouteFor(root->state()->auth(), root->state()->enterprise());
    ASSERT_TRUE(waitUntil([&] { return root->pageStack()->currentSettings().name == home; }));
    // A depth of 1 shows that the home page took the place of the login instead of being pushed
    // over it.
    EXPECT_EQ(root->pageStack()->depth(), 1);
    EXPECT_EQ(root->pageStack()->currentSettings().history, QStringList({"/"}));
}

} // namespace

namespace {

// A fresh device (no local user): the gate covers the login with its loader while the first
// attempt runs. A refused attempt comes back to the same screen, the three fields as typed.
TEST_F(LoginInTheShellTest, ARefusedFirstLoginKeepsTheScreenAndItsFields)
{
    const auto root = start();
    auto *gate = qobject_cast<SessionGate *>(root->pageStack()->currentPage());
    ASSERT_NE(gate, nullptr);
    // A QPointer turns null if the screen is deleted, so a new screen that happens to get the same
    // address cannot pass for the old one.
    QPointer<LoginScreen> screen = loginOf(*root);
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(root->state()->auth().users().empty());
    QStringList seen;
    // Notes what the gate shows at each change of AuthProvider. The loader may be up only briefly,
    // and polling the gate could miss it.
    QObject::connect(&root->state()->auth(), &AuthProvider::changed, gate,
                     [&] { seen << gate->shown(); });
    fill(screen, kCompany, kEmail, QStringLiteral("equivocada"));
    screen->loginButton()->click();
    ASSERT_TRUE(waitUntil([&] { return seen.contains(QStringLiteral("loader")); }));
    ASSERT_TRUE(waitUntil([&] { return !root->state()->auth().isLoading(); }));
    EXPECT_TRUE(waitUntil([&] { return gate->shown() == QStringLiteral("login"); }));
    ASSERT_EQ(loginOf(*root), screen.data()) << "the same screen, not a new one";
    EXPECT_NE(screen->alert(), nullptr);
    EXPECT_TRUE(screen->isVisible());
    EXPECT_EQ(screen->companyField()->text(), kCompany);
    EXPECT_EQ(screen->userField()->text(), kEmail);
    EXPECT_EQ(screen->passwordField()->text(), QStringLiteral("equivocada"));
}

// 1280 × 720 with an error above the form: the form scrolls to its last line, the way to a
// new account, which is never cut.
TEST_F(LoginScreenTest, TheFooterStaysReachableUnderAnErrorAt1280x720)
{
    // The component styles give the form its real height.
    AppTheme::apply(AppTheme::light());
    LoginScreen *screen = open(1280);
    // open() makes the window 800 high, so the smaller height is set here. The layout follows
    // later, hence the wait for the exact size of the screen below.
    window->resize(1280, 720);
    fill(screen, kCompany, kEmail, QStringLiteral("equivocada"));
    screen->loginButton()->click();
    ASSERT_TRUE(waitUntil([&] { return !state->auth().isLoading() && screen->alert(); }));
    ASSERT_TRUE(waitUntil([&] { return screen->width() == 1280 && screen->height() == 720; }));
    QCoreApplication::processEvents();
    QPushButton *footer = screen->registerButton();
    auto *scroll = screen->findChild<QScrollArea *>();
    ASSERT_NE(scroll, nullptr);
    // With margins of 0 the area scrolls just far enough to show the button.
    scroll->ensureWidgetVisible(footer, 0, 0);
    QCoreApplication::processEvents();
    // The button's rectangle in coordinates of the viewport. If it is contained there, neither its
    // upper nor its lower edge is cut by scrolling.
    const QRect inView = QRect(footer->mapTo(scroll->viewport(), QPoint(0, 0)), footer->size());
    EXPECT_TRUE(scroll->viewport()->rect().contains(inView))
        << inView.y() << "+" << inView.height() << " in " << scroll->viewport()->height();
    // The visible region also accounts for clipping by the parents in between, which the rectangle
    // check alone would miss.
    EXPECT_EQ(footer->visibleRegion().boundingRect(), footer->rect());
}

// The registration opens over the login and "Volver al login" leads back to it.
TEST_F(LoginInTheShellTest, TheRegistrationPageLeadsBackToTheLogin)
{
    const auto root = start();
    LoginScreen *screen = loginOf(*root);
    ASSERT_NE(screen, nullptr);
    screen->registerButton()->click();
    ASSERT_EQ(root->pageStack()->depth(), 2);
    auto *page = qobject_cast<RegistrationScreen *>(root->pageStack()->currentPage());
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(page->loginButton()->isVisible());
    page->loginButton()->click();
    EXPECT_EQ(root->pageStack()->depth(), 1);
    // The same pointer as before: the login stayed alive under the registration and was not built
    // again.
    EXPECT_EQ(loginOf(*root), screen);
}

} // namespace
