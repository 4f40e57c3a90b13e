#pragma once

#include <functional>
#include <optional>

#include <QCoro/QCoroTask>
#include <QString>

#include "app/models/cash_cut.h"
#include "app/models/cash_movement.h"
#include "app/models/cash_register.h"
#include "app/widgets/common/app_icons.h"
#include "app/widgets/common/kit_buttons.h"

class AppOverlay;
class AppState;
class QLineEdit;
class QPushButton;
class QWidget;

// The sheets through which the cash screen changes cash data: the register form, the register
// details, the open-turn form and the cash movement form. Every write goes through
// CashProvider; every failure reaches the user as a snack.
namespace CashSheets {

// "Corte " and the last six characters of the uid (the whole uid when shorter).
QString shortId(const QString &uid);
// An amount typed in a cash sheet; a comma is not a decimal separator here.
std::optional<double> typedAmount(const QString &text);

// Keyboard of a sheet: `first` takes the focus once the sheet is up, and Enter in any of
// `submitters` runs the sheet's primary button.
void sheetKeys(AppOverlay &overlay, QLineEdit *first, const QList<QLineEdit *> &submitters);
// A button of a sheet's action bar: it closes the sheet first, then runs its action.
QPushButton *sheetButton(AppOverlay &overlay, const QString &label, KitButtonVariant variant,
                         std::optional<AppIconName> icon, std::function<void()> action);

QCoro::Task<void> showRegisterForm(QWidget *context,
                                   std::optional<CashRegister> cashRegister = std::nullopt);
QCoro::Task<void> toggleRegisterActive(QWidget *context, CashRegister cashRegister);
QCoro::Task<void> showRegisterDetails(QWidget *context, CashRegister cashRegister,
                                      std::optional<CashCut> openCut);
QCoro::Task<void> showOpenCutForm(QWidget *context, CashRegister cashRegister);
QCoro::Task<void> showMovementForm(QWidget *context, CashRegister cashRegister,
                                   CashMovementType type);
// The confirmation of a stored movement: "Entrada registrada: $500.00".
QString movementDone(CashMovementType type, double amount);

} // namespace CashSheets
