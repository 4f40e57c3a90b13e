/*
 * Takes a checkout from the cashier's inputs to a stored sale in two stages. prepare reads the
 * cart, the settings and the local database and answers a refusal or the sale, its effects on the
 * customer and the receipt. complete hands storeSale to the sales provider as the write, then
 * reloads the products and customers and starts the upload. From the stored sale on, standard
 * exceptions in those later steps become warnings or log lines, so a stored sale is not reported
 * as failed. The sale's uid ties the stages together: a uid already stored answers that sale
 * without applying the effects again.
 */
#include "app/providers/pos/sale_completion.h"

#include <algorithm>
#include <cmath>
#include <exception>

#include <QDebug>

#include "app/models/cash_cut_schema.h"
#include "app/models/cash_register_schema.h"
#include "app/models/customer_schema.h"
#include "app/models/tax.h"
#include "app/providers/app_state.h"
#include "app/providers/auth_provider.h"
#include "app/providers/branch_provider.h"
#include "app/providers/cart_provider.h"
#include "app/providers/customer_provider.h"
#include "app/providers/enterprise_provider.h"
#include "app/providers/loyalty_provider.h"
#include "app/providers/permission_action.h"
#include "app/providers/printed_tax.h"
#include "app/providers/product_provider.h"
#include "app/providers/sales_provider.h"
#include "app/repositories/local_store_service.h"
#include "app/repositories/sale_repository.h"
#include "app/services/sync/sync_service.h"
#include "app/utils/app_format.h"
#include "platform/core/double_text.h"
#include "platform/store/checkpoint_pause.h"
#include "platform/store/database.h"
#include "platform/store/local_store_error.h"

using namespace Qt::StringLiterals;

namespace {

// The business type for which prepare asks for the prescription data before it lets a sale
// through.
const QString kFarmacia = u"farmacia"_s;

// One hook for the whole process, built on first use and empty until it is set. It is returned by
// reference so that the setter can replace it in place.
std::function<void(const Sale &)> &completionAfterStoreHook()
{
    static std::function<void(const Sale &)> hook;
    return hook;
}

// Null when the session has no local store service or that service has no store to give; both
// prepare and complete test for it.
store::Database *completionDatabase(const AppState &state)
{
    return state.services().localStore ? state.services().localStore->store() : nullptr;
}

void completionLog(const QString &line)
{
    qDebug().noquote() << line;
}

// The upload runs on its own: the receipt never waits for it, and its failure stays in the log.
QCoro::Task<void> completionUpload(QPointer<SyncService> sync, Sale sale)
{
    try {
        // The pointer is empty if the service was destroyed before the upload began.
        if (!sync)
            co_return;
        // The sale is this coroutine's own copy, so the upload does not depend on the caller's
        // data, which may be gone while it waits.
        QCoro::Task<ResultadoSync> upload = sync->subirVenta(std::move(sale));
        co_await upload;
    } catch (const std::exception &e) {
        completionLog(u"Error al intentar subir venta: "_s + QString::fromUtf8(e.what()));
    } catch (...) {
        completionLog(u"Error al intentar subir venta: error desconocido"_s);
    }
}

// The one write of the checkout, run by the sales state object, which lists what it stored.
// `stored` is filled before addSale first waits.
std::function<Sale(store::Database &)> completionStore(const Preferences &preferences,
                                                       const Sale &sale,
                                                       const CustomerEffects &effects,
                                                       SaleCompletion::StoredSale &stored)
{
    // The sale, the effects and `stored` are captured by reference. They live in the frame of
    // complete, which waits for the write to end, so this function must not be kept beyond that
    // wait.
    return [&preferences, &sale, &effects, &stored](store::Database &db) {
        stored = SaleCompletion::storeSale(db, preferences, sale, effects);
        return stored.sale;
    };
}

// Records a failure that came after the sale was stored: the text goes to the log and to the
// outcome, and the checkout carries on.
void completionWarn(SaleCompletion::Outcome &outcome, const QString &step,
                    const std::exception &e)
{
    const QString text = step + QString::fromUtf8(e.what());
    completionLog(u"[POS] Venta guardada; "_s + text);
    outcome.warnings.append(text);
}

} // namespace

