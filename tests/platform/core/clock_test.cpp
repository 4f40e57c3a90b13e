/*
 * Checks the replaceable clock and the ids made from it, in microseconds and milliseconds. Both
 * are process-wide state, so the fixture resets them around each test and feeds the clock from a
 * member the tests change to move time. An id is the clock's reading when that is ahead of the
 * last id, and otherwise the last id plus one.
 */
#include <gtest/gtest.h>

#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include <QDateTime>

#include "platform/core/clock.h"

namespace {

class ClockTest : public testing::Test
{
protected:
    void SetUp() override
    {
        UniqueClockIds::resetForTesting();
        // The function reads m_now at each call, so assigning to the member is enough to move the
        // clock.
        Clock::setForTesting([this] { return m_now; });
    }

    void TearDown() override
    {
        // The installed function holds a pointer to this fixture, so it must be removed before the
        // fixture is destroyed.
        Clock::setForTesting(nullptr);
        UniqueClockIds::resetForTesting();
    }

    qint64 m_now = 1'000'000;
};

TEST_F(ClockTest, ReadsTheTestFunctionAndFallsBackToTheSystemClock)
{
    EXPECT_EQ(Clock::nowMicros(), 1'000'000);
    Clock::setForTesting(nullptr);
    // The system time is read in whole milliseconds, so the upper bound gets one more: a reading
    // of 5,700 microseconds lies between 5,000 and 6,000.
    const qint64 before = QDateTime::currentMSecsSinceEpoch() * 1'000;
    const qint64 now = Clock::nowMicros();
    const qint64 after = QDateTime::currentMSecsSinceEpoch() * 1'000 + 1'000;
    EXPECT_GE(now, before);
    EXPECT_LE(now, after);
}

TEST_F(ClockTest, IdsInTheSameTickNeverRepeat)
{
    // Two records made in one clock tick would otherwise share an id.
    EXPECT_EQ(UniqueClockIds::nextMicros(), 1'000'000);
    EXPECT_EQ(UniqueClockIds::nextMicros(), 1'000'001);
    EXPECT_EQ(UniqueClockIds::nextMicros(), 1'000'002);
    m_now = 2'000'000; // the clock moved ahead: follow it
    EXPECT_EQ(UniqueClockIds::nextMicros(), 2'000'000);
    m_now = 1'500'000; // the clock went back: still never repeat
    EXPECT_EQ(UniqueClockIds::nextMicros(), 2'000'001);
}

TEST_F(ClockTest, MillisecondIdsFollowTheSameRule)
{
    m_now = 5'000'999;
    // 5,000,999 microseconds are cut to 5,000 milliseconds; the second id finds the clock unmoved
    // and takes 5,001.
    EXPECT_EQ(UniqueClockIds::nextMillis(), 5'000);
    EXPECT_EQ(UniqueClockIds::nextMillis(), 5'001);
    m_now = 9'000'000;
    EXPECT_EQ(UniqueClockIds::nextMillis(), 9'000);
    // The two scales keep their own last value.
    EXPECT_EQ(UniqueClockIds::nextMicros(), 9'000'000);
}

TEST_F(ClockTest, IdsFromManyThreadsAreAllDistinct)
{
    std::mutex mutex;
    std::set<qint64> seen;
    std::vector<std::thread> threads;
    // The clock stands still throughout, so the threads compete for the step to last id plus one.
    // Ids are gathered per thread and locked only for the merge, which leaves the calls to
    // nextMicros() free to overlap.
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            std::vector<qint64> mine;
            for (int i = 0; i < 1'000; ++i)
                mine.push_back(UniqueClockIds::nextMicros());
            const std::lock_guard lock(mutex);
            seen.insert(mine.begin(), mine.end());
        });
    }
    for (std::thread &thread : threads)
        thread.join();
    // The set drops repeats, so any shared id would leave fewer than 4 * 1,000; the joins above
    // make the read race-free.
    EXPECT_EQ(seen.size(), 4'000U);
}

} // namespace
