#include <gtest/gtest.h>

#include <chrono>
#include <memory>

#include <QCoro/QCoroTimer>
#include <QTemporaryDir>

#include "app/services/api_exception.h"
#include "app/services/api_service.h"
#include "app/services/connectivity_service.h"
#include "platform/secure_store/file_secure_store.h"
#include "tests/support/fake_vendor_server.h"
#include "platform/preferences/preferences.h"
#include "tests/support/run_task.h"

using namespace std::chrono_literals;

namespace {

class FakeConnectivitySource final : public ConnectivitySource
{
public:
    QCoro::Task<QList<ConnectionKind>> checkConnectivity() override
    {
        ++checks;
        if (delay.count() > 0)
            co_await QCoro::sleepFor(delay);
        co_return QList<ConnectionKind>(current); // a copy: co_return moves from lvalues
    }
    void report(const QList<ConnectionKind> &kinds) { emit connectivityChanged(kinds); }
    bool reportsConnectivity() const override { return tells; }

    QList<ConnectionKind> current{ConnectionKind::wifi};
    std::chrono::milliseconds delay{0};
    int checks = 0;
    bool tells = true;
};

class ConnectivityServiceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        prefs = std::make_unique<Preferences>(dir.filePath(QStringLiteral("preferences.json")));
    }

    // The service with a fake source, its notifications counted.
    std::unique_ptr<ConnectivityService> create(ApiService *api = nullptr, const bool tells = true)
    {
        source = new FakeConnectivitySource();
        source->tells = tells;
        auto service = std::make_unique<ConnectivityService>(*prefs, source, api);
        QObject::connect(service.get(), &ConnectivityService::changed, service.get(),
                         [this, s = service.get()] { seen.append(s->status()); });
        return service;
    }

    std::optional<QString> storedStatus() const
    {
        return prefs->getString(ConnectivityService::kPrefKey);
    }

    QTemporaryDir dir;
    std::unique_ptr<Preferences> prefs;
    FakeConnectivitySource *source = nullptr;
    QList<ConnectivityStatus> seen;
};

TEST_F(ConnectivityServiceTest, ALastOfflineStartsOfflineThenFollowsThePlatform)
{
    prefs->setString(ConnectivityService::kPrefKey, QStringLiteral("offline"));
    const auto service = create();
    EXPECT_EQ(service->status(), ConnectivityStatus::online);

    ASSERT_TRUE(waitUntil([this] { return seen.size() == 2; }));
    EXPECT_EQ(seen, (QList{ConnectivityStatus::offline, ConnectivityStatus::online}));
    EXPECT_EQ(storedStatus(), QStringLiteral("online"));
    EXPECT_EQ(connectivityStatusText(service->status()),
              QStringLiteral("ConnectivityStatus.online"));
}

TEST_F(ConnectivityServiceTest, AnyRealConnectionIsOnlineAndOnlyChangesNotify)
{
    const auto service = create();
    ASSERT_TRUE(waitUntil([this] { return source->checks == 1; }));
    runEventLoopFor(10ms);
    EXPECT_TRUE(seen.isEmpty()); // online stays online

    const struct
    {
        QList<ConnectionKind> kinds;
        ConnectivityStatus expected;
    } cases[] = {
        {{ConnectionKind::none}, ConnectivityStatus::offline},
        {{}, ConnectivityStatus::offline},
        {{ConnectionKind::none, ConnectionKind::wifi}, ConnectivityStatus::online},
        {{ConnectionKind::ethernet}, ConnectivityStatus::online},
        {{ConnectionKind::none}, ConnectivityStatus::offline},
    };
    for (const auto &c : cases) {
        source->report(c.kinds);
        EXPECT_EQ(service->status(), c.expected);
        EXPECT_EQ(storedStatus(), connectivityStatusName(c.expected));
    }
    EXPECT_EQ(seen, (QList{ConnectivityStatus::offline, ConnectivityStatus::online,
                           ConnectivityStatus::offline}));
}

TEST_F(ConnectivityServiceTest, NothingChangesAfterDispose)
{
    source = nullptr;
    auto service = create();
    source->current = {ConnectionKind::none};
    source->delay = 100ms;
    ASSERT_TRUE(waitUntil([this] { return source->checks == 1; })); // the query is under way
    service->dispose();
    runEventLoopFor(200ms);
    source->report({ConnectionKind::none});

    EXPECT_EQ(source->checks, 1);
    EXPECT_EQ(service->status(), ConnectivityStatus::online);
    EXPECT_TRUE(seen.isEmpty());
    EXPECT_EQ(storedStatus(), std::nullopt);
}

