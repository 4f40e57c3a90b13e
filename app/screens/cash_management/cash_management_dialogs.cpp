/*
 * Builds the sheets in which a user creates, edits, switches on or off and inspects a cash
 * register, opens its turn and records cash going in or out. The coroutines take AppState from the
 * calling widget and return quietly when it has none. In the forms, a builder lambda creates the
 * inputs and leaves weak pointers to them in shared holders; the primary action reads those,
 * validates, writes through the cash provider and answers true once the write is accepted. The
 * details sheet leads to the other sheets through buttons that finish it first. Exceptions are
 * caught and logged here, and a failed write also shows a snack.
 */
#include "app/screens/cash_management/cash_management_dialogs.h"

#include <cmath>
#include <memory>

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "app/providers/app_state.h"
#include "app/providers/auth_provider.h"
#include "app/providers/branch_provider.h"
#include "app/providers/cash_provider.h"
#include "app/services/app_log.h"
#include "app/utils/app_format.h"
#include "app/widgets/common/app_confirm_dialog.h"
#include "app/widgets/common/app_dialog.h"
#include "app/widgets/common/app_icons.h"
#include "app/widgets/common/app_overlay.h"
#include "app/widgets/common/app_scope.h"
#include "app/widgets/common/app_snack.h"
#include "app/widgets/common/entity_sheet.h"
#include "app/widgets/common/kit_buttons.h"
#include "app/widgets/ui/app_field.h"
#include "app/widgets/ui/app_switch_field.h"
#include "app/widgets/ui/detail_row.h"
#include "app/widgets/ui/money_input.h"
#include "app/widgets/ui/row_group.h"
#include "app/widgets/common/key_burst.h"
#include "platform/core/clock.h"

using namespace Qt::StringLiterals;

namespace CashSheets {

namespace {

// Shown by the two paths that write a register, saving the form and switching it on or off.
const QString kNoPermission = u"Tu usuario no tiene permiso para administrar cajas."_s;
// For a register save that threw. Opening a turn and recording a movement have their own texts.
const QString kFailed = u"No se pudo guardar. Intenta de nuevo."_s;

// Answers an empty string when nobody is logged in. The callers pass it on as it is, so the
// provider gets an empty uid and not a missing one.
QString userUidOf(const AuthProvider &auth)
{
    return auth.currentUser() ? auth.currentUser()->uid : QString();
}

// Starts at zero, which typedAmount reads as a valid number: left untouched, it is accepted as an
// opening amount but refused as a movement, which must be above zero.
QLineEdit *amountEdit(const QString &name)
{
    auto *edit = new QLineEdit(u"0"_s);
    edit->setObjectName(name);
    edit->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    moneyInputFormatters(edit);
    moneyInputDecoration(edit);
    return edit;
}

// The children are created without a parent; adding them to the layout gives them to the box,
// which deletes them with itself.
QWidget *formColumn(const QList<QWidget *> &children)
{
    auto *box = new QWidget;
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);
    for (QWidget *child : children)
        column->addWidget(child);
    // The stretch takes the spare height, so the fields stay together at the top when the sheet is
    // taller than they are.
    column->addStretch(1);
    return box;
}

} // namespace

// Keeps the last six characters: "1712345678" gives "345678", and a uid of six or fewer comes back
// whole. It is for display, as two uids can share an ending and so it can't serve as a key.
QString shortId(const QString &uid)
{
    return uid.size() > 6 ? uid.right(6) : uid;
}

// Answers nothing for text that is not a number, empty text included. The sign is not judged here:
// "-5" gives -5, and each form sets its own lower limit.
std::optional<double> typedAmount(const QString &text)
{
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    return ok && std::isfinite(value) ? std::optional<double>(value) : std::nullopt;
}

