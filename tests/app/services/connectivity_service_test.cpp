#include <gtest/gtest.h>

#include <chrono>
#include <memory>

#include <QCoro/QCoroTimer>
#include <QTemporaryDir>

#include "app/services/connectivity_service.h"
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

    QList<ConnectionKind> current{ConnectionKind::wifi};
    std::chrono::milliseconds delay{0};
    int checks = 0;
};

class ConnectivityServiceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        prefs = std::make_unique<Preferences>(dir.filePath(QStringLiteral("preferences.json")));
    }

    // The service with a fake source, its notifications counted.
    std::unique_ptr<ConnectivityService> create()
    {
        source = new FakeConnectivitySource();
        auto service = std::make_unique<ConnectivityService>(*prefs, source);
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

} // namespace

namespace {

// The platform source answers something on any machine: a backend's report, or "cannot tell"
// (a connection) where there is none.
TEST(NetworkInformationSourceTest, AnswersTheCurrentConnections)
{
    NetworkInformationSource source;
    EXPECT_FALSE(runTask(source.checkConnectivity()).isEmpty());
}

} // namespace
