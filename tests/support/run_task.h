#pragma once

#include <algorithm>
#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <type_traits>
#include <utility>

#include <QCoro/QCoroTask>
#include <QAbstractEventDispatcher>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>
#include <QThreadPool>
#include <QTimer>

#include "platform/core/background_threads.h"

// How long a test waits for something that must happen before it calls it a hang. A limit given
// by a caller is never shorter: a correct test must pass on a loaded two-core machine with the
// sanitizers, so no wait may depend on how fast the machine is.
inline constexpr std::chrono::milliseconds kTestPatience = std::chrono::minutes(2);

// Tests only: drives the event loop until `task` ends and answers its result, or rethrows its
// exception. Fails with std::runtime_error when it has not ended within `limit` (at least
// kTestPatience).
//
//   const Json answer = runTask(api.get("/api/ping/"));
//   EXPECT_THROW(runTask(api.del("/x/")), ApiException);
namespace test_support {

template <typename T> struct TaskOutcome
{
    std::conditional_t<std::is_void_v<T>, bool, std::optional<T>> value{};
    std::exception_ptr error;
    bool done = false;
    QEventLoop *loop = nullptr;
};

// Owns the outcome through a shared pointer, so a task that ends after a time-out writes into
// memory that still exists.
template <typename T>
QCoro::Task<void> driveTask(QCoro::Task<T> task, std::shared_ptr<TaskOutcome<T>> outcome)
{
    try {
        if constexpr (std::is_void_v<T>) {
            co_await task;
            outcome->value = true;
        } else {
            outcome->value = co_await task;
        }
    } catch (...) {
        outcome->error = std::current_exception();
    }
    outcome->done = true;
    if (outcome->loop)
        outcome->loop->quit();
}

} // namespace test_support

template <typename T>
T runTask(QCoro::Task<T> task, std::chrono::milliseconds limit = kTestPatience)
{
    auto outcome = std::make_shared<test_support::TaskOutcome<T>>();
    test_support::driveTask(std::move(task), outcome);
    if (!outcome->done) {
        QEventLoop loop;
        outcome->loop = &loop;
        QTimer::singleShot(std::max(limit, kTestPatience), &loop, &QEventLoop::quit);
        loop.exec();
        outcome->loop = nullptr;
    }
    if (!outcome->done)
        throw std::runtime_error("runTask: the task did not end in time");
    if (outcome->error)
        std::rethrow_exception(outcome->error);
    if constexpr (!std::is_void_v<T>)
        return std::move(*outcome->value);
}

// Tests only: runs the event loop for `duration` (lets timers and sockets work). Only for
// showing that something does not happen; what must happen is waited for with waitUntil.
inline void runEventLoopFor(std::chrono::milliseconds duration)
{
    QEventLoop loop;
    QTimer::singleShot(duration, &loop, &QEventLoop::quit);
    loop.exec();
}

// Tests only: runs the event loop until `condition` holds; false when `limit` (at least
// kTestPatience) passed first.
inline bool waitUntil(const std::function<bool()> &condition,
                      std::chrono::milliseconds limit = kTestPatience)
{
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > std::max(limit, kTestPatience).count())
            return false;
        runEventLoopFor(std::chrono::milliseconds(5));
    }
    return true;
}

// Tests only: runs the event loop until nothing is left to do at this moment: no posted event,
// no socket or timer due, no job on the worker pools, several passes in a row. What a test waits
// for after an action that only queues work, whatever the machine's speed.
inline void settleEvents()
{
    QElapsedTimer clock;
    clock.start();
    int quiet = 0;
    while (quiet < 3 && clock.elapsed() < kTestPatience.count()) {
        QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance();
        const bool worked = dispatcher && dispatcher->processEvents(QEventLoop::AllEvents);
        const bool workerBusy = QThreadPool::globalInstance()->activeThreadCount() > 0 ||
                                background_threads::pool()->activeThreadCount() > 0 ||
                                background_threads::waitedPool()->activeThreadCount() > 0;
        quiet = worked || workerBusy ? 0 : quiet + 1;
        if (workerBusy)
            QThread::yieldCurrentThread();
    }
}