// A button that closes its sheet and then acts. The order matters because the actions open another
// sheet or dialog, which should not be stacked on one still in use.
QPushButton *sheetButton(AppOverlay &overlay, const QString &label, KitButtonVariant variant,
                         std::optional<AppIconName> icon, std::function<void()> action)
{
    auto *button = kitButton(label, variant);
    // The icon takes the colour that goes with the button's background: the primary foreground on
    // a filled button, the plain foreground on the others.
    if (icon)
        button->setIcon(AppIcons::icon(*icon, variant == KitButtonVariant::filled
                                                  ? &AppColors::primaryForeground
                                                  : &AppColors::foreground));
    // Held weakly, since the overlay's lifetime is not tied to this lambda. The action runs even
    // if the overlay is gone, so actions must check their own widget.
    QPointer<AppOverlay> sheet(&overlay);
    QObject::connect(button, &QPushButton::clicked, button, [sheet, action] {
        if (sheet)
            sheet->finish();
        action();
    });
    return button;
}

// Sets up the keyboard for a form: `first` gets the focus, or nothing does when it is null, and
// Enter in one of the submitters presses the primary button.
void sheetKeys(AppOverlay &overlay, QLineEdit *first, const QList<QLineEdit *> &submitters)
{
    QPointer<AppOverlay> sheet(&overlay);
    // Callers run this while still building the form, before the field sits in the sheet. The zero
    // timer puts the focus off until the event loop runs again, and with the field as its context
    // it never fires on a deleted one.
    if (first)
        QTimer::singleShot(0, first, [first] { first->setFocus(Qt::OtherFocusReason); });
    for (QLineEdit *edit : submitters) {
        ignoresScannerEnter(edit);
        QObject::connect(edit, &QLineEdit::returnPressed, edit, [sheet] {
            if (!sheet)
                return;
            // Enter goes through the button and not straight to the action, so a disabled button
            // stops it just as it stops a click. If the panel is not an EntitySheetBody, Enter
            // does nothing.
            if (auto *body = qobject_cast<EntitySheetBody *>(sheet->panel());
                body && body->primaryButton() && body->primaryButton()->isEnabled())
                body->primaryButton()->click();
        });
    }
}

