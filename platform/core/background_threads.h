#pragma once

#include <cstddef>
#include <functional>
#include <utility>

#include <QtConcurrent/QtConcurrentRun>

class QThreadPool;

// The threads that read and compute for the interface in the background. Qt's own painting
// splits large fills among the shared pool's threads (QThreadPool::globalInstance()) and waits
// for them: a long read on one of those threads keeps a paint waiting. So the program's
// background jobs run on a pool of their own, and on a busy machine (a backup, an antivirus
// scan, a build) no more of them run at once than leaves a core for the interface, at a lower
// priority than its thread.
namespace background_threads {

// How many threads a background job may run side by side: one core short of the machine's.
int spareCores();

// The pool of the program's background jobs (whole reads, folds, evaluations, orderings),
// apart from the shared pool. Its jobs call lowerPriority() first.
QThreadPool *pool();

// The pool of the few long jobs a user waits for (a first pull of the whole catalogue), apart
// from pool(): its threads keep the priority of the thread that starts them, the interface's,
// since a lowered thread gets a tenth of a core beside a busy machine's programs. Its jobs are
// one or two, so the interface keeps the other cores. Start them from the interface's thread.
QThreadPool *waitedPool();

// Lowers the calling thread's priority, for good (once per thread). For a thread made for a
// bulk read, or a thread of pool(): a lowered priority cannot be raised again.
void lowerPriority();

// Once, at the start of the program: the shared pool keeps a core free for the interface, and
// its threads are made then and kept.
void configureSharedPool();

// Makes room in the calling thread's memory arena for about `bytes` of allocations to come (a
// bulk read's rows), in a few changes of the process's memory map. glibc otherwise grows a
// thread's arena a page or so at a time, each change under the memory map's lock, which the
// interface's thread takes to grow its own heap: a lowered thread holding or queued for it keeps
// the interface waiting for as long as the machine leaves that thread without a core.
void reserveHeap(std::size_t bytes);

// Runs `job(args...)` on pool() at the lowered priority; the future answers what it answers.
template <class Job, class... Args> auto run(Job job, Args... args)
{
    return QtConcurrent::run(pool(), [job = std::move(job), ... args = std::move(args)]() mutable {
        lowerPriority();
        return std::invoke(job, std::move(args)...);
    });
}

// Destroys `value` on pool(). What a worker allocated, freed on the interface's thread, waits
// for the lock of that worker's malloc arena, which a thread allocating there may hold for
// frames on end.
template <class T> void release(T value)
{
    (void)run([](T dropped) { (void)dropped; }, std::move(value));
}

} // namespace background_threads
