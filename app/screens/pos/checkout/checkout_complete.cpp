// CheckoutModal: opening it, completing the sale and saving the customer's credit limit.

#include "app/screens/pos/checkout/checkout_modal.h"

#include <exception>
#include <stdexcept>

#include <QDebug>
#include <QLineEdit>
#include <QCoro/QCoroFuture>

#include "app/models/customer_schema.h"
#include "app/providers/app_state.h"
#include "app/providers/cart_provider.h"
#include "app/providers/customer_provider.h"
#include "app/providers/product_provider.h"
#include "app/providers/pos/sale_completion.h"
#include "app/repositories/customer_repository.h"
#include "app/repositories/local_store_service.h"
#include "app/screens/pos/checkout/receipt_modal.h"
#include "app/theme/app_theme.h"
#include "app/widgets/common/app_overlay.h"
#include "app/widgets/common/app_scope.h"
#include "app/widgets/common/app_snack.h"
#include "platform/store/database.h"

using namespace Qt::StringLiterals;

namespace {

void checkoutLog(const QString &line)
{
    qDebug().noquote() << line;
}

// The receipt opens on its own; whatever it meets stays in the log.
QCoro::Task<void> checkoutOpenReceipt(QPointer<QWidget> anchor, SaleReceipt receipt)
{
    // Nobody awaits this coroutine, so an exception leaving it would go unseen. The anchor's
    // window may also be gone by now, and then no receipt is shown.
    try {
        if (!anchor)
            co_return;
        QCoro::Task<void> shown = showReceiptModal(anchor, std::move(receipt));
        co_await shown;
    } catch (const std::exception &e) {
        checkoutLog(u"[POS] No se pudo mostrar el recibo: "_s + QString::fromUtf8(e.what()));
    }
}

} // namespace

// Finds the application state from the widget and hands over to the overload that takes it. As
// this is a coroutine, a throw is kept in the task and reaches the opener when it awaits the
// result.
QCoro::Task<bool> showCheckoutModal(QWidget *context, std::function<void()> onCompleted)
{
    AppState *state = AppScope::of(context);
    // Thrown, not swallowed: the opener tells the cashier on screen.
    if (!state)
        throw std::logic_error("Cobro: sin estado de la aplicación");
    QCoro::Task<bool> shown = showCheckoutModal(context, *state, std::move(onCompleted));
    co_return co_await std::move(shown);
}

// Builds the overlay and the modal to suit the window's width, then waits until the overlay
// finishes. The result is true when the overlay finished with true, as _completeCheckout does once
// the sale is stored; an answer that holds no value counts as false.
QCoro::Task<bool> showCheckoutModal(QWidget *context, AppState &state,
                                    std::function<void()> onCompleted)
{
    if (!context)
        throw std::logic_error("Cobro: sin ventana donde abrirlo");
    const bool compact = AppThemeContext::isCompact(context);
    auto *overlay = compact ? new AppOverlay(context, AppOverlay::Placement::bottomSheet, 250)
                            : new AppOverlay(context, AppOverlay::Placement::center, 150);
    overlay->setBarrierLabel(u"Cerrar"_s);
    overlay->setPanel(new CheckoutModal(*overlay, state, compact, std::move(onCompleted)));
    QCoro::Task<QVariant> opened = overlay->open();
    const QVariant answer = co_await std::move(opened);
    co_return answer.isValid() && answer.toBool();
}