// Creates a register when given none and edits the one given otherwise. Both parameters that
// decide this are kept by the lambdas as copies, as the sheet goes on after the caller has
// returned.
QCoro::Task<void> showRegisterForm(QWidget *context, std::optional<CashRegister> cashRegister)
{
    QPointer<QWidget> self(context);
    AppState *state = AppScope::of(context);
    if (!state)
        co_return;
    QPointer<AppState> alive(state);
    try {
        // The action is set up before the inputs exist, so both lambdas share these holders: the
        // builder fills them and the action reads them later. The QPointer inside turns null when
        // the sheet destroys its widgets, which the action checks first.
        auto name = std::make_shared<QPointer<QLineEdit>>();
        auto nameField = std::make_shared<QPointer<AppField>>();
        // The switch writes its state here on each change, so the action needs no pointer to it. A
        // new register starts active.
        auto active = std::make_shared<bool>(cashRegister ? cashRegister->isActive : true);
        EntitySheetOptions options;
        options.description = u"Define el nombre y si la caja puede usarse para ventas."_s;
        options.primaryLabel = cashRegister ? u"Guardar cambios"_s : u"Crear caja"_s;
        options.onPrimary = [self, alive, cashRegister, name, nameField,
                             active]() -> QCoro::Task<bool> {
            if (!self || !alive || !*name || !*nameField)
                co_return false;
            // The check uses the trimmed name, so spaces alone are refused, and the same trimmed
            // text is saved. Setting an empty error clears the one left by an earlier try.
            const QString typed = (*name)->text().trimmed();
            (*nameField)->setError(typed.isEmpty() ? u"Escribe el nombre de la caja"_s : QString());
            if (typed.isEmpty())
                co_return false;
            // Read on saving, so the register is filed under the branch current at that moment.
            // This is a reference into the provider: its uid is taken before the co_await below,
            // after which the branch may have changed.
            const std::optional<Branch> &branch = alive->branches().currentBranch();
            if (!branch) {
                showAppSnack(self, u"Selecciona una sucursal para crear la caja."_s,
                             AppSnackKind::error);
                co_return false;
            }
            // The form opens without looking at permissions, so this check is the one that decides
            // whether the save goes on.
            if (!alive->auth().can(PermissionAction::manageCashRegisters)) {
                showAppSnack(self, kNoPermission, AppSnackKind::error);
                co_return false;
            }
            // An edit starts from a blank register and carries over just its ids and its present
            // turn; the rest comes from the form or from defaults. Without currentCutId, renaming
            // a register would detach its open turn. A new field of CashRegister that must survive
            // an edit has to be copied here too.
            CashRegister saved;
            if (cashRegister) {
                saved.id = cashRegister->id;
                saved.uid = cashRegister->uid;
                saved.currentCutId = cashRegister->currentCutId;
            } else {
                // A new register gets its uid from the clock in microseconds, here on the device,
                // and its id stays at the default.
                saved.uid = QString::number(UniqueClockIds::nextMicros());
            }
            saved.name = typed;
            saved.branchId = branch->uid;
            saved.isActive = *active;
            // Both writes of a register, this one and the on/off switch, mark it as pending to
            // sync.
            saved.syncStatus = u"pendiente"_s;
            try {
                QCoro::Task<void> saving =
                    alive->cash().saveRegister(saved, userUidOf(alive->auth()));
                co_await std::move(saving);
            } catch (...) {
                AppLog::noAtrapadoActual();
                // The widget may have been destroyed while the save was suspended, so it is
                // checked again before use.
                if (self)
                    showAppSnack(self, kFailed, AppSnackKind::error);
                co_return false;
            }
            co_return true;
        };
        const bool creating = !cashRegister;
        options.guardFields = true;
        QCoro::Task<QVariant> sheet = showEntitySheet(
            context, creating ? u"Nueva caja"_s : u"Actualizar caja"_s,
            [cashRegister, name, nameField, active, creating](AppOverlay &overlay) -> QWidget * {
                auto *edit = new QLineEdit(cashRegister ? cashRegister->name : QString());
                edit->setObjectName(u"NombreCaja"_s);
                edit->setPlaceholderText(u"Ej. Caja 1"_s);
                *name = edit;
                auto *field = new AppField(u"Nombre de caja"_s, edit);
                *nameField = field;
                auto *toggle = new AppSwitchField(
                    u"Caja activa"_s, u"Si está activa podrá usarse para ventas y cortes."_s,
                    *active, [active](const bool on) { *active = on; });
                toggle->setObjectName(u"CajaActiva"_s);
                // A new register starts with the focus on its name. An edit leaves the focus
                // alone, but Enter in the name saves in both cases.
                sheetKeys(overlay, creating ? edit : nullptr, {edit});
                return formColumn({field, toggle});
            },
            options);
        co_await std::move(sheet);
    } catch (...) {
        // Failed saves are dealt with inside the action; what arrives here is logged without
        // telling the user.
        AppLog::noAtrapadoActual();
    }
}

// Flips the state found in the caller's copy of the register. Switching off is refused during an
// open turn and asks for confirmation; switching on does neither and saves at once.
QCoro::Task<void> toggleRegisterActive(QWidget *context, CashRegister cashRegister)
{
    QPointer<QWidget> self(context);
    AppState *state = AppScope::of(context);
    if (!state)
        co_return;
    QPointer<AppState> alive(state);
    try {
        if (!state->auth().can(PermissionAction::manageCashRegisters)) {
            showAppSnack(context, kNoPermission, AppSnackKind::error);
            co_return;
        }
        // Looks at the register's own data for the open turn and comes before the question, so the
        // user is not asked to confirm something that would then be refused.
        if (cashRegister.isActive && CashProvider::hasOpenTurn(cashRegister)) {
            showAppSnack(context, u"No se puede desactivar una caja con corte abierto."_s,
                         AppSnackKind::error);
            co_return;
        }
        if (cashRegister.isActive) {
            AppConfirmOptions options;
            options.note = u"Puedes volver a activarla cuando quieras."_s;
            QCoro::Task<bool> asking = showAppConfirmDialog(
                context, u"Desactivar caja"_s,
                u"La caja \""_s + cashRegister.name + u"\" dejará de usarse para vender."_s,
                u"Desactivar"_s, options);
            const bool confirmed = co_await std::move(asking);
            // The dialog can stay open for long, so the widget and the state are checked again
            // after it. When switching on, nothing has been suspended since the state was found,
            // and no second check is needed.
            if (!confirmed || !self || !alive)
                co_return;
        }
        // Names just the fields that change; copyWith builds the register to save from these and
        // the present one.
        CashRegister::Changes flip;
        flip.isActive = !cashRegister.isActive;
        flip.syncStatus = u"pendiente"_s;
        QCoro::Task<void> saving =
            alive->cash().saveRegister(cashRegister.copyWith(flip), userUidOf(alive->auth()));
        co_await std::move(saving);
        // cashRegister still holds the state from before the flip, so an active one here means it
        // has just been switched off.
        if (self)
            showAppSnack(self, cashRegister.isActive ? u"Caja desactivada"_s : u"Caja activada"_s,
                         AppSnackKind::success);
    } catch (...) {
        AppLog::noAtrapadoActual();
        if (self)
            showAppSnack(self, kFailed, AppSnackKind::error);
    }
}

