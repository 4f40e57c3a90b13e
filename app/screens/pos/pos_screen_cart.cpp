/*
 * Runs the awaited handlers that put a product on the ticket and open the ticket, scanner and
 * quick-action sheets. Its coroutines can outlive the screen while they wait, so they hold a
 * QPointer to it and test that pointer before touching members again. Exceptions from the awaited
 * work are caught here and passed to posHandlerFailed with a label for the action. Once a sheet
 * closes, focus goes back to the search field, so selling goes on from the keyboard. The
 * quick-action sheet only yields an id, and the chosen action starts after the sheet has closed.
 */
#include "app/screens/pos/pos_screen.h"

#include <QDebug>
#include <QLineEdit>
#include <QVBoxLayout>
#include <QCoro/QCoroFuture>

#include "app/models/product.h"
#include "app/models/product_presentation.h"
#include "app/providers/app_state.h"
#include "app/providers/auth_provider.h"
#include "app/providers/branch_provider.h"
#include "app/providers/cart_provider.h"
#include "app/providers/cash_provider.h"
#include "app/providers/enterprise_provider.h"
#include "app/providers/pos/product_catalogue.h"
#include "app/providers/product_provider.h"
#include "app/providers/promotion_provider.h"
#include "app/providers/suspended_sales_provider.h"
#include "app/widgets/common/app_overlay.h"
#include "app/widgets/common/app_snack.h"
#include "app/widgets/common/entity_sheet.h"
#include "app/widgets/pos/pos_failure.h"
#include "app/widgets/pos/pos_offer.h"
#include "app/widgets/pos/quick_action_tile.h"

// Goes from the uid to a priced line in steps that can each stop it: product, branch and open
// turn, the ticket's own refusal, a sellable presentation and, for bulk, a quantity. The uid is
// taken by value because the coroutine may outlive the caller's string.
QCoro::Task<void> PosScreen::_addProductToCart(QString productUid)
{
    QPointer<PosScreen> self(this);
    try {
        // A uid the catalogue does not hold ends the handler silently.
        const Product *found = catalogue().productByUid(productUid);
        if (!found)
            co_return;
        // Copies: the catalogue may reload while the bulk dialog is open.
        const Product product = *found;
        CartProvider &cart = m_state.cart();
        // This pointer into the cash provider serves only the check below; it is not used after
        // the dialog's wait, when the registers may have changed.
        const CashRegister *cashRegister =
            cart.selectedRegisterId() ? m_state.cash().registerByUid(*cart.selectedRegisterId())
                                      : nullptr;
        // The null test must come before hasOpenTurn, which takes the register by reference.
        if (!m_state.branches().currentBranch() || !cashRegister ||
            !CashProvider::hasOpenTurn(*cashRegister)) {
            showAppSnack(this, kOperacionNoPermitida, AppSnackKind::error);
            co_return;
        }
        // A contract's or an exit's ticket is charged as it came.
        if (const std::optional<QString> refused = cart.addRefusal()) {
            showAppSnack(this, *refused, AppSnackKind::warning);
            co_return;
        }
        const ProductPresentation *offered = PosOffer::presentationFor(product, catalogue());
        if (!offered) {
            showAppSnack(this, product.name + QStringLiteral(" no tiene presentaciones vendibles."),
                         AppSnackKind::error);
            co_return;
        }
        // Copied before the handler can suspend, so that nothing after the dialog depends on the
        // pointer.
        const ProductPresentation presentation = *offered;
        // Anything not sold in bulk adds exactly one unit per call: three calls for the same
        // product add 1 three times.
        double quantity = 1;
        if (presentation.isBulk) {
            if (!m_sheets.bulkQuantityDialog) {
                qDebug().noquote() << "[POS] Sin diálogo de cantidad a granel para" << product.name;
                co_return;
            }
            QCoro::Task<std::optional<double>> asking =
                m_sheets.bulkQuantityDialog(this, presentation, product.name);
            const std::optional<double> answer = co_await std::move(asking);
            // The screen is tested first, as it may have been destroyed during the wait. A dialog
            // that gives no answer leaves the ticket as it was.
            if (!self || !answer)
                co_return;
            quantity = *answer;
        }
        // Built here instead of using the pricing kept from the last rebuild, so the settings and
        // promotions are those in force after the quantity was answered.
        const PosPricing pricing(PricingSettings::from(m_state.enterprise(), m_state.branches()),
                                 m_state.promotions(), catalogue());
        pricing.addProductToCart(m_state.cart(), product, presentation, quantity);
        _focusSearch(true);
    } catch (...) {
        posHandlerFailed(self, QStringLiteral("Agregar producto"));
    }
}

