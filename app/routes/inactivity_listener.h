#pragma once

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

class AuthProvider;
class Preferences;
class QTimer;

// Logs the user out after 4 hours without a pointer press (or a move with a button held) over
// the page stack. The time of the last activity is a device-wide preference, so a device that
// slept longer logs out as soon as it is used again. Keys do not count.
class InactivityListener final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(InactivityListener)

public:
    static inline const QString kPrefKey = QStringLiteral("velmora_last_activity");
    static constexpr qint64 kThrottleMs = 5'000;
    static constexpr qint64 kLimitMs = 14'400'000;

    InactivityListener(AuthProvider &auth, Preferences &preferences, QWidget *parent = nullptr);
    ~InactivityListener() override;

    void setChild(QWidget *child);
    QWidget *child() const { return m_child; }

    QCoro::Task<void> _onActivity(bool force = false);
    void _touch(qint64 nowMs);

    const QTimer *timer() const { return m_timer; }
    qint64 lastHandledMs() const { return m_lastHandled; }
    // What the expiry of the timer does.
    void timerExpired();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void onAuthChanged();
    bool isOver(QObject *watched) const;

    AuthProvider &m_auth;
    Preferences &m_preferences;
    QPointer<QWidget> m_child;
    QTimer *m_timer = nullptr;
    qint64 m_lastHandled = 0;
    bool m_wasAuthenticated = false;
};
