/*
 * Guards unsaved work by asking before an overlay or a page goes. FieldSnapshot records what a
 * form's fields show, keyed by widget, and later compares that with the present. The overlay guard
 * asks when the snapshot, or a caller's own test, reports a change, while leavePageAfterAsking
 * asks without testing.
 */
#include "app/widgets/common/unsaved_changes.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

#include "app/widgets/common/app_dialog.h"
#include "app/widgets/common/app_overlay.h"
#include "app/widgets/navigation/app_navigator.h"
#include "app/widgets/ui/app_switch_field.h"

QCoro::Task<bool> confirmDiscardChanges(QWidget *context)
{
    AppConfirmOptions options;
    options.cancelLabel = QStringLiteral("Seguir editando");
    options.style = AppConfirmStyle::danger;
    QCoro::Task<bool> asked = showAppConfirmDialog(
        context, QStringLiteral("Descartar cambios"),
        QStringLiteral("Tienes cambios sin guardar. Si sales ahora se pierden."),
        QStringLiteral("Descartar"), options);
    const bool discard = co_await std::move(asked);
    co_return discard;
}

void askBeforeDiscarding(AppOverlay &overlay, std::function<bool()> changed)
{
    QPointer<AppOverlay> host(&overlay);
    // A vanished overlay or an unchanged form leaves without a question. After the wait just the
    // coroutine's own locals are read, since the captures belong to the closure, which may be gone
    // by then.
    overlay.setDismissGuard([host, changed = std::move(changed)]() -> QCoro::Task<bool> {
        if (!host || !changed())
            co_return true;
        QCoro::Task<bool> asked = confirmDiscardChanges(host);
        const bool discard = co_await std::move(asked);
        co_return discard;
    });
}

void askBeforeDiscarding(AppOverlay &overlay, QWidget *form)
{
    auto *snapshot = new FieldSnapshot(form);
    // Owned by the overlay, whose guard holds it as a raw pointer.
    snapshot->setParent(&overlay);
    askBeforeDiscarding(overlay, [snapshot] { return snapshot->changed(); });
}

bool leavePageAfterAsking(QWidget *page)
{
    // The page comes in as a parameter, which the coroutine keeps in its frame; a capture would
    // die with this temporary lambda at the first wait. The caller gets true while the question is
    // still open.
    [](QPointer<QWidget> shown) -> QCoro::Task<void> {
        QCoro::Task<bool> asked = confirmDiscardChanges(shown);
        const bool discard = co_await std::move(asked);
        if (!shown || !discard)
            co_return;
        if (AppNavigator *navigator = AppNavigator::of(shown))
            navigator->pop(shown);
    }(page);
    return true;
}

FieldSnapshot::FieldSnapshot(QWidget *form) : m_form(form)
{
    retake();
}

void FieldSnapshot::retake()
{
    watchChoices();
    m_taken = values(false);
}

void FieldSnapshot::watchChoices()
{
    if (!m_form)
        return;
    for (QComboBox *combo : m_form->findChildren<QComboBox *>()) {
        // A retake() must neither connect twice nor forget that a person has chosen.
        if (m_chosen.contains(combo))
            continue;
        m_chosen.insert(combo, false);
        // `activated` comes from the user's choice, not from code that fills or sets the list.
        connect(combo, &QComboBox::activated, this, [this, combo] { m_chosen[combo] = true; });
    }
}

// The snapshot takes all drop-downs, the comparison just those chosen from, so a chosen one has an
// earlier value to be compared with.
QHash<const QWidget *, QString> FieldSnapshot::values(const bool chosenOnly) const
{
    QHash<const QWidget *, QString> found;
    if (!m_form)
        return found;
    for (const QWidget *w : m_form->findChildren<QWidget *>()) {
        if (const auto *combo = qobject_cast<const QComboBox *>(w)) {
            if (!chosenOnly || m_chosen.value(combo))
                found.insert(w, combo->currentText());
        } else if (const auto *line = qobject_cast<const QLineEdit *>(w)) {
            // An editable drop-down's own line goes with the drop-down.
            if (!qobject_cast<const QComboBox *>(line->parentWidget()))
                found.insert(w, line->text());
        } else if (const auto *plain = qobject_cast<const QPlainTextEdit *>(w)) {
            found.insert(w, plain->toPlainText());
        } else if (const auto *rich = qobject_cast<const QTextEdit *>(w)) {
            if (!rich->isReadOnly())
                found.insert(w, rich->toPlainText());
        } else if (const auto *spin = qobject_cast<const QAbstractSpinBox *>(w)) {
            found.insert(w, spin->text());
        } else if (const auto *button = qobject_cast<const QAbstractButton *>(w)) {
            // Off is stored as empty text, so a check box that appears later and is off does not
            // count as a change.
            if (button->isCheckable())
                found.insert(w, button->isChecked() ? QStringLiteral("on") : QString());
        } else if (const auto *toggle = qobject_cast<const AppSwitchField *>(w)) {
            found.insert(w, toggle->value() ? QStringLiteral("on") : QString());
        }
    }
    return found;
}

// Typing "7" over a taken "5" is a change, and typing "5" again undoes it. Fields that have since
// disappeared are not looked at.
bool FieldSnapshot::changed() const
{
    const QHash<const QWidget *, QString> now = values(true);
    for (auto it = now.cbegin(); it != now.cend(); ++it) {
        const auto taken = m_taken.constFind(it.key());
        if (taken != m_taken.cend()) {
            if (*taken != it.value())
                return true;
        } else if (!it.value().isEmpty()) {
            // A field that came in later (a section opened by a switch) counts once it holds
            // something.
            return true;
        }
    }
    return false;
}
