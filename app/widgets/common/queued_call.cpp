/*
 * Defers the call with a zero timer; a flag read when it fires decides whether it still runs.
 */
#include "app/widgets/common/queued_call.h"

#include <QTimer>

#include <utility>

QueuedCall::QueuedCall(QObject *context, std::function<void()> call)
    : m_context(context), m_call(std::move(call))
{}

void QueuedCall::schedule()
{
    if (m_pending)
        return;
    m_pending = true;
    QTimer::singleShot(0, m_context, [this] { flush(); });
}

void QueuedCall::flush()
{
    if (!m_pending)
        return;
    // Cleared first, so the call may schedule again.
    m_pending = false;
    m_call();
}