void SaleCompletion::setAfterStoreForTesting(std::function<void(const Sale &)> hook)
{
    // An empty function switches the hook off again.
    completionAfterStoreHook() = std::move(hook);
}

// Reads the customer as the database holds it at this moment, or none when the uid is not there.
// prepare uses it for its checks, and storeSale reads again inside its transaction.
std::optional<Customer> SaleCompletion::storedCustomer(store::Database &db, const QString &uid)
{
    auto query = customers(db).query();
    return CustomerQueryFilter::uidEqualTo(query, uid).findFirst();
}

qint64 SaleCompletion::pointsEarned(const bool programmeOn, const double pointsPerUnit,
                                    const double total)
{
    // The negated comparisons also turn away values that are not numbers. Otherwise 0.1 points per
    // unit on a total of 259 gives 25.9, which is floored to 25.
    if (!programmeOn || !(total > 0) || !(pointsPerUnit > 0))
        return 0;
    // A hair above the product, so that 0.29 x 100 earns 29, not 28.
    const double points = std::floor(pointsPerUnit * total + 1e-9);
    // A points-per-unit from outside may be absurd (1e19): more than a 64-bit count earns none
    // rather than an undefined conversion.
    return std::max<qint64>(0, truncatedInteger(points).value_or(0));
}

// Answers the sentence of the first rule that fails, or none when the register can take the sale.
// The order matters: the register must exist and belong to the branch before its turn is looked
// at, and a turn must be open before it is asked whose it is.
std::optional<QString> SaleCompletion::registerRefusal(store::Database &db,
                                                       const QString &branchUid,
                                                       const std::optional<QString> &registerId) const
{
    const QString chooseRegister = u"Selecciona una caja para completar la venta"_s;
    if (!registerId || registerId->isEmpty())
        return chooseRegister;
    auto registerQuery = cashRegisters(db).query();
    const std::optional<CashRegister> cashRegister =
        CashRegisterQueryFilter::uidEqualTo(registerQuery, *registerId).findFirst();
    // A register the device no longer has is as good as none.
    if (!cashRegister)
        return chooseRegister;
    if (!cashRegister->isActive || cashRegister->branchId != branchUid)
        return u"La caja no pertenece a la sucursal seleccionada"_s;

    const QString noTurn = u"Debes abrir turno en la caja seleccionada"_s;
    // An open turn needs two signs that agree: the register names a current cut, and the query
    // below finds a cut of that register.
    if (!cashRegister->currentCutId || cashRegister->currentCutId->isEmpty())
        return noTurn;
    auto openQuery = cashCuts(db).query();
    // The filters add to the query object they are given, so both conditions have gathered on it
    // by the time it is run.
    CashCutQueryFilter::registerIdEqualTo(openQuery, cashRegister->uid);
    CashCutQueryFilter::statusEqualTo(openQuery);
    if (!CashCutQuerySortBy::sortByOpenedAtDesc(openQuery).findFirst())
        return noTurn;

    const AuthProvider &auth = m_state->auth();
    auto cutQuery = cashCuts(db).query();
    // Looks up the exact cut the register names, which the query above did not compare with the
    // one it found.
    const std::optional<CashCut> turn =
        CashCutQueryFilter::uidEqualTo(cutQuery, *cashRegister->currentCutId).findFirst();
    const QString userUid = auth.currentUser() ? auth.currentUser()->uid : QString();
    // Ownership is enforced when the cut is found and names who opened it; a user with the
    // permission to use others' registers may charge there anyway.
    if (turn && !turn->openedByUserId.isEmpty() && turn->openedByUserId != userUid &&
        !auth.can(PermissionAction::useOthersRegister))
        return u"Este turno lo abrió otra persona. Cobra en tu caja: el dinero y el corte son "
               u"de quien abrió el turno."_s;
    return std::nullopt;
}

