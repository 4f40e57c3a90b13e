/*
 * Runs the kiosk's time on the device: now() reads the system clock, and a started timer is a
 * QTimer inside its handle, so dropping the handle stops it.
 */
#include "app/screens/attendance/kiosk_clock.h"

#include <QTimer>

namespace {

class QtTimer final : public KioskClock::Timer
{
public:
    QtTimer(std::chrono::milliseconds interval, bool repeating, std::function<void()> fire)
    {
        m_timer.setSingleShot(!repeating);
        m_timer.setInterval(interval);
        QObject::connect(&m_timer, &QTimer::timeout, &m_timer, std::move(fire));
        m_timer.start();
    }

private:
    QTimer m_timer;
};

class SystemClock final : public KioskClock
{
public:
    DateTime now() const override { return DateTime::now(); }
    std::unique_ptr<Timer> start(std::chrono::milliseconds interval, bool repeating,
                                 std::function<void()> fire) override
    {
        return std::make_unique<QtTimer>(interval, repeating, std::move(fire));
    }
};

} // namespace

KioskClock &KioskClock::system()
{
    // Built on the first call and kept until exit, so references to it stay good.
    static SystemClock clock;
    return clock;
}
