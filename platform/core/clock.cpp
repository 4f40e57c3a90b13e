/*
 * Answers the time from the system clock or from a test's function, and makes ids out of it. An id
 * starts as the current time, floored to milliseconds for nextMillis(), and nextAfter() raises it
 * past the last one given, held in an atomic for each scale.
 */
#include "platform/core/clock.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <limits>
#include <mutex>

namespace {

std::mutex &clockMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::function<qint64()> &testClock()
{
    static std::function<qint64()> fn;
    return fn;
}

std::atomic<qint64> lastMicros{std::numeric_limits<qint64>::min()};
std::atomic<qint64> lastMillis{std::numeric_limits<qint64>::min()};

qint64 nextAfter(std::atomic<qint64> &last, const qint64 now)
{
    qint64 previous = last.load();
    qint64 next = 0;
    // A failed exchange reloads previous, so the id is worked out again from the one another
    // thread just took.
    do {
        // The lowest value means no id yet, and the first answer is the clock itself. With 100
        // stored and a clock at 97, the answer is 101.
        next = previous == std::numeric_limits<qint64>::min() ? now : std::max(now, previous + 1);
    } while (!last.compare_exchange_weak(previous, next));
    return next;
}

} // namespace

namespace Clock {

qint64 nowMicros()
{
    std::function<qint64()> fn;
    {
        const std::lock_guard lock(clockMutex());
        // Copied so that it runs outside the lock: a function calling setForTesting() would
        // otherwise block on the mutex.
        fn = testClock();
    }
    if (fn)
        return fn();
    const auto sinceEpoch = std::chrono::system_clock::now().time_since_epoch();
    return std::chrono::duration_cast<std::chrono::microseconds>(sinceEpoch).count();
}

void setForTesting(std::function<qint64()> nowMicrosFn)
{
    const std::lock_guard lock(clockMutex());
    testClock() = std::move(nowMicrosFn);
}

} // namespace Clock

namespace UniqueClockIds {

qint64 nextMicros()
{
    return nextAfter(lastMicros, Clock::nowMicros());
}

qint64 nextMillis()
{
    const qint64 micros = Clock::nowMicros();
    // Floor division, so that instants before the epoch round the same way as after it.
    const qint64 millis = micros / 1000 - (micros % 1000 < 0 ? 1 : 0);
    return nextAfter(lastMillis, millis);
}

void resetForTesting()
{
    lastMicros = std::numeric_limits<qint64>::min();
    lastMillis = std::numeric_limits<qint64>::min();
}

} // namespace UniqueClockIds