// A machine whose platform cannot tell (no network backend): a request that cannot reach the
// server means offline, whatever the platform lists, until the server answers again; while
// offline the service asks the server by itself, so it comes back without the app's help, and
// while online it asks when no request said anything for a while, so a server that went away
// is noticed even when no screen asks it anything.
TEST_F(ConnectivityServiceTest, WithoutThePlatformsWordTheServerRequestsDecide)
{
    auto server = std::make_unique<FakeVendorServer>();
    ASSERT_TRUE(server->listen());
    const quint16 port = server->port();
    FileSecureStore secure(dir.filePath(QStringLiteral("secure.json")));
    ApiService api(server->baseUrl(), secure, *prefs);
    // Offline when the last run ended: the server is asked at once, not at the first tick.
    prefs->setString(ConnectivityService::kPrefKey, QStringLiteral("offline"));
    const auto service = create(&api, false);
    service->setProbeIntervals(1h, 1h);
    ASSERT_TRUE(waitUntil([this] { return source->checks == 1; }));
    ASSERT_TRUE(waitUntil([&] { return service->isOnline(); }));
    EXPECT_EQ(seen, (QList{ConnectivityStatus::offline, ConnectivityStatus::online}));
    source->report({ConnectionKind::none});
    EXPECT_TRUE(service->followsRequests());
    EXPECT_EQ(service->status(), ConnectivityStatus::online);
    service->setProbeIntervals(50ms, 400ms);
    seen.clear();

    server.reset();
    EXPECT_THROW(runTask(api.get(QStringLiteral("/api/ping/"), {}, true)), ApiException);
    EXPECT_EQ(service->status(), ConnectivityStatus::offline);
    EXPECT_EQ(storedStatus(), QStringLiteral("offline"));
    runEventLoopFor(200ms); // the probes find nobody
    EXPECT_EQ(seen, QList{ConnectivityStatus::offline});

    server = std::make_unique<FakeVendorServer>();
    ASSERT_TRUE(server->listen(port));
    ASSERT_TRUE(waitUntil([&] { return service->isOnline(); }));
    EXPECT_EQ(seen, (QList{ConnectivityStatus::offline, ConnectivityStatus::online}));
    EXPECT_EQ(storedStatus(), QStringLiteral("online"));

    // Quiet while online: the service's own look finds the server gone.
    const int before = server->count("GET", QStringLiteral("/"));
    runEventLoopFor(150ms);
    EXPECT_EQ(server->count("GET", QStringLiteral("/")), before) << "answered a moment ago";
    server.reset();
    ASSERT_TRUE(waitUntil([&] { return !service->isOnline(); }));
    server = std::make_unique<FakeVendorServer>();
    ASSERT_TRUE(server->listen(port));
    ASSERT_TRUE(waitUntil([&] { return service->isOnline(); }));

    // Any answer, even a refusal, shows the server is there.
    server.reset();
    EXPECT_THROW(runTask(api.get(QStringLiteral("/api/ping/"), {}, true)), ApiException);
    server = std::make_unique<FakeVendorServer>();
    ASSERT_TRUE(server->listen(port));
    service->setProbeIntervals(1h, 1h);
    EXPECT_THROW(runTask(api.get(QStringLiteral("/api/nada/"), {}, true)), ApiException);
    EXPECT_EQ(service->status(), ConnectivityStatus::online);
}

// Where the platform tells, its word holds: failed requests change nothing.
TEST_F(ConnectivityServiceTest, ThePlatformsWordWinsOverTheRequests)
{
    FileSecureStore secure(dir.filePath(QStringLiteral("secure.json")));
    ApiService api(QStringLiteral("http://127.0.0.1:9"), secure, *prefs);
    const auto service = create(&api, true);
    ASSERT_TRUE(waitUntil([this] { return source->checks == 1; }));
    EXPECT_FALSE(service->followsRequests());
    EXPECT_THROW(runTask(api.get(QStringLiteral("/api/ping/"), {}, true)), ApiException);
    runEventLoopFor(20ms);
    EXPECT_EQ(service->status(), ConnectivityStatus::online);
    EXPECT_TRUE(seen.isEmpty());
}

} // namespace

namespace {

// The platform source answers something on any machine: a backend's report, or a connection
// (and reportsConnectivity() false) where there is none.
TEST(NetworkInformationSourceTest, AnswersTheCurrentConnections)
{
    NetworkInformationSource source;
    EXPECT_FALSE(runTask(source.checkConnectivity()).isEmpty());
}

} // namespace
