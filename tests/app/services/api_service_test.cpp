/*
 * Runs the vendor API client against a fake HTTP server on this machine and checks what is sent,
 * what comes back and what is left in the token store. The fixture builds a new server, store and
 * client for each test; a test prepares the server's answers and runs the client's coroutine to
 * its end through `runTask` or `failure`. An enqueued answer is used once, ahead of the path's
 * route. The server numbers its tokens, so "access-1" giving way to "access-2" shows a renewal.
 * Tests about a changed session start a request, log in or out while an answer is delayed, and
 * then collect the outcome.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <memory>

#include <QFile>
#include <QPromise>
#include <QTcpServer>
#include <QTemporaryDir>

#include "app/services/api_exception.h"
#include "app/services/api_service.h"
#include "platform/preferences/preferences.h"
#include "platform/secure_store/file_secure_store.h"
#include "tests/support/fake_vendor_server.h"
#include "tests/support/run_task.h"

using namespace std::chrono_literals;

namespace {

// kExpirada goes with a renewal that was refused or overtaken by a logout, and with a retry that
// is still 401. kCambio goes with an answer that arrives after the login it was sent under has
// gone.
const QString kExpirada = QStringLiteral("Sesión expirada. Por favor inicia sesión nuevamente.");
const QString kCambio = QStringLiteral("La sesión cambió durante la solicitud.");

class ApiServiceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The server has to listen first, since baseUrl() is handed to the client below. A failed
        // assertion here keeps the test body from running, so no test works with a null `api`.
        ASSERT_TRUE(server.listen());
        prefs = std::make_unique<Preferences>(dir.filePath(QStringLiteral("preferences.json")));
        store = std::make_unique<FileSecureStore>(dir.filePath(QStringLiteral("secure.json")));
        api = std::make_unique<ApiService>(server.baseUrl(), *store, *prefs);
        api->setTimeouts({kTestPatience, kTestPatience});
        // The count tells an expiry found by the client (1) from a logout made by the caller (0).
        api->setAlExpirarSesion([this] { ++expirations; });
        server.route("GET", QStringLiteral("/api/ping/"), [](const FakeRequest &) {
            return FakeResponse::json(200, {{"ok", true}});
        });
    }

    // Logged in as "mi_tienda" with tokens the server knows.
    void login()
    {
        const auto [access, refresh] = server.issueTokens();
        runTask(api->guardarTokens(access, QStringLiteral("mi_tienda"), refresh));
    }

    std::optional<QString> stored(const QString &key) { return runTask(store->read(key)); }

    // Runs a task that has to fail and gives back its ApiException by value, so that the caller
    // can check several properties of it. An exception of another type is not caught here and goes
    // on to the test framework.
    template <typename T> ApiException failure(QCoro::Task<T> task)
    {
        try {
            runTask(std::move(task));
        } catch (const ApiException &e) {
            return e;
        }
        // The fatal macros return void and do not compile in a function with a result, hence
        // ADD_FAILURE. The empty exception lets the caller's remaining checks run.
        ADD_FAILURE() << "no ApiException";
        return ApiException({}, TipoError::solicitud);
    }

    // Members are destroyed from the bottom up, so the client goes before the store, the
    // preferences and the server it was built with, and the folder with their files goes last.
    QTemporaryDir dir;
    FakeVendorServer server;
    std::unique_ptr<Preferences> prefs;
    std::unique_ptr<FileSecureStore> store;
    std::unique_ptr<ApiService> api;
    int expirations = 0;
};

TEST_F(ApiServiceTest, PrivateRequestsCarryTokenAndCompanyPublicOnesNeither)
{
    login();
    server.makePublic(QStringLiteral("/api/publico/"));
    server.route("POST", QStringLiteral("/api/publico/"), [](const FakeRequest &) {
        return FakeResponse::json(201, {{"ok", 1}});
    });

    EXPECT_EQ(runTask(api->get(QStringLiteral("/api/ping/"))), Json({{"ok", true}}));
    // The body has a whole-valued double, a non-ASCII letter and keys out of alphabetical order,
    // three things that a trip through another map or number type could change.
    const Json answer = runTask(
        api->post(QStringLiteral("/api/publico/"), {{"b", 3.0}, {"a", "ñ"}}, /*publico=*/true));
    EXPECT_EQ(answer, Json({{"ok", 1}}));

    const FakeRequest priv = server.requestsTo("GET", QStringLiteral("/api/ping/")).value(0);
    EXPECT_EQ(priv.header("Content-Type"), "application/json");
    EXPECT_EQ(priv.header("Accept"), "application/json");
    EXPECT_EQ(priv.header("Authorization"), "Bearer access-1");
    EXPECT_EQ(priv.header("X-Company-Name"), "mi_tienda");

    const FakeRequest pub = server.requestsTo("POST", QStringLiteral("/api/publico/")).value(0);
    EXPECT_EQ(pub.header("Content-Type"), "application/json");
    EXPECT_EQ(pub.header("Accept"), "application/json");
    EXPECT_FALSE(pub.hasHeader("Authorization"));
    EXPECT_FALSE(pub.hasHeader("X-Company-Name"));
    // Key order and 3.0 survive: the body is the JSON text of the map as given.
    EXPECT_EQ(pub.body, QByteArray(R"({"b":3.0,"a":"ñ"})"));
}

