#pragma once

#include <functional>
#include <map>

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>

class QTimer;

// The time of the company creation scene: its "now" for the animations, its one-shot timers
// and its frame ticks. The scene takes it from outside, so tests and pictures drive it by hand.
class SceneClock : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SceneClock)

public:
    using Callback = std::function<void()>;

    explicit SceneClock(QObject *parent = nullptr) : QObject(parent) {}
    ~SceneClock() override = default;

    // Milliseconds on a clock that only goes forward.
    virtual qint64 nowMs() const = 0;
    // Calls `fire` after `ms`, once, or every `ms` when `repeat`; answers an id for cancel().
    virtual int start(int ms, Callback fire, bool repeat = false) = 0;
    // Nothing happens for an id that already fired or was cancelled.
    virtual void cancel(int id) = 0;
    virtual bool isPending(int id) const = 0;
    // Timers armed and neither fired (one-shot) nor cancelled.
    virtual int pendingCount() const = 0;
};

// The clock of the running application: the monotonic clock and Qt's timers.
class QtSceneClock final : public SceneClock
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(QtSceneClock)

public:
    explicit QtSceneClock(QObject *parent = nullptr);

    qint64 nowMs() const override;
    int start(int ms, Callback fire, bool repeat = false) override;
    void cancel(int id) override;
    bool isPending(int id) const override;
    int pendingCount() const override;

private:
    QElapsedTimer m_elapsed;
    std::map<int, QPointer<QTimer>> m_timers;
    int m_nextId = 1;
};

// A clock moved by hand: time stands still until advance() moves it, firing every timer that
// falls due on the way, in order.
class ManualSceneClock final : public SceneClock
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ManualSceneClock)

public:
    explicit ManualSceneClock(QObject *parent = nullptr) : SceneClock(parent) {}

    qint64 nowMs() const override { return m_now; }
    int start(int ms, Callback fire, bool repeat = false) override;
    void cancel(int id) override;
    bool isPending(int id) const override;
    int pendingCount() const override { return static_cast<int>(m_timers.size()); }

    void advance(qint64 ms);
    // The time left to the earliest one-shot timer; -1 when none is armed.
    qint64 nextShotIn() const;

private:
    struct Shot
    {
        qint64 due = 0;
        int interval = 0;
        bool repeat = false;
        Callback fire;
    };
    qint64 m_now = 0;
    std::map<int, Shot> m_timers;
    int m_nextId = 1;
};

// One armed timer of a scene, cancelled when it is armed again or destroyed.
class SceneTimer final
{
public:
    SceneTimer() = default;
    ~SceneTimer() { cancel(); }
    SceneTimer(const SceneTimer &) = delete;
    SceneTimer &operator=(const SceneTimer &) = delete;

    void start(SceneClock &clock, int ms, SceneClock::Callback fire, bool repeat = false);
    void cancel();
    bool isActive() const;

private:
    QPointer<SceneClock> m_clock;
    int m_id = 0;
};
