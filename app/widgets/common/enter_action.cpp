#include "app/widgets/common/enter_action.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

#include "app/widgets/common/key_burst.h"

EnterAction::EnterAction(QWidget *area, std::function<QAbstractButton *()> target)
    : QObject(area), m_area(area), m_target(std::move(target)), m_keys(new KeyBurst(this))
{
    area->installEventFilter(this);
    connect(qApp, &QApplication::focusChanged, this,
            [this](QWidget *, QWidget *now) { follow(now); });
    follow(QApplication::focusWidget());
}

void EnterAction::follow(QWidget *focused)
{
    // Only the focused widget is watched, so each key is counted once however far it goes up.
    if (m_watched)
        m_watched->removeEventFilter(m_keys);
    m_watched = nullptr;
    if (focused && (focused == m_area || m_area->isAncestorOf(focused))) {
        m_keys->watch(focused);
        m_watched = focused;
    }
}

bool EnterAction::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_area || event->type() != QEvent::KeyPress)
        return QObject::eventFilter(watched, event);
    const auto *key = static_cast<const QKeyEvent *>(event);
    if ((key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) ||
        (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
        return false;
    QAbstractButton *button = m_target ? m_target() : nullptr;
    if (!button)
        return false;
    auto *focusedButton = qobject_cast<QAbstractButton *>(QApplication::focusWidget());
    if (focusedButton && focusedButton != button)
        return false;
    if (m_keys->afterPause(*key) && button->isEnabled() && button->isVisible())
        button->click();
    return true;
}