// Prepares the sale from the inputs, stores it, then closes the modal, empties the ticket and
// opens the receipt. The modal may be destroyed during a co_await, so after one its members are
// read only once a QPointer has shown that it still exists.
QCoro::Task<void> CheckoutModal::_completeCheckout()
{
    if (m_processing || !m_state)
        co_return;
    // A ticket made while only the first products were read may name others (a held sale taken
    // back): the sale's rules read every product of the ticket.
    if (m_state->products().holdsFirstPageOnly()) {
        const QPointer<CheckoutModal> waiting(this);
        // Set before the wait, so that another click cannot start a second charge while the
        // catalogue loads.
        m_processing = true;
        co_await m_state->products().wholeCatalogue();
        if (!waiting)
            co_return;
        m_processing = false;
        if (!m_state)
            co_return;
    }
    const SaleCompletion completion(*m_state);
    // m_saleUid was drawn when the modal was built, so a new attempt after a refusal or a failure
    // carries the same identifier.
    auto prepared = completion.prepare(inputs(), m_saleUid);
    if (const auto *refusal = std::get_if<SaleCompletion::Refusal>(&prepared)) {
        if (refusal->asSnack) {
            showAppSnack(this, refusal->message, AppSnackKind::error);
        } else {
            setError(refusal->message);
            render();
        }
        co_return;
    }

    m_processing = true;
    setError(std::nullopt);
    render();
    const QPointer<CheckoutModal> self(this);
    const QPointer<AppState> state = m_state;
    const QPointer<QWidget> anchor = m_anchor;
    SaleCompletion::Outcome outcome;
    try {
        QCoro::Task<SaleCompletion::Outcome> completing = SaleCompletion::complete(
            state, std::get<SaleCompletion::Prepared>(std::move(prepared)));
        outcome = co_await completing;
    } catch (const std::exception &e) {
        // Nothing was stored: the ticket keeps its lines and the message stays in the alert.
        const QString message = CheckoutRules::_resolveCheckoutErrorMessage(e);
        checkoutLog(u"[POS] Error al completar la venta: "_s + QString::fromUtf8(e.what()));
        if (!self)
            co_return;
        // Released so that the cashier can try again; after a stored sale it stays set instead,
        // and the closing modal cannot charge a second time.
        m_processing = false;
        setError(message);
        render();
        showAppSnack(this, message, AppSnackKind::error);
        co_return;
    }

    // The sale is stored: whatever happens to this view, the ticket must not be charged again.
    if (!self) {
        if (state)
            state->cart().clear();
        co_return;
    }
    // Must come before finish: the overlay's finished signal leads to _persistCheckoutDraft, and
    // the cart still has its lines at that point, so a draft of the sold ticket would be saved.
    m_keepDraft = false;
    // Copied because finishing the overlay may destroy the modal; after that call the code uses
    // locals alone.
    const std::function<void()> onCompleted = m_onCompleted;
    m_overlay.finish(true);
    if (onCompleted)
        onCompleted();
    if (state)
        state->cart().clear();
    if (!outcome.warnings.isEmpty() && anchor)
        showAppSnack(anchor,
                     u"La venta quedó guardada, pero falló un paso posterior: "_s +
                         outcome.warnings.join(u"; "_s),
                     AppSnackKind::warning);
    // Not awaited: the checkout ends here while the receipt stays open on its own.
    checkoutOpenReceipt(anchor, std::move(outcome.receipt));
}

QCoro::Task<void> CheckoutModal::_saveCreditLimit()
{
    const std::optional<Customer> &onTicket = m_cart.selectedCustomer();
    if (m_savingLimit || !onTicket || !m_state)
        co_return;
    store::Database *db = m_state->services().localStore ? m_state->services().localStore->store()
                                                         : nullptr;
    // An edit for this customer wins over the current limit, and a negative result becomes 0.
    // Typing 1500 gives 1500; with no edit the limit stays as it was.
    const double newLimit = std::max(0.0, _editedLimit(*onTicket).value_or(onTicket->creditLimit));
    m_savingLimit = true;
    render();

    // The copy is made from the stored customer, so its balances are the stored ones.
    Customer saved = onTicket->copyWith({.creditLimit = newLimit, .syncStatus = u"pendiente"_s});
    try {
        // Thrown inside the try so that a closed database takes the same path as a failed write:
        // flag released, alert shown, ticket unchanged.
        if (!db)
            throw std::runtime_error("La base de datos local no está abierta.");
        // When the store does not hold this customer, the copy made from the ticket is saved
        // instead.
        if (std::optional<Customer> stored = SaleCompletion::storedCustomer(*db, onTicket->uid))
            saved = stored->copyWith({.creditLimit = newLimit, .syncStatus = u"pendiente"_s});
        LocalCustomerRepository(*db).saveCustomer(saved);
    } catch (const std::exception &e) {
        // The ticket keeps the stored limit, so the sale is checked against what is stored.
        const QString message = u"No se pudo guardar el límite de crédito. Intenta de nuevo."_s;
        checkoutLog(u"[POS] No se pudo guardar el límite de crédito: "_s +
                    QString::fromUtf8(e.what()));
        m_savingLimit = false;
        setError(message);
        render();
        showAppSnack(this, message, AppSnackKind::error);
        co_return;
    }

    // The limit is already saved here, so closing the modal during the reload loses no more than
    // the refresh of the ticket.
    const QPointer<CheckoutModal> self(this);
    const QPointer<AppState> state = m_state;
    QCoro::Task<void> reload = state->customers().loadCustomers();
    co_await reload;
    if (!self || !state)
        co_return;
    m_cart.setCustomer(saved);
    m_savingLimit = false;
    // With no customer marked as edited, _editedLimit returns nothing and the render below hides
    // the Guardar button.
    m_limitCustomerUid.reset();
    setError(std::nullopt);
    render();
}
