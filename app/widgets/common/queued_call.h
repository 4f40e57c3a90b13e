#pragma once

#include <functional>

class QObject;

// Runs a call once on the next turn of the event loop, however often it is asked for before
// then: a burst of change signals costs one rebuild. Bound to a context object: nothing runs
// once that is gone. Keep it as a member of the context.
class QueuedCall final
{
public:
    QueuedCall(QObject *context, std::function<void()> call);
    QueuedCall(const QueuedCall &) = delete;
    QueuedCall &operator=(const QueuedCall &) = delete;

    // Queues the call unless it is already queued.
    void schedule();
    bool pending() const { return m_pending; }
    // The queued call is dropped (the owner has just done the work itself).
    void cancel() { m_pending = false; }
    // Runs the queued call now, if there is one, instead of on the next turn.
    void flush();

private:
    QObject *m_context;
    std::function<void()> m_call;
    bool m_pending = false;
};
