#pragma once

#include <functional>

#include <QtGlobal>

// The injectable clock. Production reads the system clock; tests set a function.
namespace Clock {

// Microseconds since the epoch, UTC.
qint64 nowMicros();
// Replaces the clock (nullptr restores the system clock).
void setForTesting(std::function<qint64()> nowMicrosFn);

} // namespace Clock

// Ids made from the clock. Two calls never answer the same value within the process, even in
// the same clock tick: each answer is max(clock, previous + 1).
namespace UniqueClockIds {

qint64 nextMicros();
qint64 nextMillis(); // same rule on a millisecond scale
void resetForTesting();

} // namespace UniqueClockIds
