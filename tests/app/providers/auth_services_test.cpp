/*
 * Checks the services behind the login: reading a Google account from a userinfo answer, the
 * Google sign-in without configuration, and the polling for server notices. The notice service
 * polls from alIniciarSesion to alCerrarSesion and keeps a cursor, which it sends back as
 * "despues" to get only newer notices. The cursor lives for one logged-in period, so the tests
 * follow it through good, incomplete and late answers.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "app/services/api_service.h"
#include "app/services/google_auth_service.h"
#include "app/services/push_notification_service.h"
#include "tests/app/providers/auth_test_helpers.h"
#include "tests/support/run_task.h"

namespace {

// Missing texts are filled in a chain: without "sub" the e-mail is the id, without "name" the
// e-mail is the name, and with neither the name is "Usuario Google". A "sub" that is not text, a
// body that is not a JSON object or a status of 401 gives no account.
TEST(GoogleUserInfo, AccountFromTheUserinfoAnswer)
{
    const struct
    {
        int status;
        const char *body;
        std::optional<GoogleUser> expected;
    } cases[] = {
        {200, R"({"sub":"1","email":"a@b.mx","name":"Ana"})",
         GoogleUser{"1", "a@b.mx", "Ana", "tok"}},
        {200, R"({"email":"a@b.mx"})", GoogleUser{"a@b.mx", "a@b.mx", "a@b.mx", "tok"}},
        {200, R"({"sub":"1"})", GoogleUser{"1", "", "Usuario Google", "tok"}},
        {200, R"({"sub":5,"name":"Ana"})", std::nullopt},
        {200, R"([1])", std::nullopt},
        {200, "no es json", std::nullopt},
        {401, R"({"sub":"1"})", std::nullopt},
    };
    for (const auto &c : cases) {
        const auto user = GoogleAuthService::_userFromUserInfo(c.status, c.body, "tok");
        // Must stop the test on a mismatch: below, the expected account is read whenever a user
        // was returned.
        ASSERT_EQ(user.has_value(), c.expected.has_value()) << c.body;
        if (!user)
            continue;
        EXPECT_EQ(user->id, c.expected->id) << c.body;
        EXPECT_EQ(user->email, c.expected->email) << c.body;
        EXPECT_EQ(user->name, c.expected->name) << c.body;
        EXPECT_EQ(user->accessToken, c.expected->accessToken) << c.body;
    }
}

TEST(GoogleUserInfo, TheUnconfiguredSignInAnswersNothing)
{
    GoogleAuthService google;
    EXPECT_FALSE(runTask(google.signIn()));
    runTask(google.signOut()); // without a sign-in: completes
}

// The poll sends the cursor it kept, keeps it when an answer has none or is unreadable, and a
// new logged-in period starts without one.
TEST(ServerNotices, CursorAcrossPollsAndLogins)
{
    AuthFixture f;
    f.server.setAuthRequired(false);
    const QString path = PushNotificationService::kAvisosPath;
    // Four answers are used up in order: one with cursor 41, one without a cursor, one whose
    // cursor is the text "no", and a 500.
    f.server.enqueue("GET", path,
                     FakeResponse::json(200, {{"avisos",
                                               {{{"tipo", "pedido"},
                                                 {"titulo", "Pedido nuevo"},
                                                 {"cuerpo", "Folio 12"},
                                                 {"ruta", "/sales"},
                                                 {"clave", "p-12"}},
                                                {{"tipo", "resumen"}, {"titulo", "Hoy"}}}},
                                              {"ultimo", 41}}));
    f.server.enqueue("GET", path, FakeResponse::json(200, {{"avisos", Json::array()}}));
    f.server.enqueue("GET", path, FakeResponse::json(200, {{"ultimo", "no"}}));
    f.server.enqueue("GET", path, FakeResponse::json(500, {{"detail", "x"}}));
    PushNotificationService &notices = *f.notices;
    QList<AvisoServidor> shown;
    // Connected before the session starts, or the notices of the first poll could be missed.
    QObject::connect(&notices, &PushNotificationService::avisoRecibido, &notices,
                     [&shown](const AvisoServidor &aviso) { shown.append(aviso); });

    notices.alIniciarSesion();
    ASSERT_TRUE(waitUntil([&] { return notices.cursor().has_value(); }));
    EXPECT_EQ(*notices.cursor(), 41);
    ASSERT_EQ(shown.size(), 2);
    EXPECT_EQ(shown[0].tipo, QStringLiteral("pedido"));
    EXPECT_EQ(shown[0].ruta, QStringLiteral("/sales"));
    EXPECT_EQ(shown[0].clave, QStringLiteral("p-12"));
    // A missing body becomes an empty text, while a missing route stays unset.
    EXPECT_EQ(shown[1].cuerpo, QString());
    EXPECT_FALSE(shown[1].ruta);

    // Polls directly instead of waiting for the next scheduled one. These calls receive the three
    // answers that bring no usable cursor, and 41 must survive them all.
    for (int i = 0; i < 3; ++i)
        runTask(notices._preguntar());
    EXPECT_EQ(notices.cursor(), 41);
    const auto polls = f.server.requestsTo("GET", path);
    ASSERT_EQ(polls.size(), 4);
    EXPECT_FALSE(polls[0].query.hasQueryItem(QStringLiteral("despues")));
    for (int i = 1; i < 4; ++i)
        EXPECT_EQ(polls[i].queryValue(QStringLiteral("despues")), QStringLiteral("41"));

    notices.alCerrarSesion();
    EXPECT_FALSE(notices.cursor());
    notices.alIniciarSesion();
    // The fifth request is the first of the new period; the three direct polls and the earlier
    // first one make four.
    ASSERT_TRUE(waitUntil([&] { return f.server.count("GET", path) == 5; }));
    EXPECT_FALSE(f.server.requestsTo("GET", path)[4].query.hasQueryItem(QStringLiteral("despues")));
    notices.alCerrarSesion();
}

// An answer that arrives after the logout belongs to the ended period: no cursor, no notice.
TEST(ServerNotices, LateAnswerAfterLogoutChangesNothing)
{
    AuthFixture f;
    f.server.setAuthRequired(false);
    const FakeResponse late =
        FakeResponse::json(200, {{"avisos", {{{"tipo", "caja"}}}}, {"ultimo", 9}})
            .after(std::chrono::milliseconds(200));
    // Queued twice: one answer for the period that ends at once, one for the period started at the
    // end.
    f.server.enqueue("GET", PushNotificationService::kAvisosPath, late);
    f.server.enqueue("GET", PushNotificationService::kAvisosPath, late);
    QSignalSpy shown(f.notices.get(), &PushNotificationService::avisoRecibido);
    f.notices->alIniciarSesion();
    // Logs out with no event loop run in between, so the answer can only come back after the
    // period has ended.
    f.notices->alCerrarSesion();
    // On a loaded machine the request may reach the server late: wait for it, then give the
    // late answer its time to come back.
    EXPECT_TRUE(waitUntil(
        [&f] { return f.server.count("GET", PushNotificationService::kAvisosPath) >= 1; }));
    // Twice the 200 ms delay of the answer, so it has arrived by the time the checks run.
    runEventLoopFor(std::chrono::milliseconds(400));
    EXPECT_EQ(f.server.count("GET", PushNotificationService::kAvisosPath), 1);
    EXPECT_FALSE(f.notices->cursor());
    EXPECT_EQ(shown.count(), 0);

    // The same answer within a logged-in period counts.
    f.notices->alIniciarSesion();
    EXPECT_TRUE(waitUntil([&f] { return f.notices->cursor() == 9; }));
    EXPECT_EQ(shown.count(), 1);
    f.notices->alCerrarSesion();
}

} // namespace
