/*
 * Turns an Enter that the fields of an area leave unhandled into a click on the button the
 * caller's function returns, after asking KeyBurst whether the key ended a scanner's burst.
 */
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
    m_keys->watchFocusWithin(area);
}

bool EnterAction::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_area || event->type() != QEvent::KeyPress)
        return QObject::eventFilter(watched, event);
    const auto *key = static_cast<const QKeyEvent *>(event);
    // The keypad's Enter carries KeypadModifier, so that bit is masked out; Ctrl+Enter or
    // Shift+Enter passes on untouched.
    if ((key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) ||
        (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
        return false;
    QAbstractButton *button = m_target ? m_target() : nullptr;
    if (!button)
        return false;
    auto *focusedButton = qobject_cast<QAbstractButton *>(QApplication::focusWidget());
    if (focusedButton && focusedButton != button)
        return false;
    // An Enter held down repeats: it pressed the button once.
    if (!key->isAutoRepeat() && !m_keys->endsBurst(*key) && button->isEnabled() &&
        button->isVisible())
        button->click();
    // Swallowed even when nothing was clicked, so a repeat, a scan or a disabled button's Enter
    // goes no further up.
    return true;
}
