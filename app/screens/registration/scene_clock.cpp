/*
 * Provides the scene's time in two forms: one on QElapsedTimer and QTimer, one on a counter that
 * moves only through advance(). Both keep armed timers in a map by id, and ids start at 1, which
 * lets SceneTimer use 0 for "none". SceneTimer holds one id of either clock and cancels it before
 * arming another.
 */
#include "app/screens/registration/scene_clock.h"

#include <limits>

#include <QTimer>

QtSceneClock::QtSceneClock(QObject *parent) : SceneClock(parent)
{
    m_elapsed.start();
}

qint64 QtSceneClock::nowMs() const
{
    return m_elapsed.elapsed();
}

int QtSceneClock::start(const int ms, Callback fire, const bool repeat)
{
    const int id = m_nextId++;
    auto *timer = new QTimer(this);
    timer->setSingleShot(!repeat);
    timer->setTimerType(repeat ? Qt::CoarseTimer : Qt::PreciseTimer);
    timer->setInterval(ms);
    connect(timer, &QTimer::timeout, this, [this, id, timer, repeat, fire = std::move(fire)] {
        if (!repeat) {
            // The id is dropped before `fire` runs, so isPending() is already false inside the
            // callback. deleteLater() is needed because the timer is still emitting and owns this
            // lambda.
            m_timers.erase(id);
            timer->deleteLater();
        }
        fire();
    });
    m_timers[id] = timer;
    timer->start();
    return id;
}

void QtSceneClock::cancel(const int id)
{
    const auto it = m_timers.find(id);
    if (it == m_timers.end())
        return;
    if (QTimer *timer = it->second) {
        timer->stop();
        timer->deleteLater();
    }
    m_timers.erase(it);
}

bool QtSceneClock::isPending(const int id) const
{
    return m_timers.contains(id);
}

int QtSceneClock::pendingCount() const
{
    return static_cast<int>(m_timers.size());
}

int ManualSceneClock::start(const int ms, Callback fire, const bool repeat)
{
    const int id = m_nextId++;
    // A repeating timer falls due at least 1 ms ahead, so advance() cannot loop forever at one
    // instant.
    m_timers[id] = Shot{m_now + std::max(ms, repeat ? 1 : 0), ms, repeat, std::move(fire)};
    return id;
}

void ManualSceneClock::cancel(const int id)
{
    m_timers.erase(id);
}

bool ManualSceneClock::isPending(const int id) const
{
    return m_timers.contains(id);
}

void ManualSceneClock::advance(const qint64 ms)
{
    const qint64 target = m_now + ms;
    for (;;) {
        // The earliest due timer, the one armed first on a tie.
        auto next = m_timers.end();
        for (auto it = m_timers.begin(); it != m_timers.end(); ++it) {
            if (it->second.due <= target &&
                (next == m_timers.end() || it->second.due < next->second.due))
                next = it;
        }
        if (next == m_timers.end())
            break;
        // Time stops at each due moment, so a shot at 100 that arms another for 50 sees it fire at
        // 150 within the same advance(200).
        m_now = std::max(m_now, next->second.due);
        // Copied because the entry may be erased before or during the call.
        Callback fire = next->second.fire;
        if (next->second.repeat)
            next->second.due += std::max(1, next->second.interval);
        else
            m_timers.erase(next);
        fire();
    }
    m_now = target;
}

qint64 ManualSceneClock::nextShotIn() const
{
    qint64 best = std::numeric_limits<qint64>::max();
    for (const auto &[id, shot] : m_timers) {
        if (!shot.repeat)
            best = std::min(best, shot.due - m_now);
    }
    return best == std::numeric_limits<qint64>::max() ? -1 : best;
}

void SceneTimer::start(SceneClock &clock, const int ms, SceneClock::Callback fire,
                       const bool repeat)
{
    cancel();
    m_clock = &clock;
    m_id = clock.start(ms, std::move(fire), repeat);
}

void SceneTimer::cancel()
{
    if (m_clock && m_id)
        m_clock->cancel(m_id);
    m_id = 0;
}

bool SceneTimer::isActive() const
{
    return m_clock && m_id && m_clock->isPending(m_id);
}
