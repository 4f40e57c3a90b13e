#include <gtest/gtest.h>

#include <future>
#include <latch>
#include <memory>

#include <QDir>
#include <QThread>
#include <QThreadPool>

#include "platform/core/background_threads.h"

namespace {

// The threads the process has now.
qsizetype threadsOfProcess()
{
    return QDir(QStringLiteral("/proc/self/task"))
        .entryList(QDir::Dirs | QDir::NoDotAndDotDot)
        .size();
}

// A large fill of a paint splits into pieces on every thread of the shared pool and waits for
// them all: those threads exist before it, so that no piece waits for a thread to be made.
TEST(BackgroundThreads, SharedPoolMakesItsThreadsAtTheStart)
{
    if (!QDir(QStringLiteral("/proc/self/task")).exists())
        GTEST_SKIP() << "no per-thread list on this system";
    background_threads::configureSharedPool();
    QThreadPool *pool = QThreadPool::globalInstance();
    // (waitForDone() would end the pool's threads.)
    while (pool->activeThreadCount() > 0)
        QThread::yieldCurrentThread();
    const qsizetype before = threadsOfProcess();
    const int pieces = pool->maxThreadCount();
    std::latch together(pieces);
    for (int i = 0; i < pieces; ++i)
        pool->start([&together] { together.arrive_and_wait(); });
    while (pool->activeThreadCount() > 0)
        QThread::yieldCurrentThread();
    EXPECT_EQ(threadsOfProcess(), before);
    // Idle, they are kept for the next paint.
    EXPECT_LT(pool->expiryTimeout(), 0);
}

// What a worker allocated and the interface's thread lets go of is freed on the pool, never by
// the thread that hands it over.
TEST(BackgroundThreads, AReleasedValueIsFreedOnThePool)
{
    auto freedOn = std::make_shared<std::promise<QThread *>>();
    std::future<QThread *> freed = freedOn->get_future();
    std::shared_ptr<int> value(new int(7), [freedOn](const int *held) {
        freedOn->set_value(QThread::currentThread());
        delete held;
    });
    background_threads::release(std::move(value));
    const QThread *thread = freed.get();
    EXPECT_NE(thread, QThread::currentThread());
    EXPECT_NE(thread, nullptr);
}

} // namespace
