/*
 * Drives the application state through a shell fixture that can be online or offline, and checks
 * what its sync factory builds and what a finished run causes. Asking for the sync service creates
 * the objects it depends on first and keeps them, so later calls return the same instance. The
 * number given to the constructor is the epoch: at 0 the factory leaves the service idle, at 1 it
 * starts a run by itself. The reload counter ties the tests together, since it rises once for a
 * finished run and stays put offline.
 */
#include <gtest/gtest.h>

#include "app/providers/app_state.h"
#include "app/providers/auth_provider.h"
#include "app/providers/sales_provider.h"
#include "app/services/connectivity_service.h"
#include "app/services/sync/sync_service.h"
#include "shell_test_helpers.h"
#include "tests/support/run_task.h"

namespace {

QStringList classNames(const std::vector<QObject *> &objects)
{
    QStringList names;
    for (QObject *object : objects)
        names << QString::fromLatin1(object->metaObject()->className());
    return names;
}

TEST(AppState, TheSyncFactoryLooksUpItsObjectsInOrder)
{
    ShellFixture fixture;
    AppState state(fixture.services(), 0);
    state.sync();
    EXPECT_EQ(classNames(state.created()),
              QStringList({"ConnectivityService", "EnterpriseProvider", "LoyaltyProvider",
                           "PromotionProvider", "ProductProvider", "CashProvider",
                           "CustomerProvider", "SalesProvider", "QuoteProvider", "SyncService"}));
    // Looked up again: the same object.
    EXPECT_EQ(&state.sync(), &state.sync());
}

TEST(AppState, EachFinishedRunReloadsOnceAndNoRunOfflineReloadsNothing)
{
    ShellFixture fixture;
    {
        AppState offline(fixture.services(false), 0);
        SyncService &sync = offline.sync();
        // The run must start after connectivity has settled on offline, or it could count as an
        // online run and reload.
        ASSERT_TRUE(waitUntil([&] { return !offline.connectivity().isOnline(); }));
        runTask(sync.sincronizarTodo());
        EXPECT_EQ(offline.syncReloads(), 0);
    }
    AppState state(fixture.services(true), 0);
    SyncService &sync = state.sync();
    ASSERT_TRUE(waitUntil([&] { return state.connectivity().isOnline(); }));
    EXPECT_FALSE(sync.sincronizando()); // epoch 0: the factory starts nothing

    // No access token: the run stops at once, but it is a finished run all the same.
    runTask(sync.sincronizarTodo());
    EXPECT_EQ(state.syncReloads(), 1);
    EXPECT_EQ(sync.mensaje(), SyncService::kSinSesion);

    // Two callers of one run reload once.
    QCoro::Task<void> first = sync.sincronizarTodo();
    // The second call comes before the first task is awaited, so both callers can share one run:
    // the counter goes from 1 to 2, not to 3.
    QCoro::Task<void> second = sync.sincronizarTodo();
    runTask(std::move(first));
    runTask(std::move(second));
    EXPECT_EQ(state.syncReloads(), 2);
}

TEST(AppState, AfterACompanySwitchTheNewSyncServiceRunsAtOnce)
{
    ShellFixture fixture;
    AppState state(fixture.services(true), 1);
    SyncService &sync = state.sync();
    EXPECT_TRUE(sync.sincronizando());
    ASSERT_TRUE(waitUntil([&] { return !sync.sincronizando(); }));
    // The test never calls sincronizarTodo() itself, so this single reload comes from the run the
    // factory started.
    EXPECT_EQ(state.syncReloads(), 1);
}

} // namespace
