/*
 * Takes a wallet recharge in a sheet and sends it to the server. Opening it needs an open register
 * turn; without one it only warns. The sheet's fields and its "Recargar" action share one form
 * object, so the action reads what was typed at the moment it is pressed. Sending posts the
 * recharge, copies the balance from the answer to the local customer, and returns true when the
 * recharge is done or false to keep the sheet open for another try.
 */
#include "app/screens/customers/wallet_recharge_sheet.h"

#include <memory>

#include <QDebug>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "app/providers/app_state.h"
#include "app/providers/branch_provider.h"
#include "app/providers/cart_provider.h"
#include "app/providers/cash_provider.h"
#include "app/providers/customer_provider.h"
#include "app/providers/enterprise_provider.h"
#include "app/screens/customers/customer_rules.h"
#include "app/services/api_exception.h"
#include "app/services/api_service.h"
#include "app/utils/app_format.h"
#include "app/widgets/common/app_snack.h"
#include "app/widgets/common/entity_sheet.h"
#include "app/widgets/pos/pos_guard.h"
#include "app/widgets/ui/app_field.h"
#include "app/widgets/ui/app_select.h"
#include "app/widgets/ui/money_input.h"
#include "app/widgets/common/key_burst.h"
#include "platform/core/clock.h"

using namespace Qt::StringLiterals;

namespace {

// Shared between the sheet's builder, which fills it, and the send, which reads it. The field
// belongs to the sheet, so the QPointer turns null when the sheet is destroyed; method holds the
// key that is sent, not the visible name.
struct RechargeForm
{
    QPointer<QLineEdit> amount;
    QString method;
};

// Everything is passed by value because the coroutine may outlast the sheet, the screen and the
// state; the two that can vanish come as QPointers and are tested again after each wait.
QCoro::Task<bool> sendRecharge(QPointer<QWidget> screen, QPointer<AppState> state,
                               std::shared_ptr<RechargeForm> form, Customer customer,
                               QString rechargeUid, QString registerUid)
{
    if (!state || !form->amount)
        co_return false;
    const double amount = customer_rules::amountOf(form->amount->text());
    // The negation refuses NaN as well as zero and negative amounts.
    if (!(amount > 0)) {
        if (screen)
            showAppSnack(screen, u"La recarga debe ser mayor a "_s + AppFormat::money(0) + u"."_s,
                         AppSnackKind::warning);
        co_return false;
    }
    QString failure;
    try {
        QCoro::Task<Json> sending = state->services().api->post(
            customer_rules::rechargePath(customer.uid),
            customer_rules::rechargeBody(rechargeUid, amount, form->method, registerUid));
        const Json answer = co_await std::move(sending);
        // The server has already accepted the recharge, so the result is true even though the
        // balance can't be kept or a message shown.
        if (!screen || !state)
            co_return true;
        const std::optional<double> balance = customer_rules::balanceAfter(answer);
        QString notKept;
        if (balance) {
            // A try of its own keeps a failed local save apart from a failed recharge. In the
            // outer handlers it would be reported as if the money had not gone through.
            try {
                QCoro::Task<void> saving =
                    state->customers().setWalletBalance(customer.uid, *balance);
                co_await std::move(saving);
            } catch (const std::exception &e) {
                qWarning().noquote() << "[Clientes] No se guardó el monedero:" << e.what();
                notKept = QString::fromUtf8(e.what());
            }
        }
        if (!notKept.isEmpty()) {
            // The server holds the money but this device still shows the old balance: the sheet
            // stays, and trying again sends the same uid, which the server does not charge twice.
            if (screen)
                showAppSnack(screen,
                             u"La recarga quedó registrada, pero no se guardó el saldo en este "
                             u"equipo ("_s +
                                 notKept + u"). Toca «Recargar» otra vez: no se cobra de nuevo."_s,
                             AppSnackKind::error);
            co_return false;
        }
        // Tested again because the save was a second wait. When the answer brings no balance, the
        // local one is left alone and the message shows the amount just recharged.
        if (screen)
            showAppSnack(screen,
                         u"Monedero recargado: "_s + AppFormat::money(balance.value_or(amount)) +
                             u" a favor"_s,
                         AppSnackKind::success);
        co_return true;
    } catch (const ApiException &e) {
        // These three kinds share one retry message; the remaining ones show the text carried by
        // the exception.
        const bool offline = e.tipo() == TipoError::sinConexion || e.tipo() == TipoError::red ||
                             e.tipo() == TipoError::servidor;
        failure = offline ? u"Sin conexión: intenta de nuevo."_s : e.mensaje();
    } catch (const std::exception &e) {
        qWarning().noquote() << "[Clientes] Recarga:" << e.what();
        failure = posguard::kUnexpectedError;
    }
    // Reached only from the handlers, which set the text. False leaves the typed amount in the
    // sheet, and the next press sends the same uid.
    if (screen)
        showAppSnack(screen, failure, AppSnackKind::error);
    co_return false;
}

} // namespace