// Runs the checks in a fixed order and stops at the first refusal, so the cashier sees one
// sentence at a time. The uid comes from the caller and goes into the sale unchanged, since
// storeSale recognises a repeated sale by it.
std::variant<SaleCompletion::Refusal, SaleCompletion::Prepared>
SaleCompletion::prepare(const CheckoutInputs &inputs, const QString &saleUid) const
{
    if (!m_state)
        return Refusal{u"No se pudo completar la venta. La sesión terminó."_s, true};
    AppState &state = *m_state;
    CartProvider &cart = state.cart();
    EnterpriseProvider &enterprise = state.enterprise();
    // Only the ticket's products: the rules below never need the rest of the catalogue.
    const std::vector<Product> products =
        CheckoutRules::ticketProducts(cart.items(), state.products());

    if (cart.items().empty())
        return Refusal{u"No hay productos en el carrito"_s, true};
    if (enterprise.businessType() == kFarmacia && cart.hasPrescriptionItems() &&
        !cart.isPrescriptionComplete(products))
        return Refusal{u"Captura médico y folio de receta antes de completar la venta"_s};

    // Lines and amounts are read once, so that the sale and the receipt are filled from the same
    // figures.
    const std::vector<CartItem> lines = cart.items();
    const double subtotal = cart.subtotal();
    const double tax = cart.tax();
    const double discount = cart.discount();
    const double total = cart.total();
    // One instant serves the payment, the sale, the customer's last purchase and the receipt.
    const DateTime date = DateTime::now();

    const std::optional<Branch> &branch = state.branches().currentBranch();
    if (!branch)
        return Refusal{u"Error: Sucursal no encontrada"_s};
    store::Database *db = completionDatabase(state);
    if (!db)
        return Refusal{u"No se pudo completar la venta. La base local no está abierta."_s};
    if (std::optional<QString> refusal = registerRefusal(*db, branch->uid, cart.selectedRegisterId()))
        return Refusal{*refusal};

    // The balances the checks see are the stored ones, not the ticket's copy of the customer.
    std::optional<Customer> customer = cart.selectedCustomer();
    if (customer) {
        // A customer the database does not have stays as the ticket holds it.
        if (std::optional<Customer> stored = storedCustomer(*db, customer->uid))
            customer = std::move(stored);
    }
    const auto methodName = [&enterprise](const QString &key) {
        return enterprise.metodoPago(key).name;
    };
    std::variant<QString, CheckoutPayment> resolved =
        CheckoutRules::resolvePayment(inputs, total, customer, methodName, date);
    // A text in the variant is a refusal; the payment may be taken out only after this test.
    if (const QString *refusal = std::get_if<QString>(&resolved))
        return Refusal{*refusal};
    CheckoutPayment payment = std::get<CheckoutPayment>(std::move(resolved));

    Prepared prepared;
    Sale &sale = prepared.sale;
    sale.uid = saleUid;
    sale.date = date;
    sale.items = lines;
    sale.subtotal = subtotal;
    sale.tax = tax;
    // Includes the interest of a credit sale: a ticket of 1000 with 100 of interest is stored as
    // 1100, while subtotal and tax stay those of the ticket.
    sale.total = payment.totalWithInterest;
    sale.paymentMethod = CheckoutRules::paymentMethodForKey(payment.keyInEffect);
    sale.branchId = branch->uid;
    sale.registerId = cart.selectedRegisterId().value_or(QString());
    // Number and folio start blank; complete reads the folio from the sale that was actually
    // stored.
    sale.serialNumber = 0;
    sale.folio = QString();
    sale.corteUid = std::nullopt;
    sale.customerId = customer ? std::optional<QString>(customer->uid) : std::nullopt;
    sale.rentaUid = cart.rentaUid();
    if (cart.parkingExit())
        sale.estacionamientoUid = cart.parkingExit()->ticketUid;
    sale.pedidoEnLineaUid = cart.onlineOrderLink()
                                ? std::optional<QString>(cart.onlineOrderLink()->uid)
                                : std::nullopt;
    sale.paymentLabel = payment.label;
    sale.amountReceived = payment.received;
    sale.change = payment.change;
    sale.status = TransactionStatus::active;
    sale.splitPayments = payment.splits;
    sale.creditDetails = payment.credit;
    sale.syncStatus = u"pendiente"_s;
    sale.recetaAccion = cart.requiereRecetaAccion(products) ? cart.recetaAccion() : QString();

    // With no customer the effects are left untouched: storeSale and complete take an empty
    // customerUid to mean there is nobody to update.
    if (customer) {
        const LoyaltyProvider &loyalty = state.loyalty();
        CustomerEffects &effects = prepared.effects;
        effects.customerUid = customer->uid;
        // Points and purchase total count the ticket's own total, without credit interest, unlike
        // sale.total.
        effects.pointsEarned = pointsEarned(loyalty.enabled(), loyalty.pointsPerCurrency(), total);
        effects.pointsRedeemed = cart.redeemedLoyaltyPoints();
        effects.purchaseTotal = total;
        // Only positive charges are passed on, so a negative amount can never add to a wallet or
        // lower a debt.
        effects.walletCharge = payment.walletSum > 0 ? payment.walletSum : 0;
        effects.creditCharge = payment.creditDebt > 0 ? payment.creditDebt : 0;
        effects.at = date;
    }

    SaleReceipt &receipt = prepared.receipt;
    receipt.items = lines;
    receipt.subtotal = subtotal;
    receipt.tax = tax;
    receipt.total = sale.total;
    receipt.paymentLabel = payment.label;
    // Stands in until the sale is stored; complete then puts the stored folio here if there is
    // one.
    receipt.folio = saleUid;
    receipt.date = date;
    receipt.customerName = customer ? std::optional<QString>(customer->name) : std::nullopt;
    receipt.discount = discount;
    receipt.amountReceived = payment.received;
    // The receipt does not print negative change, though the sale keeps the value as it was worked
    // out.
    receipt.change = payment.change > 0 ? payment.change : 0;
    // The taxes of what was charged: the discounts lower their base.
    receipt.taxBreakdown = PrintedTax::rows(lines, tax, products, enterprise.taxes(),
                                            enterprise.pricesIncludeTax(), cart.chargedShare());
    // Moved last, because the sale, the effects and the receipt all read from the payment above.
    prepared.payment = std::move(payment);
    return prepared;
}

