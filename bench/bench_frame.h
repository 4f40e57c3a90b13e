#pragma once

// What the screen benchmarks share: a window truly on screen (exposed, so that a repaint paints),
// the wait for the next painted frame of a widget, the event loop's longest stall and the memory
// the process holds. Header only: each benchmark is one file.

#include <algorithm>
#include <chrono>
#include <functional>
#include <vector>

#include <QByteArray>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <QWindow>

namespace benchframe {

inline double millisSince(const std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

inline double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const std::size_t mid = values.size() / 2;
    return values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

// Runs the event loop until `done`, without sleeping longer than a millisecond at a time.
inline void spinUntil(const std::function<bool()> &done)
{
    QTimer tick;
    tick.start(1);
    while (!done())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

// Counts the paints of `root` and every widget under it.
class PaintCounter final : public QObject
{
public:
    explicit PaintCounter(QWidget *root) : m_root(root) { qApp->installEventFilter(this); }
    ~PaintCounter() override { qApp->removeEventFilter(this); }
    PaintCounter(const PaintCounter &) = delete;
    PaintCounter &operator=(const PaintCounter &) = delete;

    int count() const { return m_count; }
    // Runs the loop until a paint under the root after the call, then lets the frame finish.
    void waitForFrame()
    {
        const int before = m_count;
        spinUntil([&] { return m_count > before; });
        QCoreApplication::processEvents();
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && watched->isWidgetType() && m_root) {
            auto *widget = static_cast<QWidget *>(watched);
            if (widget == m_root || m_root->isAncestorOf(widget))
                ++m_count;
        }
        return false;
    }

private:
    QPointer<QWidget> m_root;
    int m_count = 0;
};

// Shows the window and waits until the platform exposed it and it painted once: only then does
// a repaint reach the screen.
inline void showExposed(QWidget &window)
{
    PaintCounter painted(&window);
    window.show();
    spinUntil([&] { return window.windowHandle() && window.windowHandle()->isExposed(); });
    if (painted.count() == 0)
        painted.waitForFrame();
}

// The longest time between two turns of the event loop while it runs (a zero timer notes each
// turn). What a user feels as a frozen window.
class StallProbe final
{
public:
    StallProbe()
    {
        m_timer.setInterval(0);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { note(); });
    }
    void start()
    {
        m_clock.start();
        m_last = 0;
        m_longest = 0;
        m_timer.start();
    }
    // The longest stall so far, the time since the last turn included.
    double longestMs()
    {
        note();
        return double(m_longest) / 1e6;
    }
    // Stops the probe; answers the longest stall, the time since the last turn included.
    double stop()
    {
        const double longest = longestMs();
        m_timer.stop();
        return longest;
    }

private:
    void note()
    {
        const qint64 now = m_clock.nsecsElapsed();
        m_longest = std::max(m_longest, now - m_last);
        m_last = now;
    }

    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_longest = 0;
};

// The process's resident memory (VmRSS), in MB; 0 where it cannot be read.
inline double residentMb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').front().toDouble() / 1024.0;
    }
    return 0;
}

} // namespace benchframe
