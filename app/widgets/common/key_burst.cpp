#include "app/widgets/common/key_burst.h"

#include <QKeyEvent>
#include <QWidget>

void KeyBurst::watch(QWidget *widget)
{
    widget->installEventFilter(this);
}

bool KeyBurst::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<const QKeyEvent *>(event);
        if (!key->isAutoRepeat()) {
            const quint64 at = key->timestamp();
            m_lastPaused = !m_seen || at < m_last || at - m_last >= kPersonPauseMs;
            m_seen = true;
            m_last = at;
        }
    }
    return QObject::eventFilter(watched, event);
}

bool KeyBurst::afterPause(const QKeyEvent &key) const
{
    // The filter saw this key already when it was pressed in a watched widget.
    if (m_seen && key.timestamp() == m_last)
        return m_lastPaused;
    return !m_seen || key.timestamp() < m_last || key.timestamp() - m_last >= kPersonPauseMs;
}