SaleCompletion::StoredSale SaleCompletion::storeSale(store::Database &db,
                                                     const Preferences &preferences,
                                                     const Sale &sale,
                                                     const CustomerEffects &effects)
{
    LocalSaleRepository repository(db, preferences);
    // The duplicate check, the balance check and both writes share one transaction, so the balance
    // that is checked is the one that is charged.
    return db.writeTxn([&]() -> StoredSale {
        // A second attempt with the same uid ends here, before the customer is touched: points,
        // wallet and credit are applied once. The false marks a sale that was already there.
        if (std::optional<Sale> stored = repository.getSaleById(sale.uid))
            return {std::move(*stored), false};

        std::optional<Customer> customer;
        if (!effects.customerUid.isEmpty()) {
            customer = storedCustomer(db, effects.customerUid);
            // A missing customer counts as a balance of 0, so a wallet charge above the tolerance
            // is refused.
            const double balance = customer ? customer->saldoMonedero : 0;
            // Repeats the check against the current balance, which may have changed since prepare.
            // With a tolerance of 0.005, a balance of 50.00 covers 50.004 but not 50.01. It throws
            // before the sale is saved.
            if (effects.walletCharge > balance + CheckoutRules::kWalletTolerance)
                throw LocalStoreError(u"El monedero tiene "_s + AppFormat::money(balance) +
                                      u"; no alcanza para "_s +
                                      AppFormat::money(effects.walletCharge) + u"."_s);
        }

        Sale saved = repository.saveSale(sale);
        if (customer) {
            // As the customer operations do: floors at 0, the sync status left as it was.
            customer->loyaltyPoints = std::max<qint64>(
                0, customer->loyaltyPoints + effects.pointsEarned - effects.pointsRedeemed);
            // The running totals take the full amounts even when the floor cut the balance: 20
            // points, 5 earned and 30 redeemed leave 0, yet the totals grow by 5 and 30.
            customer->totalPointsEarned += effects.pointsEarned;
            customer->totalPointsRedeemed += effects.pointsRedeemed;
            customer->totalPurchases += effects.purchaseTotal;
            customer->lastPurchase = effects.at;
            // The floor absorbs what the tolerance let through: 50.00 less 50.004 would otherwise
            // leave a balance of -0.004.
            if (effects.walletCharge > 0)
                customer->saldoMonedero =
                    std::max(0.0, customer->saldoMonedero - effects.walletCharge);
            if (effects.creditCharge > 0)
                customer->creditBalance += effects.creditCharge;
            // Writes back the record read in this same transaction, so changes made to the
            // customer since prepare are kept.
            customers(db).put(*customer);
        }
        return {std::move(saved), true};
    });
}