// The server no longer knows access-1, so the first upload gets a 401, the client renews to
// access-2 and sends the form again. A file already read to its end by the first attempt would
// arrive empty, which is why the parts are checked on the second one.
TEST_F(ApiServiceTest, MultipartSendsFieldsAndFileAndIsRebuiltForTheRetry)
{
    login();
    server.revokeAccessTokens();
    server.route("PATCH", QStringLiteral("/api/auth/perfil/avatar/"), [](const FakeRequest &) {
        return FakeResponse::json(200, {{"avatar", "u"}});
    });
    const QString photo = dir.filePath(QStringLiteral("foto.jpg"));
    {
        // The inner block closes the file, which flushes its bytes before the upload reads them.
        QFile file(photo);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("JPEGDATA");
    }

    const Json answer =
        runTask(api->patchMultipart({{QStringLiteral("nombre"), QStringLiteral("Ana")}}, photo));
    EXPECT_EQ(answer, Json({{"avatar", "u"}}));

    const auto attempts = server.requestsTo("PATCH", QStringLiteral("/api/auth/perfil/avatar/"));
    ASSERT_EQ(attempts.size(), 2); // 401, then the retry with the renewed token
    const FakeRequest &retry = attempts[1];
    EXPECT_TRUE(retry.header("Content-Type").startsWith("multipart/form-data"));
    EXPECT_EQ(retry.header("Accept"), "application/json");
    EXPECT_EQ(retry.header("Authorization"), "Bearer access-2");
    ASSERT_EQ(retry.parts.size(), 2);
    EXPECT_EQ(retry.parts[0].name, "nombre");
    EXPECT_EQ(retry.parts[0].data, "Ana");
    EXPECT_EQ(retry.parts[1].name, "avatar");
    EXPECT_EQ(retry.parts[1].fileName, QStringLiteral("foto.jpg"));
    EXPECT_EQ(retry.parts[1].data, "JPEGDATA");
}

