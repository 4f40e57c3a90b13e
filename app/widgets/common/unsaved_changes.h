#pragma once

#include <functional>

#include <QCoro/QCoroTask>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>

class AppOverlay;
class QWidget;

// "Descartar cambios": answers true only when the user chose to throw away what they changed.
QCoro::Task<bool> confirmDiscardChanges(QWidget *context);

// Escape, the barrier, a drag and the sheet's own close ask "Descartar cambios" before the
// overlay goes while `changed` answers true; an untouched form closes at once.
void askBeforeDiscarding(AppOverlay &overlay, std::function<bool()> changed);
// The same, with what the fields inside `form` hold now as the untouched state (call it once the
// form is filled).
void askBeforeDiscarding(AppOverlay &overlay, QWidget *form);

// The back of a page holding unsaved work: asks "Descartar cambios" and closes the page only on
// "Descartar". Answers true, as a page's own back does when it took the back over.
bool leavePageAfterAsking(QWidget *page);

// What the fields inside a form hold, compared with what they held when it was taken: text
// inputs, number boxes, check boxes, switches, and the drop-downs a person chose from (lists
// that fill in later do not count as changes).
class FieldSnapshot final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FieldSnapshot)

public:
    explicit FieldSnapshot(QWidget *form);

    // Takes what the fields hold now as the untouched state.
    void retake();
    bool changed() const;

private:
    void watchChoices();
    QHash<const QWidget *, QString> values(bool chosenOnly) const;

    QPointer<QWidget> m_form;
    QHash<const QWidget *, QString> m_taken;
    QHash<const QWidget *, bool> m_chosen;
};