// The state reference is used only before the wait at the end; whatever runs later goes through
// the QPointer copies. The customer is a copy, so the balance in the description is the one at
// opening.
QCoro::Task<void> showWalletRechargeSheet(QWidget *context, AppState &state,
                                          const Customer customer)
{
    const std::optional<Branch> &branch = state.branches().currentBranch();
    // The register is looked up once, at opening, from the current branch, the session and the
    // register selected in the cart. Its uid is kept, so every attempt from this sheet goes to the
    // same register.
    const std::optional<CashRegister> cashRegister =
        state.cash().openRegisterFor(branch ? std::optional<QString>(branch->uid) : std::nullopt,
                                     state.auth(), state.cart().selectedRegisterId());
    if (!cashRegister) {
        showAppSnack(context, u"Abre un turno de caja para recibir la recarga."_s,
                     AppSnackKind::warning);
        co_return;
    }
    const std::vector<EnterprisePaymentMethod> methods = state.enterprise().paymentMethods();
    auto form = std::make_shared<RechargeForm>();
    // The first configured method is preselected. With none configured the list is empty and
    // "efectivo" is sent.
    form->method = methods.empty() ? u"efectivo"_s : methods.front().key;
    // One uid for the sheet's life: the server takes a repeated one as the same recharge.
    const QString rechargeUid = QString::number(UniqueClockIds::nextMicros()) + u"-monedero"_s;
    const QPointer<QWidget> screen(context);
    const QPointer<AppState> alive(&state);
    const QString registerUid = cashRegister->uid;

    EntitySheetOptions options;
    options.primaryLabel = u"Recargar"_s;
    options.description = customer.name + u" tiene "_s + AppFormat::money(customer.saldoMonedero) +
                          u" a favor. El dinero entra a "_s + cashRegister->name + u"."_s;
    // Copying the shared_ptr keeps the form alive for as long as the sheet can call this, and
    // gives each press the current values.
    options.onPrimary = [screen, alive, form, customer, rechargeUid, registerUid] {
        return sendRecharge(screen, alive, form, customer, rechargeUid, registerUid);
    };
    options.guardFields = true;
    QCoro::Task<QVariant> shown = showEntitySheet(
        context, u"Recargar monedero"_s,
        [form, methods](AppOverlay &) -> QWidget * {
            auto *box = new QWidget;
            box->setObjectName(u"WalletRecharge"_s);
            auto *column = new QVBoxLayout(box);
            column->setContentsMargins(0, 0, 0, 0);
            column->setSpacing(16);
            auto *amount = new QLineEdit;
            amount->setObjectName(u"rechargeAmount"_s);
            moneyInputFormatters(amount);
            moneyInputDecoration(amount);
            // The form gets its field only when the sheet runs this builder. Until then the
            // pointer is null and a send would return false.
            form->amount = amount;
            column->addWidget(new AppField(u"Monto"_s, amount));
            QList<AppSelect::Option> options;
            for (const EnterprisePaymentMethod &method : methods)
                options.append({method.key, method.name});
            auto *select = new AppSelect(u"Método de pago"_s, form->method, options,
                                         [form](const QVariant &value) {
                                             // An empty or invalid choice is ignored, so the key
                                             // chosen before stays.
                                             if (value.isValid() && !value.toString().isEmpty())
                                                 form->method = value.toString();
                                         });
            select->setObjectName(u"rechargeMethod"_s);
            column->addWidget(select);
            // Deferred because the box has no parent until this builder has returned it to the
            // sheet; climbing the parents now would find nothing.
            QTimer::singleShot(0, amount, [amount] {
                amount->setFocus();
                ignoresScannerEnter(amount);
                // Enter in the amount runs "Recargar".
                for (QWidget *up = amount->parentWidget(); up; up = up->parentWidget()) {
                    if (auto *sheet = qobject_cast<EntitySheetBody *>(up)) {
                        // The sheet body is the context, so the connection ends with it. Going
                        // through click() keeps Enter in step with the button: a disabled Qt
                        // button ignores it.
                        QObject::connect(amount, &QLineEdit::returnPressed, sheet, [sheet] {
                            if (sheet->primaryButton())
                                sheet->primaryButton()->click();
                        });
                        break;
                    }
                }
            });
            return box;
        },
        options);
    // Keeps the caller waiting until the sheet has closed; its answer is not used.
    co_await std::move(shown);
}