// Reads the pricing derived on rebuild through an optional that is dereferenced unchecked, so it
// may be called only once that pricing has been set.
double PosScreen::_displayPrice(const ProductPresentation *presentation) const
{
    return pricing().displayPrice(presentation);
}

QCoro::Task<void> PosScreen::_showCartModal()
{
    // One ticket sheet at a time, whatever asks for it (F9, the band, the button).
    if (!m_sheets.cartSheet || m_cartSheetOpen)
        co_return;
    QPointer<PosScreen> self(this);
    // Set before the first suspension, so a second request, say F9 and then the band, already
    // stops at the test above.
    m_cartSheetOpen = true;
    try {
        QCoro::Task<void> shown = m_sheets.cartSheet(this);
        co_await std::move(shown);
    } catch (...) {
        posHandlerFailed(self, QStringLiteral("Ticket"));
    }
    if (!self)
        co_return;
    // Reached after a failure as well, since the catch does not return; otherwise one failed sheet
    // would keep the ticket from opening again.
    m_cartSheetOpen = false;
    _focusSearch();
}

QCoro::Task<void> PosScreen::_showBarcodeScanner()
{
    if (!m_sheets.scanSheet)
        co_return;
    QPointer<PosScreen> self(this);
    try {
        QCoro::Task<void> shown = m_sheets.scanSheet(this);
        co_await std::move(shown);
    } catch (...) {
        posHandlerFailed(self, QStringLiteral("Escáner"));
    }
    if (self)
        _focusSearch();
}

// Waits for the whole catalogue and then repeats the Enter. It does nothing if only the first page
// is still held, if the field's text has changed, or if the pending search is no longer this one.
QCoro::Task<void> PosScreen::_submitSearchOnceWhole(const QString query)
{
    QPointer<PosScreen> self(this);
    try {
        co_await m_state.products().wholeCatalogue();
    } catch (...) {
        posHandlerFailed(self, QStringLiteral("Búsqueda"));
        co_return;
    }
    // Unless the store gave its product first and it was added then.
    if (self && !m_state.products().holdsFirstPageOnly() && m_search->text() == query &&
        m_submitWhenFound == query) {
        // Cleared before the signal, whose directly connected slots run at once and may set it
        // anew. It also stops a second wait for the same text: with "cola" pending, the first wait
        // empties the field and the second then finds no match.
        m_submitWhenFound.clear();
        emit m_search->returnPressed();
    }
}

