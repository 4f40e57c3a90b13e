/*
 * Measures idle time over the widget it wraps and ends the session when the limit has passed. An
 * application-wide event filter, the return to the foreground and a single-shot timer all lead to
 * `_onActivity`, which either renews the stored time or logs out. The time sits in the
 * preferences, so it also covers periods when the timer could not run.
 */
#include "app/routes/inactivity_listener.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPointer>
#include <QTimer>

#include "app/providers/auth_provider.h"
#include "platform/core/clock.h"
#include "platform/preferences/preferences.h"

namespace {

qint64 nowMs()
{
    // Microseconds to whole milliseconds, the unit of the limits: 1,999 becomes 1.
    return Clock::nowMicros() / 1000;
}

} // namespace

InactivityListener::InactivityListener(AuthProvider &auth, Preferences &preferences,
                                       QWidget *parent)
    : QWidget(parent), m_auth(auth), m_preferences(preferences), m_timer(new QTimer(this))
{
    m_timer->setSingleShot(true);
    // Four hours must not end early.
    m_timer->setTimerType(Qt::PreciseTimer);
    m_timer->setInterval(std::chrono::milliseconds(kLimitMs));
    connect(m_timer, &QTimer::timeout, this, &InactivityListener::timerExpired);
    connect(&m_auth, &AuthProvider::changed, this, &InactivityListener::onAuthChanged);
    if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        connect(app, &QGuiApplication::applicationStateChanged, this,
                [this](const Qt::ApplicationState state) {
                    if (state == Qt::ApplicationActive)
                        _onActivity(true);
                });
        app->installEventFilter(this);
    }
    m_wasAuthenticated = m_auth.isLoggedIn();
    // A session already open at construction is judged by the stored time, not given a new period.
    _onActivity(true);
}

InactivityListener::~InactivityListener()
{
    if (QCoreApplication *app = QCoreApplication::instance())
        app->removeEventFilter(this);
}

void InactivityListener::setChild(QWidget *child)
{
    m_child = child;
    if (child) {
        // setParent() hides a widget, so show() is needed even for a child that was visible
        // before.
        child->setParent(this);
        child->setGeometry(rect());
        child->show();
    }
}

void InactivityListener::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (m_child)
        m_child->setGeometry(rect());
}

void InactivityListener::onAuthChanged()
{
    const bool now = m_auth.isLoggedIn();
    // A login, or the session restored at start, always starts a full four hours.
    if (now && !m_wasAuthenticated)
        _touch(nowMs());
    m_wasAuthenticated = now;
}

bool InactivityListener::isOver(QObject *watched) const
{
    const auto *widget = qobject_cast<const QWidget *>(watched);
    // isAncestorOf() stays within one window, so presses in a separate top-level window do not
    // count.
    return widget && (widget == this || isAncestorOf(widget));
}

bool InactivityListener::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::TouchBegin:
    case QEvent::TabletPress:
        if (isOver(watched))
            _onActivity(false);
        break;
    case QEvent::MouseMove:
        // Moves without a button held are hovering and do not renew the time.
        if (static_cast<QMouseEvent *>(event)->buttons() != Qt::NoButton && isOver(watched))
            _onActivity(false);
        break;
    case QEvent::TouchUpdate:
    case QEvent::TabletMove:
        if (isOver(watched))
            _onActivity(false);
        break;
    default:
        break;
    }
    // The event is only observed; returning true would swallow input for the whole application.
    return false;
}

void InactivityListener::timerExpired()
{
    // Forced, since a press handled just before must not let the throttle drop the expiry check.
    _onActivity(true);
}

QCoro::Task<void> InactivityListener::_onActivity(const bool force)
{
    if (!m_auth.isLoggedIn())
        co_return;
    const qint64 now = nowMs();
    // Input within five seconds of the last handled event is skipped, which spares a preference
    // write for each move.
    if (!force && now - m_lastHandled < kThrottleMs)
        co_return;
    m_lastHandled = now;
    const qint64 stored = m_preferences.getInt(kPrefKey).value_or(0);
    // No stored time starts a new period. An age of 14,399,999 ms still renews it; 14,400,000 logs
    // out.
    if (stored < 1 || now - stored < kLimitMs) {
        _touch(now);
        co_return;
    }
    // Removed before the logout can suspend, so a call arriving meanwhile does not find the
    // expired time and start a second logout.
    m_preferences.remove(kPrefKey);
    if (m_auth.isLoggedIn()) {
        QCoro::Task<void> out = m_auth.logout();
        co_await out;
    }
}

void InactivityListener::_touch(const qint64 nowMs)
{
    // The timer restarts only when the time was stored, which keeps the two in step.
    if (!m_preferences.setInt(kPrefKey, nowMs))
        return;
    m_timer->start();
}