// Passed parameters take the place of the path's query: with "?viejo=1" and a map, "desde" and "q"
// arrive and "viejo" does not. Without a map the path's own query stays, and a path without one
// gets none.
TEST_F(ApiServiceTest, QueryParamsReplaceThePathQueryAndAnEmptyMapAddsNothing)
{
    login();
    server.route("GET", QStringLiteral("/api/x/"),
                 [](const FakeRequest &) { return FakeResponse::json(200, Json::object()); });

    // Sent unescaped, the "&c=d" inside the second value would become a parameter of its own, and
    // the plus could be read as a space.
    runTask(api->get(QStringLiteral("/api/x/?viejo=1"),
                     {{QStringLiteral("desde"), QStringLiteral("2024-05-01T10:00:00.000Z")},
                      {QStringLiteral("q"), QStringLiteral("a+b&c=d é")}}));
    runTask(api->get(QStringLiteral("/api/x/?viejo=1")));
    runTask(api->get(QStringLiteral("/api/x/")));

    const auto requests = server.requestsTo("GET", QStringLiteral("/api/x/"));
    ASSERT_EQ(requests.size(), 3);
    EXPECT_EQ(requests[0].queryValue(QStringLiteral("desde")),
              QStringLiteral("2024-05-01T10:00:00.000Z"));
    EXPECT_EQ(requests[0].queryValue(QStringLiteral("q")), QStringLiteral("a+b&c=d é"));
    EXPECT_FALSE(requests[0].query.hasQueryItem(QStringLiteral("viejo")));
    EXPECT_EQ(requests[1].queryValue(QStringLiteral("viejo")), QStringLiteral("1"));
    EXPECT_TRUE(requests[2].query.isEmpty());
}

// Both requests go out with the revoked access-1 and get a 401. Whichever is second has to wait
// for the renewal already begun, so the totals are one POST and two GETs per path: the refused
// attempt and its retry.
TEST_F(ApiServiceTest, TwoConcurrent401sShareOneRefreshAndEachRetriesOnce)
{
    login();
    server.revokeAccessTokens();
    // The delay keeps the first renewal open while the other 401 arrives; with a quick answer the
    // two might not overlap.
    server.setRefreshDelay(500ms);
    server.route("GET", QStringLiteral("/api/b/"), [](const FakeRequest &) {
        return FakeResponse::json(200, {{"b", 2}});
    });

    // A QCoro task starts running when it is called, so both requests are under way before the
    // first runTask, which then drives the event loop for the two of them.
    auto first = api->get(QStringLiteral("/api/ping/"));
    auto second = api->get(QStringLiteral("/api/b/"));
    EXPECT_EQ(runTask(std::move(first)), Json({{"ok", true}}));
    EXPECT_EQ(runTask(std::move(second)), Json({{"b", 2}}));

    EXPECT_EQ(server.count("POST", FakeVendorServer::kRefreshPath), 1);
    EXPECT_EQ(server.count("GET", QStringLiteral("/api/ping/")), 2);
    EXPECT_EQ(server.count("GET", QStringLiteral("/api/b/")), 2);
    const FakeRequest refresh = server.requestsTo("POST", FakeVendorServer::kRefreshPath)[0];
    EXPECT_EQ(refresh.json(), Json({{"refresh", "refresh-1"}}));
    EXPECT_EQ(refresh.header("X-Company-Name"), "mi_tienda");
    EXPECT_FALSE(refresh.hasHeader("Authorization"));
    EXPECT_FALSE(refresh.hasHeader("Accept"));
    // The renewed access token is stored; an answer without "refresh" keeps the old one.
    EXPECT_EQ(stored(ApiService::kAccessTokenKey), QStringLiteral("access-2"));
    EXPECT_EQ(stored(ApiService::kRefreshTokenKey), QStringLiteral("refresh-1"));
    EXPECT_EQ(expirations, 0);
}