// Whether the register is busy comes from cashRegister, while openCut feeds the rows about the
// turn. Both should therefore be read at the same moment, or the sheet could say the register is
// free and still show a turn.
QCoro::Task<void> showRegisterDetails(QWidget *context, CashRegister cashRegister,
                                      std::optional<CashCut> openCut)
{
    QPointer<QWidget> self(context);
    AppState *state = AppScope::of(context);
    if (!state)
        co_return;
    try {
        const AuthProvider &auth = state->auth();
        const bool busy = CashProvider::hasOpenTurn(cashRegister);
        // Opening needs the permission, an active register and no turn under way. For an inactive
        // register without a turn, a manager sees the edit and activate buttons but not this one.
        const bool mayOpen =
            auth.can(PermissionAction::openCashCut) && cashRegister.isActive && !busy;
        const bool mayManage = auth.can(PermissionAction::manageCashRegisters);
        EntitySheetOptions options;
        options.description =
            busy ? u"Turno activo en esta caja"_s : u"Sin corte abierto en este momento"_s;
        // With neither right the actions stay unset, so the sheet gets no empty bar.
        if (mayOpen || mayManage) {
            options.actions = [self, cashRegister, mayOpen,
                               mayManage](AppOverlay &overlay) -> QWidget * {
                auto *bar = new QWidget;
                auto *column = new QVBoxLayout(bar);
                column->setContentsMargins(0, 0, 0, 0);
                column->setSpacing(8);
                if (mayOpen)
                    column->addWidget(sheetButton(overlay, u"Abrir turno"_s,
                                                  KitButtonVariant::filled, AppIconName::play,
                                                  [self, cashRegister] {
                                                      // The returned task is not awaited: a QCoro task
                                                      // starts at once and runs on after its handle is
                                                      // dropped. This relies on the called coroutine
                                                      // catching its own exceptions, since nobody here
                                                      // would receive them.
                                                      if (self)
                                                          showOpenCutForm(self, cashRegister);
                                                  }));
                if (mayManage) {
                    auto *row = new QHBoxLayout;
                    row->setSpacing(8);
                    // This button and the next have the same stretch, so they share the width
                    // evenly.
                    row->addWidget(sheetButton(overlay, u"Actualizar"_s, KitButtonVariant::outlined,
                                               std::nullopt,
                                               [self, cashRegister] {
                                                   if (self)
                                                       showRegisterForm(self, cashRegister);
                                               }),
                                   1);
                    row->addWidget(
                        sheetButton(overlay, cashRegister.isActive ? u"Desactivar"_s : u"Activar"_s,
                                    KitButtonVariant::outlined, std::nullopt,
                                    [self, cashRegister] {
                                        if (self)
                                            toggleRegisterActive(self, cashRegister);
                                    }),
                        1);
                    column->addLayout(row);
                }
                return bar;
            };
        }
        QCoro::Task<QVariant> sheet = showEntitySheet(
            context, cashRegister.name,
            [cashRegister, openCut, busy](AppOverlay &) -> QWidget * {
                QList<QWidget *> rows = {
                    new DetailRow(u"Estado"_s,
                                  busy ? u"Caja con turno abierto"_s : u"Caja disponible"_s),
                    new DetailRow(u"Disponibilidad"_s,
                                  cashRegister.isActive ? u"Activa para ventas"_s : u"Inactiva"_s)};
                // The opening time appears just with a turn at hand, while the row after it is
                // always there and says so when there is none.
                if (openCut)
                    rows.append(
                        new DetailRow(u"Abierta desde"_s, AppFormat::dateTime(openCut->openedAt)));
                rows.append(
                    new DetailRow(u"Corte actual"_s, openCut ? u"Corte "_s + shortId(openCut->uid)
                                                             : u"No hay corte abierto"_s));
                return formColumn({new RowGroup(rows)});
            },
            options);
        co_await std::move(sheet);
    } catch (...) {
        AppLog::noAtrapadoActual();
    }
}