// Until the sale is stored a failure is thrown to the caller; afterwards the outcome is returned,
// with warnings if needed. The state is a QPointer because the session may end during a wait, so
// it is tested again before each use that follows one. `prepared` is taken by value and so lives
// as long as the coroutine.
QCoro::Task<SaleCompletion::Outcome> SaleCompletion::complete(QPointer<AppState> state,
                                                              Prepared prepared)
{
    if (!state)
        throw LocalStoreError(u"La sesión terminó antes de guardar la venta."_s);
    // Needed only to fail early when the store is closed; the write receives its database through
    // the store function.
    store::Database *db = completionDatabase(*state);
    if (!db)
        throw LocalStoreError(u"La base de datos local no está abierta."_s);
    // No log is copied into the file until the receipt is in hand: the sale's commit never
    // waits behind the pages a copy writes and syncs.
    const store::CheckpointPause noCopy;

    StoredSale stored;
    // The write refers to `prepared` and `stored` in this frame, so neither may be moved from
    // before the wait below has ended.
    QCoro::Task<Sale> storing = state->sales().addSale(
        prepared.sale,
        completionStore(*state->services().preferences, prepared.sale, prepared.effects, stored));
    co_await storing;

    Outcome outcome;
    // Taken from what was stored, not from what was prepared: on a repeated uid that is the
    // earlier sale.
    outcome.sale = stored.sale;
    outcome.receipt = std::move(prepared.receipt);
    // Without a folio the receipt shows the sale's uid, so it always carries a reference.
    outcome.receipt.folio = stored.sale.folio.isEmpty() ? stored.sale.uid : stored.sale.folio;

    // No lambdas in this body: GCC 12 mis-sizes their locals inside a coroutine.
    try {
        if (completionAfterStoreHook())
            completionAfterStoreHook()(stored.sale);
    } catch (const std::exception &e) {
        completionWarn(outcome, QString(), e);
    }
    // The sale is already stored, so a session that ended meanwhile still gets its outcome and
    // only the reloads and the upload are skipped.
    if (!state)
        co_return outcome;

    try {
        // The sale wrote the stock of its products only (promotion gifts included).
        QStringList sold;
        // A product sold on several lines, or in several presentations, is reloaded once.
        for (const CartItem &line : stored.sale.items) {
            if (line.productId && !sold.contains(*line.productId))
                sold.append(*line.productId);
        }
        QCoro::Task<void> reload = state->products().reloadProducts(sold);
        co_await reload;
    } catch (const std::exception &e) {
        completionWarn(outcome, u"no se pudo recargar el catálogo: "_s, e);
    }
    if (!state)
        co_return outcome;

    // A sale without a customer changed no points or balances, so the customers need no reload.
    if (!prepared.effects.customerUid.isEmpty()) {
        try {
            QCoro::Task<void> reload = state->customers().loadCustomers();
            co_await reload;
        } catch (const std::exception &e) {
            completionWarn(outcome, u"no se pudieron recargar los clientes: "_s, e);
        }
        if (!state)
            co_return outcome;
    }

    // Last, so that the synchronisation it starts (its reads, its commits) comes after the
    // receipt is on screen.
    try {
        // The task is not awaited: a QCoro task starts at once, runs to its first wait and goes on
        // by itself after the outcome is returned. The catch here covers what is thrown before the
        // coroutine takes over, such as while copying the sale.
        completionUpload(QPointer<SyncService>(&state->sync()), stored.sale);
    } catch (const std::exception &e) {
        completionLog(u"Error al intentar subir venta: "_s + QString::fromUtf8(e.what()));
    }
    co_return outcome;
}
