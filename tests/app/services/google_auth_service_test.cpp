#include <gtest/gtest.h>

#include <chrono>

#include <QTemporaryDir>
#include <QUrlQuery>

#include "app/providers/auth_provider.h"
#include "app/repositories/local_store_service.h"
#include "app/services/api_service.h"
#include "app/services/app_log.h"
#include "app/services/google_auth_service.h"
#include "app/services/push_notification_service.h"
#include "platform/preferences/preferences.h"
#include "platform/secure_store/file_secure_store.h"
#include "tests/support/fake_module_routes.h"
#include "tests/support/fake_vendor_server.h"
#include "tests/support/run_task.h"

using namespace std::chrono_literals;

namespace {

const QString kClientId = QStringLiteral("123-escritorio.apps.googleusercontent.com");
const QString kSecret = QStringLiteral("GOCSPX-secreto-de-escritorio");

class GoogleSignInTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        AppLog::init();
        ASSERT_TRUE(server.listen());
    }

    GoogleAuthService::Config config(std::chrono::milliseconds timeout = 5s) const
    {
        GoogleAuthService::Config c;
        c.clientId = kClientId;
        c.clientSecret = kSecret;
        c.authorizationEndpoint = google.authorizationUrl();
        c.tokenEndpoint = google.tokenUrl();
        c.userInfoEndpoint = google.userInfoUrl();
        c.timeout = timeout;
        return c;
    }

    UrlOpener browserOpener()
    {
        return [this](const QUrl &url) { return browser.open(url); };
    }

    FakeVendorServer server;
    GoogleStandIn google{server, kClientId, kSecret};
    FakeBrowser browser;
};

TEST_F(GoogleSignInTest, BrowserLoopbackCodeTokenAndAccount)
{
    GoogleAuthService service(config(), browserOpener());
    const std::optional<GoogleUser> user = runTask(service.signIn());
    ASSERT_TRUE(user);
    EXPECT_EQ(user->id, QStringLiteral("110248"));
    EXPECT_EQ(user->email, QStringLiteral("ana@gmail.com"));
    EXPECT_EQ(user->name, QStringLiteral("Ana López"));
    EXPECT_EQ(user->accessToken, GoogleStandIn::kAccessToken);

    // The consent page: this client, a loopback on 127.0.0.1 at a port the system picked, the
    // three scopes, a random state and a S256 challenge (the token endpoint checked the
    // verifier, the code and the redirect address).
    ASSERT_EQ(browser.opened.size(), 1);
    const QUrlQuery consent(browser.opened[0]);
    const auto value = [&consent](const char *key) {
        return consent.queryItemValue(QString::fromLatin1(key), QUrl::FullyDecoded);
    };
    EXPECT_EQ(value("client_id"), kClientId);
    EXPECT_EQ(value("response_type"), QStringLiteral("code"));
    EXPECT_EQ(value("scope"), QStringLiteral("openid email profile"));
    EXPECT_EQ(value("code_challenge_method"), QStringLiteral("S256"));
    EXPECT_GE(value("state").size(), 43);
    const QUrl redirect(value("redirect_uri"));
    EXPECT_EQ(redirect.scheme(), QStringLiteral("http"));
    EXPECT_EQ(redirect.host(), QStringLiteral("127.0.0.1"));
    EXPECT_GT(redirect.port(), 0);
    EXPECT_EQ(google.acceptedTokenRequests, 1);
    ASSERT_TRUE(waitUntil([this] { return !browser.finalStatus.isEmpty(); }));
    EXPECT_EQ(browser.finalStatus[0], 200);
    EXPECT_TRUE(browser.pages[0].contains("Ya puedes cerrar esta ventana"));

    // A second sign-in uses a new state and a new port.
    ASSERT_TRUE(runTask(service.signIn()));
    const QUrlQuery again(browser.opened[1]);
    EXPECT_NE(again.queryItemValue(QStringLiteral("state")), value("state"));
    EXPECT_NE(again.queryItemValue(QStringLiteral("code_challenge")), value("code_challenge"));

    // Neither the code, the token, the secret nor the e-mail reach the log.
    for (const QString &line : AppLog::lineas()) {
        EXPECT_FALSE(line.contains(GoogleStandIn::kCode)) << line.toStdString();
        EXPECT_FALSE(line.contains(GoogleStandIn::kAccessToken)) << line.toStdString();
        EXPECT_FALSE(line.contains(kSecret)) << line.toStdString();
        EXPECT_FALSE(line.contains(QStringLiteral("ana@gmail.com"))) << line.toStdString();
    }
    runTask(service.signOut());
}