// The amount may be zero, for a drawer that starts empty, and the notes may be left blank. The
// provider answers a text when it refuses the turn and nothing when it opens it.
QCoro::Task<void> showOpenCutForm(QWidget *context, CashRegister cashRegister)
{
    QPointer<QWidget> self(context);
    AppState *state = AppScope::of(context);
    if (!state)
        co_return;
    QPointer<AppState> alive(state);
    try {
        auto amount = std::make_shared<QPointer<QLineEdit>>();
        auto amountField = std::make_shared<QPointer<AppField>>();
        auto notes = std::make_shared<QPointer<QLineEdit>>();
        EntitySheetOptions options;
        options.description = cashRegister.name;
        options.primaryLabel = u"Abrir turno"_s;
        options.onPrimary = [self, alive, cashRegister, amount, amountField,
                             notes]() -> QCoro::Task<bool> {
            if (!self || !alive || !*amount || !*amountField || !*notes)
                co_return false;
            const std::optional<double> value = typedAmount((*amount)->text());
            QString error;
            // An unreadable amount and a negative one get different texts: "abc" fails the first
            // test, "-5" the second, and "0" passes both. With no error the empty string clears
            // the field's earlier one.
            if (!value)
                error = u"Escribe un monto válido"_s;
            else if (*value < 0)
                error = u"El monto debe ser mayor o igual a cero"_s;
            (*amountField)->setError(error);
            if (!error.isEmpty())
                co_return false;
            const QString typed = (*notes)->text().trimmed();
            // Gathers both ways to fail, the provider's refusal and the text for an exception, so
            // that one branch below shows either.
            std::optional<QString> refusal;
            try {
                // Blank notes go as no value at all, so the provider can tell them from written
                // ones.
                QCoro::Task<std::optional<QString>> opening = alive->cash().openCut(
                    typed.isEmpty() ? std::nullopt : std::optional<QString>(typed),
                    userUidOf(alive->auth()), cashRegister, *value);
                refusal = co_await std::move(opening);
            } catch (...) {
                AppLog::noAtrapadoActual();
                refusal = u"No se pudo abrir el turno. Intenta de nuevo."_s;
            }
            // Checked after the wait and before the refusal is shown, as the snack needs a living
            // widget.
            if (!self)
                co_return false;
            if (refusal) {
                showAppSnack(self, *refusal, AppSnackKind::error);
                co_return false;
            }
            co_return true;
        };
        options.guardFields = true;
        QCoro::Task<QVariant> sheet = showEntitySheet(
            context, u"Abrir turno"_s,
            [amount, amountField, notes](AppOverlay &overlay) -> QWidget * {
                QLineEdit *money = amountEdit(u"MontoApertura"_s);
                *amount = money;
                auto *field = new AppField(u"Monto de apertura"_s, money);
                *amountField = field;
                auto *text = new QLineEdit;
                text->setObjectName(u"Notas"_s);
                *notes = text;
                sheetKeys(overlay, money, {money, text});
                return formColumn({field, new AppField(u"Notas"_s, text, QString(), true)});
            },
            options);
        co_await std::move(sheet);
    } catch (...) {
        AppLog::noAtrapadoActual();
    }
}

// The direction comes from the type, not from the amount's sign: whatever is not income reads as
// cash going out. The movement form passes amounts above zero.
QString movementDone(const CashMovementType type, const double amount)
{
    return (type == CashMovementType::income ? u"Entrada registrada: "_s
                                             : u"Salida registrada: "_s) +
           AppFormat::money(amount);
}

