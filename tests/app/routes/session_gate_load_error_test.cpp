/*
 * Makes the settings read fail by renaming a table of the open store, and follows that failure to
 * the snack bar of the window holding the session gate. A listener on the bar's queue collects the
 * entries shown, so the checks come down to counting them. The count goes to one on the first
 * failure, stays there when the read fails again, and reaches two only after a good read has come
 * in between.
 */
#include <gtest/gtest.h>

#include <QWidget>

#include <sqlite3.h>

#include "app/providers/app_state.h"
#include "app/providers/enterprise_provider.h"
#include "app/repositories/local_store_service.h"
#include "app/routes/session_gate.h"
#include "app/widgets/common/app_snack.h"
#include "platform/store/database.h"
#include "tests/app/routes/shell_test_helpers.h"
#include "tests/support/run_task.h"

namespace {

void renameTable(store::Database &db, const char *from, const char *to)
{
    const QByteArray sql = QByteArray("ALTER TABLE \"") + from + "\" RENAME TO \"" + to + "\"";
    // ASSERT_EQ returns from this helper only: a failed rename marks the test as failed, but the
    // caller still runs its next line.
    ASSERT_EQ(sqlite3_exec(db.handle(), sql.constData(), nullptr, nullptr, nullptr), SQLITE_OK);
}

TEST(SessionGateLoadError, AFailedSettingsLoadLeavesTheLoaderAndIsShownOnce)
{
    ShellFixture fx;
    store::Database &db = *fx.localStore->store();
    renameTable(db, "Tax", "Tax_hidden");
    AppState state(fx.services(), 0);
    QWidget window;
    QList<SnackEntry> shown;
    // Connected before the gate exists, so an entry shown while it is being built is counted too.
    QObject::connect(&AppSnackBar::of(&window)->queue(), &SnackQueue::entryShown, &window,
                     [&shown](const SnackEntry &entry) { shown << entry; });
    auto *gate = new SessionGate(state, &window);

    ASSERT_TRUE(waitUntil([&] { return shown.count() == 1; }));
    const SnackEntry entry = shown.at(0);
    EXPECT_EQ(entry.kind, AppSnackKind::error);
    EXPECT_EQ(entry.message, *state.enterprise().loadError());
    EXPECT_TRUE(entry.message.contains(QStringLiteral("impuestos")));
    EXPECT_NE(gate->shown(), QStringLiteral("loader"));

    // Still failing: not repeated.
    runTask(state.enterprise().init());
    // A repeated entry would need the event loop to appear, so it gets 50 ms; the queue is then
    // checked for one still waiting its turn.
    runEventLoopFor(std::chrono::milliseconds(50));
    EXPECT_EQ(shown.count(), 1);
    EXPECT_EQ(AppSnackBar::of(&window)->queue().pendingCount(), 0);

    // Read again, then failing again: shown again.
    renameTable(db, "Tax_hidden", "Tax");
    runTask(state.enterprise().init());
    EXPECT_FALSE(state.enterprise().loadError());
    renameTable(db, "Tax", "Tax_hidden");
    runTask(state.enterprise().init());
    EXPECT_TRUE(waitUntil([&] { return shown.count() == 2; }));
    renameTable(db, "Tax_hidden", "Tax");
}

} // namespace
