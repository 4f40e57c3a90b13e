/*
 * Takes one bar at a time through shown, leaving and gone, with a signal at each step for whoever
 * draws it. show() appends to the pending list, the display timer starts the exit, and the exit
 * timer clears the bar and brings up the next.
 */
#include "app/widgets/common/snack_queue.h"

QString appSnackKindText(const AppSnackKind kind)
{
    switch (kind) {
    case AppSnackKind::info:
        return QStringLiteral("AppSnackKind.info");
    case AppSnackKind::success:
        return QStringLiteral("AppSnackKind.success");
    case AppSnackKind::warning:
        return QStringLiteral("AppSnackKind.warning");
    case AppSnackKind::error:
        return QStringLiteral("AppSnackKind.error");
    }
    return {};
}

SnackQueue::SnackQueue(QObject *parent, const int displayMs, const int exitMs)
    : QObject(parent), m_displayMs(displayMs), m_exitMs(exitMs)
{
    // Coarse timers may fire 5 % early; a bar stays its full time.
    m_displayTimer.setTimerType(Qt::PreciseTimer);
    m_exitTimer.setTimerType(Qt::PreciseTimer);
    m_displayTimer.setSingleShot(true);
    m_displayTimer.setInterval(displayMs);
    m_exitTimer.setSingleShot(true);
    connect(&m_displayTimer, &QTimer::timeout, this, &SnackQueue::hideCurrent);
    connect(&m_exitTimer, &QTimer::timeout, this, &SnackQueue::exitFinished);
}

void SnackQueue::show(const QString &message, const AppSnackKind kind)
{
    show(message, kind, 0);
}

// With A on screen, asking for B starts A's exit; asking for C meanwhile finds A already leaving
// and just queues, so B still gets its own turn before C.
void SnackQueue::show(const QString &message, const AppSnackKind kind, const int displayMs)
{
    hideCurrent();
    m_pending.append(SnackEntry{m_nextId++, message, kind, displayMs});
    if (!m_current)
        showNext();
}

void SnackQueue::hideCurrent()
{
    if (!m_current || m_leaving)
        return;
    m_leaving = true;
    m_displayTimer.stop();
    emit entryLeaving(*m_current);
    m_exitTimer.start(m_exitMs);
}

void SnackQueue::showNext()
{
    if (m_pending.isEmpty())
        return;
    m_current = m_pending.takeFirst();
    m_leaving = false;
    // A time of 0 or less in the entry means the queue's default.
    m_displayTimer.start(m_current->displayMs > 0 ? m_current->displayMs : m_displayMs);
    emit entryShown(*m_current);
}

void SnackQueue::exitFinished()
{
    // Copied because the reset destroys the entry that the signal carries.
    const SnackEntry gone = *m_current;
    m_current.reset();
    m_leaving = false;
    emit entryGone(gone);
    showNext();
}