QCoro::Task<void> PosScreen::_showQuickAccessSheet()
{
    QPointer<PosScreen> self(this);
    QString chosen;
    try {
        // The counts and flags are taken once, before the sheet opens, and captured by value; the
        // tiles do not follow later changes.
        const int held = int(m_state.suspendedSales().entries().size());
        const int pedidos = int(m_pedidosPorCobrar.size());
        const bool listMode = m_listMode;
        const bool canReceive = bool(m_sheets.customerPaymentSheet);
        // The ticket's register with its turn open: closing it is a quick action too.
        const std::optional<QString> &registerId = m_state.cart().selectedRegisterId();
        const CashRegister *turnRegister =
            registerId ? m_state.cash().registerByUid(*registerId) : nullptr;
        // The register is tested for null before its turn is read. The tile also needs the user's
        // permission and an installed page to open.
        const bool canCloseTurn = turnRegister && CashProvider::hasOpenTurn(*turnRegister) &&
                                  m_state.auth().can(PermissionAction::closeCashCut) &&
                                  bool(m_sheets.closeTurnPage);
        EntitySheetOptions options;
        options.description =
            QStringLiteral("Agrupa funciones operativas sin saturar la vista principal en móvil.");
        QCoro::Task<QVariant> sheet = showEntitySheet(
            this, QStringLiteral("Acciones rápidas"),
            [held, pedidos, listMode, canReceive, canCloseTurn](AppOverlay &overlay) -> QWidget * {
                auto *content = new QWidget;
                auto *column = new QVBoxLayout(content);
                column->setContentsMargins(0, 0, 0, 0);
                column->setSpacing(10);
                // Makes a tile's callback: it finishes the overlay with the id, which becomes the
                // value awaited below. Each id must match a branch after the wait.
                const auto choose = [host = &overlay](const QString &id) {
                    return [host, id] { host->finish(id); };
                };
                column->addWidget(new QuickActionTile(
                    QStringLiteral("pause"), QStringLiteral("Ventas suspendidas"),
                    held == 1 ? QStringLiteral("1 guardada")
                              : QString::number(held) + QStringLiteral(" guardadas"),
                    choose(QStringLiteral("held")), held));
                if (pedidos > 0)
                    column->addWidget(new QuickActionTile(
                        QStringLiteral("public"), QStringLiteral("Pedidos en línea"),
                        QString::number(pedidos) + QStringLiteral(" por cobrar"),
                        choose(QStringLiteral("pedidos")), pedidos));
                // Unlike the online orders and turn tiles, this one stays listed when its sheet is
                // not installed, but gets a null callback.
                column->addWidget(new QuickActionTile(
                    QStringLiteral("payments"), QStringLiteral("Recibir abono"),
                    QStringLiteral("Abonar a cuenta de cliente"),
                    canReceive ? std::function<void()>(choose(QStringLiteral("abono"))) : nullptr));
                if (canCloseTurn)
                    column->addWidget(new QuickActionTile(
                        QStringLiteral("stop"), QStringLiteral("Cerrar turno"),
                        QStringLiteral("Finaliza el turno y revisa el corte actual"),
                        choose(QStringLiteral("cerrar"))));
                // Icon and text name the view a tap leads to, not the present one: in list mode
                // the tile offers the cards.
                column->addWidget(new QuickActionTile(
                    listMode ? QStringLiteral("grid_view") : QStringLiteral("view_list"),
                    QStringLiteral("Vista"),
                    listMode ? QStringLiteral("Cambiar a tarjetas")
                             : QStringLiteral("Cambiar a lista"),
                    choose(QStringLiteral("vista"))));
                column->addStretch(1);
                return content;
            },
            options);
        const QVariant value = co_await std::move(sheet);
        // An invalid value converts to an empty string, which matches no branch below, so closing
        // without a choice only returns the focus. A failure leaves the string empty too.
        chosen = value.toString();
    } catch (...) {
        posHandlerFailed(self, QStringLiteral("Acciones rápidas"));
    }
    if (!self)
        co_return;
    _focusSearch();
    if (chosen == QStringLiteral("held")) {
        // Started rather than awaited, so this handler ends while the next sheet runs under its
        // own error handling.
        start(_showSuspendedSalesSheet());
    } else if (chosen == QStringLiteral("pedidos")) {
        start(_showPedidosEnLineaSheet());
    } else if (chosen == QStringLiteral("vista")) {
        _toggleVisualizationMode();
    } else if (chosen == QStringLiteral("cerrar")) {
        // Looked up again because the ticket's register may have changed while the sheet was open.
        const std::optional<QString> &id = m_state.cart().selectedRegisterId();
        const CashRegister *cashRegister = id ? m_state.cash().registerByUid(*id) : nullptr;
        if (cashRegister && m_sheets.closeTurnPage)
            m_sheets.closeTurnPage(this, *cashRegister);
    } else if (chosen == QStringLiteral("abono")) {
        const std::optional<QString> &id = m_state.cart().selectedRegisterId();
        const CashRegister *cashRegister = id ? m_state.cash().registerByUid(*id) : nullptr;
        // The tile is offered without looking at the turn, so a missing register or a closed turn
        // is refused here with a message.
        if (!cashRegister || !CashProvider::hasOpenTurn(*cashRegister)) {
            showAppSnack(this, QStringLiteral("Abre una caja primero para recibir abonos."),
                         AppSnackKind::error);
            co_return;
        }
        if (!m_sheets.customerPaymentSheet)
            co_return;
        // Needs its own try, as the one above covers only the quick-action sheet.
        try {
            QCoro::Task<void> payment = m_sheets.customerPaymentSheet(this, *cashRegister);
            co_await std::move(payment);
        } catch (...) {
            posHandlerFailed(self, QStringLiteral("Recibir abono"));
        }
    }
}