// A redirect whose state is not this sign-in's is refused and the wait goes on: a forged one
// first, then the real one, signs in with the real code only.
TEST_F(GoogleSignInTest, ARedirectWithAnotherStateIsRefused)
{
    QList<int> forgedStatus;
    GoogleAuthService service(config(), [this, &forgedStatus](const QUrl &consent) {
        const QUrl redirect(
            QUrlQuery(consent).queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded));
        QUrl forged = redirect;
        forged.setQuery(QStringLiteral("state=robado&code=codigo-robado"));
        FakeBrowser other;
        other.open(forged);
        waitUntil([&other] { return !other.finalStatus.isEmpty(); });
        forgedStatus = other.finalStatus;
        return browser.open(consent);
    });
    const std::optional<GoogleUser> user = runTask(service.signIn());
    ASSERT_TRUE(user);
    EXPECT_EQ(forgedStatus, QList<int>{400});
    EXPECT_EQ(google.tokenRequests, 1);
    EXPECT_EQ(google.acceptedTokenRequests, 1);

    // Only a redirect with another state comes back: nothing, once the wait is over, and no code
    // is ever exchanged.
    google.stateOverride = QStringLiteral("otro");
    GoogleAuthService impatient(config(600ms), browserOpener());
    EXPECT_FALSE(runTask(impatient.signIn()));
    EXPECT_EQ(google.tokenRequests, 1);
    ASSERT_TRUE(waitUntil([this] { return browser.finalStatus.size() == 2; }));
    EXPECT_EQ(browser.finalStatus[1], 400);
}

TEST_F(GoogleSignInTest, EveryFailureAnswersNothing)
{
    // The user refused on the consent page: nothing, without waiting for the time-out.
    google.refuse = true;
    GoogleAuthService refused(config(30s), browserOpener());
    EXPECT_FALSE(runTask(refused.signIn(), 10s));
    google.refuse = false;

    // Google refuses the code (another client secret).
    GoogleAuthService::Config wrongSecret = config();
    wrongSecret.clientSecret = QStringLiteral("otro");
    EXPECT_FALSE(runTask(GoogleAuthService(wrongSecret, browserOpener()).signIn()));
    EXPECT_EQ(google.acceptedTokenRequests, 0);

    // Userinfo refuses the token.
    GoogleAuthService service(config(), browserOpener());
    EXPECT_FALSE(runTask(service._fetchUserInfo(QStringLiteral("caducado"))));
    google.userInfo = {{"email", "luis@gmail.com"}};
    const std::optional<GoogleUser> byEmail =
        runTask(service._fetchUserInfo(GoogleStandIn::kAccessToken));
    ASSERT_TRUE(byEmail);
    EXPECT_EQ(byEmail->id, QStringLiteral("luis@gmail.com"));

    // Not configured, or no browser: nothing is opened.
    GoogleAuthService::Config unconfigured = config();
    unconfigured.clientId.clear();
    EXPECT_FALSE(runTask(GoogleAuthService(unconfigured, browserOpener()).signIn()));
    const qsizetype opened = browser.opened.size();
    EXPECT_FALSE(runTask(GoogleAuthService(config(), [](const QUrl &) { return false; }).signIn()));
    EXPECT_FALSE(runTask(GoogleAuthService().signIn()));
    EXPECT_EQ(browser.opened.size(), opened);
    runTask(GoogleAuthService().signOut()); // without a sign-in: completes
}

// "Continuar con Google" against a configured client: the account the browser flow found is
// sent to the vendor's server with Google's token, and its answer logs the user in.
TEST_F(GoogleSignInTest, TheGoogleLoginSignsInThroughTheBrowser)
{
    QTemporaryDir dir;
    Preferences preferences(dir.filePath(QStringLiteral("preferences.json")));
    FileSecureStore secureStore(dir.filePath(QStringLiteral("secure.json")));
    LocalStoreService localStore(preferences, dir.path());
    localStore.init();
    ApiService api(server.baseUrl(), secureStore, preferences);
    PushNotificationService notices(api);
    GoogleAuthService google(config(), browserOpener());
    server.route("POST", AuthProvider::kGoogleLoginPath, [this](const FakeRequest &request) {
        const Json body = request.json();
        if (body.value("access_token", "") != GoogleStandIn::kAccessToken.toStdString())
            return FakeResponse::json(401, {{"detail", "Token de Google no válido"}});
        const auto [access, refresh] = server.issueTokens();
        return FakeResponse::json(200, {{"access", access.toStdString()},
                                        {"refresh", refresh.toStdString()},
                                        {"empresa", {{"schema", "mi_tienda"}}},
                                        {"usuario",
                                         {{"id", 7},
                                          {"nombre", "Ana"},
                                          {"apellido", "López"},
                                          {"email", "ana@gmail.com"},
                                          {"es_admin", true},
                                          {"permisos", Json::array()},
                                          {"rol", "Administrador"}}}});
    });

    AuthProvider auth(*localStore.store(), preferences, api, localStore, &google, &notices);
    ASSERT_TRUE(waitUntil([&auth] { return !auth.isLoading(); }));
    const GoogleLoginResult result = runTask(auth.loginWithGoogle(QStringLiteral("Mi Tienda")));
    EXPECT_EQ(result.status, GoogleLoginStatus::success);
    ASSERT_TRUE(auth.currentUser());
    EXPECT_EQ(auth.currentUser()->googleId, QStringLiteral("110248"));
    EXPECT_EQ(server.requestsTo("POST", AuthProvider::kGoogleLoginPath)
                  .last()
                  .json()
                  .value("company_name", ""),
              "Mi Tienda");
    notices.alCerrarSesion();
}

} // namespace
