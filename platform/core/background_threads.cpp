#include "platform/core/background_threads.h"

#include <algorithm>
#include <cstdlib>
#include <latch>
#include <memory>
#include <utility>

#include <QCoreApplication>
#include <QPointer>
#include <QThread>
#include <QThreadPool>

#if defined(Q_OS_LINUX)
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#elif defined(Q_OS_WIN)
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#endif

namespace background_threads {

namespace {

// A nice value of 10 weighs a tenth of the interface's thread when both want a core.
constexpr int kNice = 10;

// The most a thread reserves: glibc maps a block of its own from at most 32 MB on, and a thread's
// arena grows in heaps of 64 MB.
constexpr std::size_t kMostReserved = std::size_t(24) << 20;

} // namespace

int spareCores()
{
    return std::max(1, QThread::idealThreadCount() - 1);
}

QThreadPool *pool()
{
    // Owned by the application, whose end waits for the jobs still running.
    static QPointer<QThreadPool> jobs;
    if (!jobs) {
        jobs = new QThreadPool(QCoreApplication::instance());
        jobs->setMaxThreadCount(spareCores());
    }
    return jobs;
}

QThreadPool *waitedPool()
{
    static QPointer<QThreadPool> jobs;
    if (!jobs) {
        // Its jobs start background ones (a write's checkpoint) from their threads: that pool is
        // made here, on the interface's thread, as an object owned by the application must be.
        (void)pool();
        jobs = new QThreadPool(QCoreApplication::instance());
        // A new job need not wait for one dropped meanwhile (a company switch) to end.
        jobs->setMaxThreadCount(2);
    }
    return jobs;
}

void lowerPriority()
{
    thread_local bool lowered = false;
    if (std::exchange(lowered, true))
        return;
#if defined(Q_OS_LINUX)
    // Linux keeps a nice value per thread: this one alone is lowered.
    const auto thread = id_t(::syscall(SYS_gettid));
    const int now = ::getpriority(PRIO_PROCESS, thread);
    if (now < kNice)
        (void)::setpriority(PRIO_PROCESS, thread, kNice);
#elif defined(Q_OS_WIN)
    ::SetThreadPriority(::GetCurrentThread(), THREAD_PRIORITY_BELOW_NORMAL);
#endif
}

void configureSharedPool()
{
    QThreadPool *pool = QThreadPool::globalInstance();
    const int threads = std::min(pool->maxThreadCount(), spareCores());
    pool->setMaxThreadCount(threads);
    // A large fill of a paint waits for its pieces on these threads. A thread made for it then
    // (the first such paint, or any after the threads expired) waits for the scheduler's turn a
    // busy machine gives a new thread, and the paint with it: they are made now and kept.
    pool->setExpiryTimeout(-1);
    auto started = std::make_shared<std::latch>(threads);
    for (int i = 0; i < threads; ++i)
        pool->start([started] { started->arrive_and_wait(); });
}

void reserveHeap(std::size_t bytes)
{
#if defined(__GLIBC__)
    bytes = std::min(bytes, kMostReserved);
    // A page less than a block glibc maps on its own: 128 KB at first.
    constexpr std::size_t kSmall = 124 << 10;
    if (bytes <= kSmall)
        return;
    // A block this large is mapped on its own until one as large has been freed; freeing it
    // raises glibc's threshold to its size, so the next one, a little smaller, comes from the
    // thread's arena and grows it at once. Freed, it stays there for the allocations to come.
    // Kept in a volatile so that no compiler drops an allocation nothing reads.
    void *volatile block = std::malloc(bytes);
    std::free(block);
    block = std::malloc(bytes - kSmall);
    std::free(block);
#else
    (void)bytes;
#endif
}

} // namespace background_threads