// A body read as it arrives: only a success's bytes are handed over (never the 401 renewed
// first), whole and in order; a failed status fails as get() does and hands nothing over.
TEST_F(ApiServiceTest, AReceivedBodyHandsOverOnlyTheSuccessBytes)
{
    login();
    server.revokeAccessTokens();
    // Every seventh byte is changed, for example byte 7 to 'h' and byte 28 to 'c', so that
    // misplaced pieces would normally show in the comparison and not just in the length.
    QByteArray big(300000, 'x');
    for (qsizetype i = 0; i < big.size(); i += 7)
        big[i] = char('a' + i % 26);
    server.route("GET", QStringLiteral("/api/grande/"),
                 [big](const FakeRequest &) { return FakeResponse::raw(200, big); });
    QByteArray received;
    int pieces = 0;
    // Returning true asks for more. How many pieces there are depends on how the network splits
    // the body, so the test demands at least one and compares the joined bytes.
    runTask(api->recibirCuerpo(QStringLiteral("/api/grande/"), {}, [&](QByteArray piece) {
        received += piece;
        ++pieces;
        return true;
    }));
    EXPECT_EQ(received, big);
    EXPECT_GE(pieces, 1);
    EXPECT_EQ(server.count("GET", QStringLiteral("/api/grande/")), 2);

    received.clear();
    server.enqueue("GET", QStringLiteral("/api/grande/"),
                   FakeResponse::json(500, {{"detail", "Error interno."}}));
    const ApiException error =
        failure(api->recibirCuerpo(QStringLiteral("/api/grande/"), {}, [&](QByteArray piece) {
            received += piece;
            return true;
        }));
    EXPECT_EQ(error.statusCode(), 500);
    EXPECT_TRUE(received.isEmpty());
}

// A receiver that refuses a piece, or whose `parar` finishes, ends the exchange there: the task
// ends without failing while the server still holds the rest back, and nothing more is handed
// over.
TEST_F(ApiServiceTest, AReceiverThatStopsEndsTheExchangeBeforeTheRestIsSent)
{
    login();
    for (const bool byRefusal : {true, false}) {
        SCOPED_TRACE(byRefusal ? "a refused piece" : "parar finished");
        // The test leaves this gate shut, so the body of 400000 bytes cannot end by itself. The
        // task finishes because the client gives up the exchange; otherwise it would go on waiting
        // for the rest.
        const auto rest = std::make_shared<FakeGate>();
        server.enqueue("GET", QStringLiteral("/api/grande/"),
                       FakeResponse::raw(200, QByteArray(400000, 'x')).restHeldUntil(rest));
        QPromise<void> parar;
        int pieces = 0;
        QCoro::Task<void> task = api->recibirCuerpo(
            QStringLiteral("/api/grande/"), {},
            [&](QByteArray) {
                ++pieces;
                return !byRefusal;
            },
            parar.future());
        if (!byRefusal) {
            // The signal is given after the first piece, so it interrupts an exchange in progress
            // and not one that has yet to begin.
            ASSERT_TRUE(waitUntil([&] { return pieces > 0; }));
            parar.start();
            parar.finish();
        }
        runTask(std::move(task));
        // A refusal ends things at the first piece, so the count is exact. With `parar`, further
        // pieces may arrive before the signal takes effect, so no number is checked.
        if (byRefusal) {
            EXPECT_EQ(pieces, 1);
        }
        EXPECT_FALSE(rest->isOpen());
    }
    // The client is still in a state to answer the next request.
    EXPECT_EQ(runTask(api->get(QStringLiteral("/api/ping/"))), Json({{"ok", true}}));
}

// With rotation on, the renewal answer carries a new refresh token, which must replace refresh-1;
// a client that held on to the old one would offer a replaced token next time.
TEST_F(ApiServiceTest, ARotatedRefreshTokenIsStored)
{
    login();
    server.revokeAccessTokens();
    server.setRotateRefreshTokens(true);
    runTask(api->get(QStringLiteral("/api/ping/")));
    EXPECT_EQ(stored(ApiService::kRefreshTokenKey), QStringLiteral("refresh-2"));
}

