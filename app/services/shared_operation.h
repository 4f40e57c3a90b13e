#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTask>
#include <QFuture>
#include <QPromise>

// An operation that several callers share while it runs (a token renewal, a synchronisation):
// a QCoro task is awaited only once, so its outcome goes into a promise whose future every
// caller awaits. `finished(ok)` runs once the task has ended, before the waiting callers
// resume; the owner drops its stored future there.
namespace shared_operation {

namespace detail {

template <typename T>
QCoro::Task<void> fulfil(QCoro::Task<T> work, std::shared_ptr<QPromise<T>> promise,
                         std::function<void(bool)> finished)
{
    bool ok = true;
    try {
        if constexpr (std::is_void_v<T>)
            co_await work;
        else
            promise->addResult(co_await work);
    } catch (...) {
        ok = false;
        promise->setException(std::current_exception());
    }
    if (finished)
        finished(ok);
    promise->finish();
}

} // namespace detail

// Hands the outcome of `work` (already running: QCoro tasks start eagerly) to the answered
// future. When `work` had already ended, `finished` has run before this returns and the future
// is finished: the owner then must not store it as "in flight".
template <typename T> QFuture<T> share(QCoro::Task<T> work, std::function<void(bool)> finished)
{
    auto promise = std::make_shared<QPromise<T>>();
    promise->start();
    QFuture<T> future = promise->future();
    detail::fulfil(std::move(work), std::move(promise), std::move(finished));
    return future;
}

} // namespace shared_operation
