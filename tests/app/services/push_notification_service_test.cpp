/*
 * Tests the polling of server notices and what the desktop does with them. After a login the
 * service asks the server for notices, shows them through LocalNotifications and keeps "ultimo" as
 * the cursor that the next request sends as "despues". A click travels the other way: its payload
 * is a route, which waits until there is a session and is then opened through the navigator key.
 * The fixture replaces both ends, with a fake server for the answers and a fake desktop that
 * records what it was asked to show.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <stdexcept>

#include <QTemporaryDir>

#include "app/services/api_service.h"
#include "app/services/app_log.h"
#include "app/services/push_notification_service.h"
#include "platform/preferences/preferences.h"
#include "platform/secure_store/file_secure_store.h"
#include "tests/support/fake_vendor_server.h"
#include "tests/support/run_task.h"

using namespace std::chrono_literals;

namespace {

// The desktop's notifications as the service sees them.
class FakeNotifications final : public LocalNotifications
{
public:
    struct Shown
    {
        int id;
        QString title;
        QString body;
        std::optional<QString> payload;
        QString channel;
    };

    void initialize(const NotificationIdentity &identity, ClickHandler onClick) override
    {
        // Counted before the failure, so an attempt that throws counts as well.
        ++initializations;
        if (failInitialize)
            throw std::runtime_error("sin bandeja");
        this->identity = identity;
        click = std::move(onClick);
    }
    void createChannels(const QList<NotificationChannel> &list) override { channels = list; }
    // The outer optional tells whether a notification launched the application, the inner one
    // whether that notification carried a route.
    std::optional<std::optional<QString>> launchPayload() override { return launch; }
    void show(int id, const QString &title, const QString &body,
              const std::optional<QString> &payload, const NotificationChannel &channel) override
    {
        // The title "falla" makes this one call fail, so a test can check that the notices after
        // it are still shown.
        if (title == QLatin1String("falla"))
            throw std::runtime_error("la notificación no cupo");
        // The same id replaces the notification shown.
        for (Shown &s : shown) {
            if (s.id == id) {
                // Replaced in place: the notification keeps its position in the list, and the list
                // holds one entry per id.
                s = {id, title, body, payload, channel.id};
                return;
            }
        }
        shown.append({id, title, body, payload, channel.id});
    }

    int initializations = 0;
    bool failInitialize = false;
    NotificationIdentity identity;
    // Holds the service's handler, so a test can play the user's click. It is set by a successful
    // initialize().
    ClickHandler click;
    QList<NotificationChannel> channels;
    std::optional<std::optional<QString>> launch;
    QList<Shown> shown;
};

// Wires a real ApiService and PushNotificationService to the fakes. Nobody is logged in after
// SetUp; each test decides when initialize() and alIniciarSesion() run.
class ServerNoticesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.listen());
        server.setAuthRequired(false);
        prefs = std::make_unique<Preferences>(dir.filePath(QStringLiteral("preferences.json")));
        store = std::make_unique<FileSecureStore>(dir.filePath(QStringLiteral("secure.json")));
        api = std::make_unique<ApiService>(server.baseUrl(), *store, *prefs);
        api->setTimeouts({30s, 30s});
        notices = std::make_unique<PushNotificationService>(*api);
        auto platform = std::make_unique<FakeNotifications>();
        // Taken before ownership moves to the service; the pointer is good only while the service
        // keeps this object.
        desktop = platform.get();
        notices->setNotificaciones(std::move(platform));
        // These two routes are the whole route table of the tests; any other one counts as
        // unknown.
        notices->navigatorKey().hasRoute = [](const QString &route) {
            return route == QLatin1String("/sales") || route == QLatin1String("/pos");
        };
        notices->navigatorKey().pushNamed = [this](const QString &route) { opened.append(route); };
    }

    // Ends a session the test may have left open while the server and the API still exist.
    void TearDown() override { notices->alCerrarSesion(); }

    // Members are destroyed from the last to the first, so the service goes before the API it was
    // built on, and the API before the store and the preferences.
    QTemporaryDir dir;
    FakeVendorServer server;
    std::unique_ptr<Preferences> prefs;
    std::unique_ptr<FileSecureStore> store;
    std::unique_ptr<ApiService> api;
    std::unique_ptr<PushNotificationService> notices;
    FakeNotifications *desktop = nullptr;
    QStringList opened;
};

// An omitted key or route is sent as an explicit JSON null, not left out of the object. Mind the
// order: the key comes before the route.
Json aviso(const char *tipo, const char *titulo, const Json &clave = nullptr,
           const Json &ruta = nullptr)
{
    return {{"tipo", tipo}, {"titulo", titulo}, {"cuerpo", "…"}, {"ruta", ruta}, {"clave", clave}};
}

// Each poll sends the cursor it kept; notices become notifications on their type's channel, an
// online order with its own notification, any other type replacing its last one.
TEST_F(ServerNoticesTest, PollsShowNoticesAndKeepTheCursor)
{
    const QString path = PushNotificationService::kAvisosPath;
    // Five notices end as three notifications: the two orders stay apart, "falla" throws, and
    // "Martes" takes the place of "Lunes". The cursor 41.9 is cut to 41.
    server.enqueue("GET", path,
                   FakeResponse::json(200, {{"avisos",
                                             {aviso("pedido", "Pedido 12", "p-12", "/sales"),
                                              aviso("pedido", "Pedido 13", "p-13", "/sales"),
                                              aviso("resumen", "Lunes"), aviso("falla", "falla"),
                                              aviso("resumen", "Martes")}},
                                            {"ultimo", 41.9}}));
    server.enqueue("GET", path,
                   FakeResponse::json(200, {{"avisos", {aviso("novedad", "Algo nuevo")}}}));
    server.enqueue("GET", path, FakeResponse::json(200, {{"ultimo", "42"}}));
    // 50 would be a valid cursor, but the malformed notice beside it keeps the answer from moving
    // it.
    server.enqueue("GET", path, FakeResponse::json(200, {{"avisos", {1}}, {"ultimo", 50}}));
    server.enqueue("GET", path, FakeResponse::json(503, {{"detail", "x"}}));

    // The login makes the first poll by itself and the answer arrives through the event loop,
    // hence the wait for the cursor.
    notices->alIniciarSesion();
    ASSERT_TRUE(waitUntil([this] { return notices->cursor().has_value(); }));
    EXPECT_EQ(*notices->cursor(), 41);
    ASSERT_EQ(desktop->shown.size(), 3);
    EXPECT_EQ(desktop->shown[0].title, QStringLiteral("Pedido 12"));
    EXPECT_EQ(desktop->shown[0].channel, QStringLiteral("velmora_pedido"));
    EXPECT_EQ(desktop->shown[0].payload, QStringLiteral("/sales"));
    EXPECT_EQ(desktop->shown[1].title, QStringLiteral("Pedido 13"));
    EXPECT_EQ(desktop->shown[2].title, QStringLiteral("Martes")); // replaced "Lunes"
    EXPECT_EQ(desktop->shown[2].channel, QStringLiteral("velmora_resumen"));
    EXPECT_FALSE(desktop->shown[2].payload);
    for (const auto &s : desktop->shown)
        EXPECT_GE(s.id, 0);

    // Without "ultimo", or with one that is no number, or a notice that is not an object, or a
    // failed answer: the cursor stays.
    for (int i = 0; i < 4; ++i)
        runTask(notices->_preguntar());
    EXPECT_EQ(notices->cursor(), 41);
    EXPECT_EQ(desktop->shown.last().channel, QStringLiteral("velmora_novedad"));
    const QList<FakeRequest> polls = server.requestsTo("GET", path);
    // One poll from the login and four from the loop. The first had no cursor to send; the rest
    // all repeat 41, because none of the later answers changed it.
    ASSERT_EQ(polls.size(), 5);
    EXPECT_TRUE(polls[0].query.isEmpty());
    for (int i = 1; i < 5; ++i)
        EXPECT_EQ(polls[i].queryValue(QStringLiteral("despues")), QStringLiteral("41"));

    // A new login starts without a cursor.
    notices->alCerrarSesion();
    EXPECT_FALSE(notices->cursor());
    notices->alIniciarSesion();
    // No answer is queued for this sixth request; only its query matters, which must be empty
    // again.
    ASSERT_TRUE(waitUntil([this, &path] { return server.count("GET", path) == 6; }));
    EXPECT_TRUE(server.requestsTo("GET", path).last().query.isEmpty());
}

TEST_F(ServerNoticesTest, NotificationIdsAndChannels)
{
    // Builds a notice from its type and key alone, leaving title, body and route empty, as the id
    // is compared on those two.
    const auto id = [](const char *tipo, std::optional<QString> clave) {
        return PushNotificationService::notificationId(
            {QString::fromLatin1(tipo), {}, {}, std::nullopt, std::move(clave)});
    };
    EXPECT_NE(id("pedido", "p-1"), id("pedido", "p-2"));
    EXPECT_EQ(id("pedido", "p-1"), id("pedido", "p-1"));
    // An order without a key still gets a stable id, so such orders replace one another.
    EXPECT_EQ(id("pedido", std::nullopt), id("pedido", std::nullopt));
    EXPECT_EQ(id("resumen", "a"), id("resumen", "b")); // the key counts for orders only
    EXPECT_EQ(id("resumen", std::nullopt), id("resumen", "b"));

    const QList<NotificationChannel> channels = PushNotificationService::channels();
    ASSERT_EQ(channels.size(), 18);
    EXPECT_EQ(channels.first().id, QStringLiteral("velmora_caja"));
    const NotificationChannel pedido = PushNotificationService::channelFor("pedido");
    EXPECT_EQ(pedido.name, QStringLiteral("Pedidos en línea"));
    EXPECT_EQ(pedido.description, QStringLiteral("Cada pedido nuevo de tu tienda en línea."));
    EXPECT_EQ(PushNotificationService::channelFor("auditoria").name,
              QStringLiteral("Movimientos de riesgo"));

    // Calling it twice must reach the desktop once; the channels are registered along the way.
    notices->initialize();
    notices->initialize();
    EXPECT_EQ(desktop->initializations, 1);
    EXPECT_EQ(desktop->identity.appName, QStringLiteral("Velmora"));
    EXPECT_EQ(desktop->identity.appUserModelId, QStringLiteral("Velmora.PuntoDeVenta"));
    EXPECT_EQ(desktop->channels.size(), 18);
}

TEST_F(ServerNoticesTest, ClicksOpenTheirRoute)
{
    // The application was launched by a click: its screen opens right after the login.
    desktop->launch = std::optional<QString>(QStringLiteral("/pos"));
    // Has to come after the launch payload is set, because it is read here, and before the clicks,
    // because the handler is installed here.
    notices->initialize();
    EXPECT_EQ(notices->rutaPendiente(), QStringLiteral("/pos"));
    // A later click before the login replaces it; one outside the route table does nothing.
    desktop->click(QStringLiteral("/sales"));
    desktop->click(QStringLiteral("/no-existe"));
    desktop->click(std::nullopt);
    EXPECT_EQ(notices->rutaPendiente(), QStringLiteral("/sales"));
    // Gives a navigation queued by mistake the time to run, so that the empty list means
    // something.
    runEventLoopFor(20ms);
    EXPECT_TRUE(opened.isEmpty());

    // An empty object carries neither notices nor a cursor, so polling does not disturb this test.
    server.route("GET", PushNotificationService::kAvisosPath,
                 [](const FakeRequest &) { return FakeResponse::json(200, Json::object()); });
    notices->alIniciarSesion();
    // The login takes the pending route at once but opens it later from the event loop; the wait
    // below lets that happen.
    EXPECT_FALSE(notices->rutaPendiente());
    EXPECT_TRUE(opened.isEmpty()); // after the current event, as after the next frame
    ASSERT_TRUE(waitUntil([this] { return !opened.isEmpty(); }));
    EXPECT_EQ(opened, QStringList{QStringLiteral("/sales")});

    // Logged in: a click opens its route; an unknown route does nothing.
    desktop->click(QStringLiteral("/no-existe"));
    desktop->click(QStringLiteral("/pos"));
    ASSERT_TRUE(waitUntil([this] { return opened.size() == 2; }));
    // Two routes are already there; running the loop a little longer would reveal an unwanted
    // third.
    runEventLoopFor(20ms);
    EXPECT_EQ(opened, (QStringList{QStringLiteral("/sales"), QStringLiteral("/pos")}));
}

TEST_F(ServerNoticesTest, WithoutNotificationsTheApplicationGoesOn)
{
    // Started first so that the message checked below is recorded.
    AppLog::init();
    desktop->failInitialize = true;
    notices->initialize();
    // A failed start still counts as done. The failure goes to the log with the text of the
    // exception and does not reach the caller.
    EXPECT_TRUE(notices->initialized());
    EXPECT_FALSE(AppLog::lineas()
                     .filter(QStringLiteral("Notificaciones locales sin iniciar: sin bandeja"))
                     .isEmpty());
    // Notices are still polled; nothing is shown and nothing fails.
    server.enqueue(
        "GET", PushNotificationService::kAvisosPath,
        FakeResponse::json(200, {{"avisos", {aviso("caja", "Abre tu turno")}}, {"ultimo", 3}}));
    notices->alIniciarSesion();
    // The cursor reaching 3 shows that the answer was worked through to its end, although its
    // notice could not be displayed.
    EXPECT_TRUE(waitUntil([this] { return notices->cursor() == 3; }));
}

} // namespace