// In the first two cases the renewal is refused and the request is not repeated, so the path is
// asked once. In the third the renewal works but the retry gets 401 again, and that ends the
// session rather than starting a second renewal. All three wipe the tokens and the company name
// and call the handler once.
TEST_F(ApiServiceTest, RefusedRenewalOrARetryStill401ExpiresTheSession)
{
    struct Case
    {
        const char *name;
        std::function<void(FakeVendorServer &)> arrange;
        int attempts;
    };
    const Case cases[] = {
        {"refresh answers 400",
         [](FakeVendorServer &s) {
             s.enqueue("POST", FakeVendorServer::kRefreshPath,
                       FakeResponse::json(400, {{"detail", "bad"}}));
         },
         1},
        {"refresh answers 401", [](FakeVendorServer &) {}, 1},
        {"retry still 401",
         [](FakeVendorServer &s) {
             // Making refresh-1 known lets the renewal succeed, while the route goes on answering
             // 401. A case that relies on an unknown refresh token has to come before this one,
             // because the cases share the server.
             s.addRefreshToken(QStringLiteral("refresh-1"));
             s.route("GET", QStringLiteral("/api/ping/"), [](const FakeRequest &) {
                 return FakeResponse::json(401, {{"detail", "no"}});
             });
         },
         2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        server.clearRequests();
        expirations = 0;
        // The server did not issue these tokens: "caducado" gets a 401 from the start, and
        // refresh-1 is refused unless a case adds it. They are stored anew for each case because
        // the one before has wiped them.
        runTask(api->guardarTokens(QStringLiteral("caducado"), QStringLiteral("mi_tienda"),
                                   QStringLiteral("refresh-1")));
        c.arrange(server);

        const ApiException e = failure(api->get(QStringLiteral("/api/ping/")));
        EXPECT_EQ(e.mensaje(), kExpirada);
        EXPECT_EQ(e.tipo(), TipoError::sesionExpirada);
        EXPECT_EQ(e.statusCode(), std::nullopt);
        EXPECT_EQ(server.count("GET", QStringLiteral("/api/ping/")), c.attempts);
        EXPECT_EQ(server.count("POST", FakeVendorServer::kRefreshPath), 1);
        EXPECT_EQ(stored(ApiService::kAccessTokenKey), std::nullopt);
        EXPECT_EQ(stored(ApiService::kRefreshTokenKey), std::nullopt);
        EXPECT_EQ(stored(ApiService::kCompanyNameKey), std::nullopt);
        EXPECT_EQ(expirations, 1);
    }
}

// A 503 from the renewal says nothing about the refresh token, so the session is kept and the
// caller gets a server error. access-1 stays stored although it is revoked, and a later request
// can try the renewal again.
TEST_F(ApiServiceTest, AFailingRenewalReachesTheCallerAndKeepsTheTokens)
{
    login();
    server.revokeAccessTokens();
    server.enqueue("POST", FakeVendorServer::kRefreshPath,
                   FakeResponse::raw(503, "<html>caído</html>", "text/html; charset=utf-8"));

    const ApiException e = failure(api->get(QStringLiteral("/api/ping/")));
    EXPECT_EQ(e.mensaje(), QStringLiteral("Error del servidor (503)"));
    EXPECT_EQ(e.tipo(), TipoError::servidor);
    EXPECT_EQ(e.statusCode(), 503);
    EXPECT_EQ(stored(ApiService::kAccessTokenKey), QStringLiteral("access-1"));
    EXPECT_EQ(expirations, 0);
}

// The request leaves under the first login and its answer is held back for 300 ms, during which a
// second pair of tokens is stored. The answer is a good 200, but it belongs to the earlier session
// and is refused without passing on its body. The company is the same in both logins, so comparing
// company names would not notice the change.
TEST_F(ApiServiceTest, AnAnswerThatArrivesUnderAnotherLoginIsRefused)
{
    login();
    server.enqueue("GET", QStringLiteral("/api/ping/"),
                   FakeResponse::json(200, {{"ok", true}}).after(300ms));
    auto pending = api->get(QStringLiteral("/api/ping/"));
    const auto [access, refresh] = server.issueTokens();
    runTask(api->guardarTokens(access, QStringLiteral("mi_tienda"), refresh));

    const ApiException e = failure(std::move(pending));
    EXPECT_EQ(e.mensaje(), kCambio);
    EXPECT_EQ(e.tipo(), TipoError::solicitud);
    EXPECT_EQ(e.statusCode(), std::nullopt);
    EXPECT_FALSE(e.body().has_value());
}

// The logout happens while the 401 is on its way. By then there is no session to renew, so the
// caller is told that the session changed and no renewal is sent.
TEST_F(ApiServiceTest, A401UnderAnotherLoginIsNotRenewed)
{
    login();
    server.enqueue("GET", QStringLiteral("/api/ping/"),
                   FakeResponse::json(401, {{"detail", "x"}}).after(300ms));
    auto pending = api->get(QStringLiteral("/api/ping/"));
    runTask(api->limpiarSesion());

    EXPECT_EQ(failure(std::move(pending)).mensaje(), kCambio);
    EXPECT_EQ(server.count("POST", FakeVendorServer::kRefreshPath), 0);
}

// Here the logout falls inside the renewal, which the server delays by 400 ms. If the client
// stored the token that arrives afterwards, the user would be logged in again without asking.
TEST_F(ApiServiceTest, ARenewalThatEndsAfterALogoutStoresNothing)
{
    login();
    server.revokeAccessTokens();
    server.setRefreshDelay(400ms);
    auto pending = api->get(QStringLiteral("/api/ping/"));
    // The 401 has arrived; the renewal is under way.
    ASSERT_TRUE(
        waitUntil([this] { return server.count("POST", FakeVendorServer::kRefreshPath) == 1; }));
    runTask(api->limpiarSesion());

    const ApiException e = failure(std::move(pending));
    EXPECT_EQ(e.mensaje(), kExpirada);
    EXPECT_EQ(stored(ApiService::kAccessTokenKey), std::nullopt);
    // The logout was someone else's doing: the handler is not called again.
    EXPECT_EQ(expirations, 0);
}

// The three answers are used in the order they are queued: silence, an answer after 1500 ms
// against a limit of 400 ms, and a connection closed halfway. The first two count as time-outs,
// the third as a lost connection.
TEST_F(ApiServiceTest, TransportFailuresBecomeTheThreeNetworkMessages)
{
    login();
    api->setTimeouts({400ms, 400ms});
    server.enqueue(
        "GET", QStringLiteral("/api/ping/"),
        FakeResponse::json(200, {{"ok", true}}).withFault(FakeResponse::Fault::noAnswer));
    server.enqueue("GET", QStringLiteral("/api/ping/"),
                   FakeResponse::json(200, {{"ok", true}}).after(1500ms));
    server.enqueue("GET", QStringLiteral("/api/ping/"),
                   FakeResponse::json(200, {{"padding", std::string(4000, 'x')}})
                       .withFault(FakeResponse::Fault::closeMidAnswer));

    // Without the time-out the first would never end and the second would succeed.
    for (int i = 0; i < 2; ++i) {
        const ApiException e = failure(api->get(QStringLiteral("/api/ping/")));
        EXPECT_EQ(e.mensaje(), QStringLiteral("El servidor no respondió a tiempo"));
        EXPECT_EQ(e.tipo(), TipoError::red);
        EXPECT_EQ(e.statusCode(), std::nullopt);
    }

    const ApiException broken = failure(api->get(QStringLiteral("/api/ping/")));
    EXPECT_EQ(broken.mensaje(), QStringLiteral("Sin conexión a internet"));
    EXPECT_EQ(broken.tipo(), TipoError::sinConexion);

    // Nothing listens on the port any more.
    quint16 closedPort = 0;
    {
        // Listening without a port number lets the system pick a free one. The probe is destroyed
        // at the end of the block, which frees the port and leaves a connection to it refused.
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
        closedPort = probe.serverPort();
    }
    ApiService offline(QStringLiteral("http://127.0.0.1:%1").arg(closedPort), *store, *prefs);
    const ApiException refused = failure(offline.get(QStringLiteral("/api/ping/")));
    EXPECT_EQ(refused.mensaje(), QStringLiteral("Sin conexión a internet"));
    EXPECT_EQ(refused.tipo(), TipoError::sinConexion);
    EXPECT_EQ(refused.statusCode(), std::nullopt);
}

// An answer whose body stops short of its announced length is a lost connection, never a
// success built from half of it, whichever way the closed connection reaches the client first.
TEST_F(ApiServiceTest, ABodyCutShortOfItsLengthIsALostConnection)
{
    login();
    // Every request of a path is cut, also one that Qt sends again on its own after the close.
    const struct
    {
        const char *method;
        const char *path;
        Json body;
    } cases[] = {
        {"POST", "/api/corte-vacio/", Json::object()},
        {"POST", "/api/corte-ok/", {{"ok", true}}},
        {"GET", "/api/corte-largo/", {{"padding", std::string(3000, 'x')}}},
    };
    for (const auto &c : cases) {
        const QString path = QString::fromUtf8(c.path);
        // The handler takes its own copy of the body because the server outlives this table.
        server.route(c.method, path, [body = c.body](const FakeRequest &) {
            return FakeResponse::json(201, body).withFault(FakeResponse::Fault::closeMidAnswer);
        });
        // Whether the client sees the close before or after the data depends on timing, so one try
        // would prove little. The bodies run from the two bytes of an empty object to about 3000,
        // which moves the cut as well.
        for (int i = 0; i < 25; ++i) {
            const ApiException e =
                failure(std::string_view(c.method) == "POST" ? api->post(path, Json::object())
                                                             : api->get(path));
            ASSERT_EQ(e.tipo(), TipoError::sinConexion) << c.method << ' ' << i;
        }
    }

    // Streamed: what arrived may have been handed over, but the exchange fails.
    server.route("GET", QStringLiteral("/api/corte-flujo/"), [](const FakeRequest &) {
        return FakeResponse::raw(200, QByteArray(2000, 'y'))
            .withFault(FakeResponse::Fault::closeMidAnswer);
    });
    for (int i = 0; i < 25; ++i) {
        qint64 received = 0;
        const ApiException e = failure(
            api->recibirCuerpo(QStringLiteral("/api/corte-flujo/"), {}, [&](QByteArray piece) {
                received += piece.size();
                return true;
            }));
        ASSERT_EQ(e.tipo(), TipoError::sinConexion) << i;
        // Half of the 2000 announced bytes is the most that may reach the receiver, and pieces
        // already handed over do not turn the failure into a success.
        EXPECT_LE(received, 1000);
    }
}

// One row of the decoding table. A set `result` means that the request succeeds and the fields
// below it are ignored; otherwise they describe the exception, and an unset `body` leaves that
// check out.
struct DecodeCase
{
    const char *name;
    FakeResponse response;
    std::optional<Json> result; // success
    QString mensaje;            // failure
    TipoError tipo;
    std::optional<Json> body;
};

DecodeCase decodes(const char *name, FakeResponse response, Json result)
{
    return {name, std::move(response), std::move(result), {}, TipoError::solicitud, std::nullopt};
}

DecodeCase fails(const char *name, FakeResponse response, QString mensaje,
                 TipoError tipo = TipoError::solicitud, std::optional<Json> body = std::nullopt)
{
    return {name, std::move(response), std::nullopt, std::move(mensaje), tipo, std::move(body)};
}

// A failure's text is looked for under "error", then "detail", then "mensaje", whatever their
// order in the object, and null counts as absent. After that the fields are taken in order,
// passing over "detalle": {"detalle":"x","campo":"Texto del campo"} gives the second text. In
// {"a":[],"b":[""],"c":"no"} the empty list is skipped, but the empty string in "b" is taken and
// "c" is not reached. With nothing found, as for {"n":1}, the text is made from the status.
TEST_F(ApiServiceTest, AnswersAreDecodedAndFailuresNamedByTheFirstMessageFound)
{
    // A success is handed over as an object: a list goes under "results", and a bare value or
    // plain text under "detalle", so 42 becomes {"detalle":"42"}. Bytes that are not UTF-8 are
    // read as Latin-1 when the charset says so and also when there is none, so the single byte
    // 0xff becomes "ÿ".
    const DecodeCase cases[] = {
        decodes("list", FakeResponse::raw(200, "[]", "application/json"),
                {{"results", Json::array()}}),
        decodes("empty 204", FakeResponse::raw(204, "", "application/json"), {{"detalle", ""}}),
        decodes("JSON that is no map", FakeResponse::raw(200, "42"), {{"detalle", "42"}}),
        decodes("not UTF-8, Latin-1 by charset",
                FakeResponse::raw(200, "caf\xe9", "text/plain; charset=ISO-8859-1"),
                {{"detalle", "café"}}),
        decodes("not UTF-8, no charset", FakeResponse::raw(200, "\xff", "text/plain"),
                {{"detalle", "ÿ"}}),
        fails("500 with HTML", FakeResponse::raw(500, "<h1>Error</h1>", "text/html"),
              QStringLiteral("Error del servidor (500)"), TipoError::servidor,
              Json({{"detalle", "<h1>Error</h1>"}})),
        fails("field error list",
              FakeResponse::json(400, {{"nombre", {"Este campo es requerido."}}}),
              QStringLiteral("Este campo es requerido."), TipoError::solicitud,
              Json({{"nombre", {"Este campo es requerido."}}})),
        fails("detalle skipped for a field text",
              FakeResponse::json(400, {{"detalle", "x"}, {"campo", "Texto del campo"}}),
              QStringLiteral("Texto del campo")),
        fails("empty first list element counts",
              FakeResponse::json(400, {{"a", Json::array()}, {"b", {""}}, {"c", "no"}}), QString()),
        fails("error before detail", FakeResponse::json(400, {{"detail", "D"}, {"error", "E"}}),
              QStringLiteral("E")),
        fails("detail before mensaje", FakeResponse::json(400, {{"mensaje", "M"}, {"detail", "D"}}),
              QStringLiteral("D")),
        fails("null error is absent",
              FakeResponse::json(409, {{"error", nullptr}, {"mensaje", "M"}}), QStringLiteral("M")),
        fails("non-text message as text", FakeResponse::json(400, {{"error", 42}}),
              QStringLiteral("42")),
        fails("nothing usable", FakeResponse::json(404, {{"n", 1}}),
              QStringLiteral("Error del servidor (404)")),
        fails("public 401 is not renewed", FakeResponse::json(401, Json::object()),
              QStringLiteral("Error del servidor (401)")),
    };
    // The path is public on the server and asked for with the public flag, so the 401 of the last
    // row is an ordinary failure and starts no renewal.
    server.makePublic(QStringLiteral("/api/t/"));
    for (const DecodeCase &c : cases) {
        SCOPED_TRACE(c.name);
        server.enqueue("GET", QStringLiteral("/api/t/"), c.response);
        if (c.result) {
            EXPECT_EQ(runTask(api->get(QStringLiteral("/api/t/"), {}, true)), *c.result);
            continue;
        }
        const ApiException e = failure(api->get(QStringLiteral("/api/t/"), {}, true));
        EXPECT_EQ(e.mensaje(), c.mensaje);
        EXPECT_EQ(e.tipo(), c.tipo);
        EXPECT_EQ(e.statusCode(), c.response.status);
        if (c.body) {
            EXPECT_EQ(e.body(), c.body);
        }
    }
    EXPECT_EQ(server.count("POST", FakeVendorServer::kRefreshPath), 0);
}

// An error without a status prints null in its place. toString() leaves the kind out; that has a
// text function of its own.
TEST(ApiExceptionText, NamesMessageStatusAndKind)
{
    EXPECT_EQ(ApiException(QStringLiteral("Error de red"), TipoError::red).toString(),
              QStringLiteral("ApiException: Error de red (statusCode: null)"));
    EXPECT_EQ(ApiException(QStringLiteral("x"), TipoError::servidor, 502).toString(),
              QStringLiteral("ApiException: x (statusCode: 502)"));
    EXPECT_EQ(tipoErrorText(TipoError::sesionExpirada), QStringLiteral("TipoError.sesionExpirada"));
}

} // namespace
