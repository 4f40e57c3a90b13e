#pragma once

#include <functional>

#include <QObject>

class KeyBurst;
class QAbstractButton;
class QWidget;

// Enter in a form runs its main action: an Enter that reaches `area` (its fields let it through)
// presses the button `target` names at that moment, when a person pressed it. A USB scanner's
// burst (digits and Enter a few milliseconds apart) presses nothing, so a scan typed into a
// field never completes the form by itself. A focused button other than the target keeps its
// own Enter.
class EnterAction final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(EnterAction)

public:
    // `target` answers the button Enter presses now, or null where Enter does nothing.
    EnterAction(QWidget *area, std::function<QAbstractButton *()> target);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *m_area;
    std::function<QAbstractButton *()> m_target;
    KeyBurst *m_keys;
};