// One form for both directions; the type picks the texts and goes on to the provider with a
// positive amount.
QCoro::Task<void> showMovementForm(QWidget *context, CashRegister cashRegister,
                                   const CashMovementType type)
{
    QPointer<QWidget> self(context);
    AppState *state = AppScope::of(context);
    if (!state)
        co_return;
    QPointer<AppState> alive(state);
    try {
        // The history permission, read once on opening and used twice: to decide whether the form
        // may open and again by the provider when the movement is recorded.
        const bool flag = state->auth().can(PermissionAction::viewCashHistory);
        // Asked before the sheet is built, so a user who can't act on this turn gets the warning
        // and not a form to fill in.
        if (!state->cash().canManageCut(cashRegister, flag, userUidOf(state->auth()))) {
            showAppSnack(context, CashProvider::kNotYourTurn, AppSnackKind::warning);
            co_return;
        }
        const bool income = type == CashMovementType::income;
        auto amount = std::make_shared<QPointer<QLineEdit>>();
        auto amountField = std::make_shared<QPointer<AppField>>();
        auto reason = std::make_shared<QPointer<QLineEdit>>();
        auto reasonField = std::make_shared<QPointer<AppField>>();
        EntitySheetOptions options;
        options.description = cashRegister.name;
        options.primaryLabel = income ? u"Registrar entrada"_s : u"Registrar salida"_s;
        options.onPrimary = [self, alive, cashRegister, type, flag, amount, amountField, reason,
                             reasonField]() -> QCoro::Task<bool> {
            if (!self || !alive || !*amount || !*amountField || !*reason || !*reasonField)
                co_return false;
            // Unlike the opening amount, zero is refused here: "0" gives an error and "0.01"
            // passes.
            const std::optional<double> value = typedAmount((*amount)->text());
            QString amountError;
            if (!value)
                amountError = u"Escribe un monto válido"_s;
            else if (*value <= 0)
                amountError = u"El monto debe ser mayor a cero"_s;
            const QString typed = (*reason)->text();
            // Both errors are worked out before either is shown, so a user who left both fields
            // wrong sees them together. Trimming serves the check alone; the reason goes to the
            // provider as typed.
            const QString reasonError =
                typed.trimmed().isEmpty() ? u"Escribe el motivo del movimiento"_s : QString();
            (*amountField)->setError(amountError);
            (*reasonField)->setError(reasonError);
            if (!amountError.isEmpty() || !reasonError.isEmpty())
                co_return false;
            // Empty after the call means the movement was recorded; an exception is turned into a
            // refusal too, so success is told just when the provider had no objection.
            std::optional<QString> refusal;
            try {
                QCoro::Task<std::optional<QString>> moving = alive->cash().registerMovement(
                    userUidOf(alive->auth()), flag, typed, cashRegister, type, *value);
                refusal = co_await std::move(moving);
            } catch (...) {
                AppLog::noAtrapadoActual();
                refusal = u"No se pudo registrar el movimiento. Intenta de nuevo."_s;
            }
            if (!self)
                co_return false;
            if (refusal) {
                showAppSnack(self, *refusal, AppSnackKind::error);
                co_return false;
            }
            showAppSnack(self, CashSheets::movementDone(type, *value), AppSnackKind::success);
            co_return true;
        };
        options.guardFields = true;
        QCoro::Task<QVariant> sheet = showEntitySheet(
            context, income ? u"Entrada de efectivo"_s : u"Salida de efectivo"_s,
            [amount, amountField, reason, reasonField](AppOverlay &overlay) -> QWidget * {
                QLineEdit *money = amountEdit(u"Monto"_s);
                *amount = money;
                auto *field = new AppField(u"Monto"_s, money);
                *amountField = field;
                auto *text = new QLineEdit;
                text->setObjectName(u"Motivo"_s);
                *reason = text;
                auto *why = new AppField(u"Motivo"_s, text);
                *reasonField = why;
                // The focus starts on the amount, and Enter in either field submits, so pressing
                // it before writing a reason brings up that field's error.
                sheetKeys(overlay, money, {money, text});
                return formColumn({field, why});
            },
            options);
        co_await std::move(sheet);
    } catch (...) {
        AppLog::noAtrapadoActual();
    }
}

} // namespace CashSheets
