/*
 * Runs a snack queue against real timers and checks its order and timing. follow() connects to the
 * queue's two signals and writes each event into a Log, with the time of each showing, while
 * waitUntil lets the timers run until the queue reaches the wanted state.
 */
#include <gtest/gtest.h>

#include <QElapsedTimer>

#include "app/widgets/common/snack_queue.h"
#include "tests/support/run_task.h"

namespace {

struct Log
{
    QStringList events;
    QList<qint64> shownAt;
    QElapsedTimer clock;
};

void follow(SnackQueue &queue, Log &log)
{
    log.clock.start();
    QObject::connect(&queue, &SnackQueue::entryShown, &queue, [&log](const SnackEntry &e) {
        log.events << "shown " + e.message;
        log.shownAt << log.clock.elapsed();
    });
    QObject::connect(&queue, &SnackQueue::entryLeaving, &queue,
                     [&log](const SnackEntry &e) { log.events << "leaving " + e.message; });
}

TEST(SnackQueue, ThreeInARowDismissFirstAndShowTheOthersInTurn)
{
    SnackQueue queue(nullptr, 300, 50);
    Log log;
    follow(queue, log);
    queue.show("A", AppSnackKind::info);
    queue.show("B", AppSnackKind::success);
    queue.show("C", AppSnackKind::error);
    // Both events are there before any wait: asking for B while A is up makes A leave within the
    // call itself.
    EXPECT_EQ(log.events, QStringList({"shown A", "leaving A"}));
    ASSERT_TRUE(waitUntil([&] { return !queue.current(); }));
    EXPECT_EQ(log.events, QStringList({"shown A", "leaving A", "shown B", "leaving B", "shown C",
                                       "leaving C"}));
    // B stays its whole display time: C's request went to A, which was already leaving.
    ASSERT_EQ(log.shownAt.size(), 3);
    // The gap from B to C is B's 300 plus the 50 after it, less 10 of timer slack: at least 340
    // ms.
    EXPECT_GE(log.shownAt[2] - log.shownAt[1], 300 + 50 - 10);
}

TEST(SnackQueue, ABarStaysFourSecondsThenLeaves)
{
    SnackQueue queue;
    Log log;
    follow(queue, log);
    qint64 leftAt = -1;
    QObject::connect(&queue, &SnackQueue::entryLeaving, &queue,
                     [&log, &leftAt] { leftAt = log.clock.elapsed(); });
    queue.show("Guardado", AppSnackKind::success);
    // While an entry is leaving, current() still holds it, which lets the kind be read below.
    ASSERT_TRUE(waitUntil([&] { return queue.leaving(); }));
    // Never before its time (a coarse timer may come 5 % early); a loaded machine only makes
    // it later.
    ASSERT_EQ(log.shownAt.size(), 1);
    EXPECT_GE(leftAt - log.shownAt[0], qint64(SnackQueue::kDisplayMs * 0.95));
    EXPECT_EQ(appSnackKindText(queue.current()->kind), "AppSnackKind.success");
    ASSERT_TRUE(waitUntil([&] { return !queue.current(); }));
}

} // namespace
