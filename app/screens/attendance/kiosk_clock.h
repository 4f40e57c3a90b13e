#pragma once

#include <chrono>
#include <functional>
#include <memory>

#include "platform/core/date_time.h"

// The kiosk's time: the wall clock it shows and the timers it runs. A timer lives as long as
// the handle answered for it, so a screen that owns its handles can have no timer fire after
// it is gone. Tests hand a clock they move by hand.
class KioskClock
{
public:
    class Timer
    {
    public:
        virtual ~Timer() = default;

    protected:
        Timer() = default;
    };

    virtual ~KioskClock() = default;

    virtual DateTime now() const = 0;
    // Calls `fire` after `interval`, and again every `interval` when `repeating`.
    virtual std::unique_ptr<Timer> start(std::chrono::milliseconds interval, bool repeating,
                                         std::function<void()> fire) = 0;

    // The device's clock and Qt's timers.
    static KioskClock &system();

protected:
    KioskClock() = default;
};
