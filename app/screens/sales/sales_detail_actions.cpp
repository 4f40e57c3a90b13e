/*
 * Runs what a user can do from a sale's detail sheet: reprint, return items, cancel, or register a
 * payment on credit. _showSaleDetail() opens the sheet; its button bar calls back into
 * SalesDetailActions while the screen still exists. Cancelling and returning first read the store
 * and refuse early when no turn can supply the cash, then ask the user, then write. Those steps
 * are coroutines, so they hold guarded pointers to sheet, screen and state and test them after
 * waiting. _confirmCancelMany() applies the same steps to a selection of sales.
 */
#include "app/screens/sales/sales_detail_actions.h"

#include <algorithm>
#include <exception>

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/models/branch.h"
#include "app/models/product.h"
#include "app/providers/app_state.h"
#include "app/providers/auth_provider.h"
#include "app/providers/branch_provider.h"
#include "app/providers/cash_provider.h"
#include "app/providers/enterprise_provider.h"
#include "app/providers/permission_action.h"
#include "app/providers/pos/checkout_rules.h"
#include "app/providers/printed_tax.h"
#include "app/providers/product_provider.h"
#include "app/providers/sales_provider.h"
#include "app/repositories/sale_repo/sale_history_index.h"
#include "app/screens/sales/sale_credit_slot.h"
#include "app/screens/sales/sale_refund_plan.h"
#include "app/screens/sales/widgets/sales_modals.h"
#include "app/services/printing/printer_service.h"
#include "app/utils/app_format.h"
#include "app/widgets/common/app_overlay.h"
#include "app/widgets/common/app_snack.h"
#include "app/widgets/common/cancel_reason_dialog.h"
#include "app/widgets/common/entity_sheet.h"
#include "app/widgets/common/kit_buttons.h"
#include "app/widgets/ui/app_badge.h"
#include "app/widgets/ui/detail_row.h"
#include "platform/core/double_text.h"
#include "platform/store/local_store_error.h"

using namespace Qt::StringLiterals;

namespace {

// A finished overlay may still exist as an object, so a live pointer alone does not prove that the
// sheet can carry a message or a dialog.
bool sheetShown(const QPointer<AppOverlay> &sheet)
{
    return sheet && !sheet->isFinished();
}

QString methodName(const PaymentMethod method)
{
    switch (method) {
    case PaymentMethod::cash:
        return u"Efectivo"_s;
    case PaymentMethod::card:
        return u"Tarjeta"_s;
    case PaymentMethod::transfer:
        return u"Transferencia"_s;
    }
    // Reached only by a value outside the enumeration, which then reads as cash.
    return u"Efectivo"_s;
}

// What cancelling the sales gives back: each one's total less what its returns gave back
// already. Reads the store: throws LocalStoreError.
SaleRefundPlan cancellationPlan(AppState &state, const std::vector<Sale> &sales)
{
    // A sale that cannot supply its cash leaves a refusal in the plan, while the amounts of the
    // others are still added. No sales give an empty plan without a refusal.
    SaleRefundPlan plan;
    for (const Sale &sale : sales) {
        const ProductQuantities returned = state.sales().getReturnedQuantities(sale.uid);
        plan.add(
            state, sale,
            SaleRefund::cancellationAmount(sale, ProductAmounts(returned.begin(), returned.end())));
    }
    return plan;
}

QWidget *lineRow(const CartItem &line)
{
    // A line without a price counts as 0. The amount is plain price by quantity, such as 3 x 12.50
    // for 37.50; discounts and tax are not part of it.
    const double price = line.productPrice.value_or(0);
    return saleItemRow(line.productName.value_or(u"S/N"_s),
                       AppFormat::number(line.quantity) + u" x "_s + AppFormat::money(price),
                       AppFormat::money(price * line.quantity));
}

// The register's name, as the turn list names a register no longer known.
QString registerName(AppState *state, const QString &registerId)
{
    // An empty id and the marker "SIN_CAJA" mean that the sale had no register. Another id that is
    // not found, or a missing state, reads as a deleted register.
    if (registerId.isEmpty() || registerId == u"SIN_CAJA"_s)
        return u"Sin caja"_s;
    const CashRegister *known = state ? state->cash().registerByUid(registerId) : nullptr;
    return known ? known->name : u"Caja eliminada"_s;
}

std::function<QWidget *(AppOverlay &)> detailContent(AppState *state, const Sale &sale,
                                                     const SaleReturnState returns)
{
    // The sale is copied into the function because the sheet builds its content from it later. The
    // state stays a plain pointer, so it has to be alive at that moment.
    return [state, sale, returns](AppOverlay &) -> QWidget * {
        auto *box = new QWidget;
        box->setObjectName(u"SaleDetail"_s);
        auto *column = new QVBoxLayout(box);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        auto *badges = new QHBoxLayout;
        badges->setSpacing(8);
        badges->addWidget(new AppBadge(SalesDetailActions::statusText(sale.status, returns),
                                       SalesDetailActions::statusVariant(sale.status, returns)));
        if (sale.creditDetails)
            badges->addWidget(
                new AppBadge(u"Crédito"_s, AppBadgeVariant::outline, AppIconName::creditCard));
        badges->addStretch();
        column->addLayout(badges);
        column->addSpacing(8);
        for (const CartItem &line : sale.items)
            column->addWidget(lineRow(line));
        column->addSpacing(8);
        column->addWidget(new DetailRow(u"Subtotal"_s, AppFormat::money(sale.subtotal), true));
        // The tax its receipt printed: where prices include tax the stored one is 0.
        const double tax = state ? PrintedTax::of(sale.items, sale.tax, state->products(),
                                                  state->enterprise(), sale.chargedShare())
                                 : sale.tax;
        column->addWidget(new DetailRow(u"Impuesto"_s, AppFormat::money(tax), true));
        column->addWidget(new DetailRow(u"Total"_s, AppFormat::money(sale.total), true, true));
        column->addWidget(
            new DetailRow(u"Método de pago"_s, SalesDetailActions::paymentText(sale)));
        // A sale without a folio shows its uid, the same fallback as the sheet's title and the
        // reprinted ticket.
        column->addWidget(new DetailRow(u"Folio"_s, sale.folio.isEmpty() ? sale.uid : sale.folio));
        column->addWidget(new DetailRow(u"Caja"_s, registerName(state, sale.registerId)));
        // section() needs a state and answers null for a sale without credit terms, hence both
        // tests before a widget is added.
        if (state && sale.creditDetails) {
            if (QWidget *credit = SaleCreditSlot::section(*state, sale))
                column->addWidget(credit);
        }
        return box;
    };
}

std::function<QWidget *(AppOverlay &)>
detailBar(SalesDetailActions *actions, QPointer<QWidget> screen, AppState *state, const Sale &sale)
{
    // Buttons work in two ways. Payment and reprint close the sheet first and then act over the
    // screen. Return and cancellation receive the sheet, because their dialogs open over it and it
    // closes only once the change is stored. Unlike the content, this bar needs a state that is
    // not null.
    return [actions, screen, state, sale](AppOverlay &overlay) -> QWidget * {
        const AuthProvider &auth = state->auth();
        // The stored status, not the badge's text: a sale whose items were all returned can still
        // be active here, and _openReturnDialog() then answers that nothing is left to return.
        const bool active = sale.status == TransactionStatus::active;
        QPointer<AppOverlay> sheet(&overlay);
        // The screen owns the actions: nothing runs once it is gone.
        const auto run = [screen, actions](const std::function<void(SalesDetailActions &)> &then) {
            if (screen)
                then(*actions);
        };
        auto *bar = new QWidget;
        auto *column = new QVBoxLayout(bar);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(8);
        // An active credit sale, the permission and a plugged-in dialog are all required, so the
        // button is absent when pressing it could do nothing.
        if (sale.creditDetails && active && auth.can(PermissionAction::registerPayments) &&
            SaleCreditSlot::registerAbono()) {
            auto *abono = kitButton(u"Registrar abono"_s, KitButtonVariant::filled);
            abono->setIcon(AppIcons::icon(AppIconName::payments, &AppColors::primaryForeground));
            QObject::connect(abono, &QPushButton::clicked, abono, [sheet, run, sale] {
                if (sheet)
                    sheet->finish();
                // The inner function borrows the sale from the click handler, which works because
                // run() calls it before returning.
                run([&sale](SalesDetailActions &a) { a._showRegisterAbonoDialog(sale); });
            });
            column->addWidget(abono);
        }
        auto *row = new QHBoxLayout;
        row->setSpacing(8);
        auto *reprint = kitButton(u"Reimprimir"_s, KitButtonVariant::outlined);
        reprint->setIcon(AppIcons::icon(AppIconName::printer));
        QObject::connect(reprint, &QPushButton::clicked, reprint, [sheet, run, sale] {
            if (sheet)
                sheet->finish();
            // _reprintSale() takes its own copy of the sale, so the borrowed one may go as soon as
            // the coroutine first waits.
            run([&sale](SalesDetailActions &a) { a._reprintSale(sale); });
        });
        row->addWidget(reprint, 1);
        if (active && auth.can(PermissionAction::returnSales)) {
            auto *giveBack = kitButton(u"Devolución"_s, KitButtonVariant::outlined);
            giveBack->setIcon(AppIcons::icon(AppIconName::assignmentReturn));
            QObject::connect(giveBack, &QPushButton::clicked, giveBack, [sheet, run, sale] {
                run([&](SalesDetailActions &a) { a._openReturnDialog(sheet, sale); });
            });
            row->addWidget(giveBack, 1);
        }
        column->addLayout(row);
        if (active && auth.can(PermissionAction::cancelSales)) {
            auto *cancel = kitButton(u"Cancelar venta"_s, KitButtonVariant::destructive);
            cancel->setIcon(AppIcons::icon(AppIconName::trash, &AppColors::destructive));
            QObject::connect(cancel, &QPushButton::clicked, cancel, [sheet, run, sale] {
                run([&](SalesDetailActions &a) { a._confirmCancelSale(sheet, sale); });
            });
            column->addWidget(cancel);
        }
        return bar;
    };
}

// The parameters are taken by value so that they live in the coroutine until the store has
// finished.
QCoro::Task<void> storeReturn(QPointer<AppState> state, QString saleUid,
                              ProductQuantities quantities)
{
    // Thrown instead of returned: a quiet return would finish the task normally, as if the return
    // had been stored.
    if (!state)
        throw LocalStoreError(u"La sesión terminó antes de guardar la devolución."_s);
    QCoro::Task<void> storing = state->sales().returnSaleItems(saleUid, std::move(quantities));
    co_await std::move(storing);
}

// The lambda passes its captures to storeReturn() as arguments instead of being a coroutine
// itself, so the task does not depend on the lambda staying alive.
SaleReturnDialog::Confirm returnAction(QPointer<AppState> state, const QString &saleUid)
{
    return [state, saleUid](ProductQuantities quantities) {
        return storeReturn(state, saleUid, std::move(quantities));
    };
}

// "Activa", "Cancelada", "Devuelta", and their badge tones.
QString plainStatusText(const TransactionStatus status)
{
    // No default branch, so a compiler that checks enumerations can point out a status added
    // later; until then it would read as an empty text.
    switch (status) {
    case TransactionStatus::active:
        return u"Activa"_s;
    case TransactionStatus::cancelled:
        return u"Cancelada"_s;
    case TransactionStatus::returned:
        return u"Devuelta"_s;
    }
    return QString();
}

AppBadgeVariant plainStatusVariant(const TransactionStatus status)
{
    switch (status) {
    case TransactionStatus::active:
        return AppBadgeVariant::success;
    case TransactionStatus::cancelled:
        return AppBadgeVariant::secondary;
    case TransactionStatus::returned:
        return AppBadgeVariant::warning;
    }
    return AppBadgeVariant::secondary;
}

} // namespace

SalesDetailActions::SalesDetailActions(QWidget *screen, AppState &state)
    : m_screen(screen), m_state(&state)
{}

// Returns change the text only while the sale is active. With everything returned it reads
// "Devuelta", with a part "Devolución parcial"; a cancelled sale stays "Cancelada" whatever was
// returned before.
QString SalesDetailActions::statusText(const TransactionStatus status,
                                       const SaleReturnState returns)
{
    if (status == TransactionStatus::active) {
        switch (returns) {
        case SaleReturnState::whole:
            return plainStatusText(TransactionStatus::returned);
        case SaleReturnState::partial:
            return u"Devolución parcial"_s;
        case SaleReturnState::none:
            break;
        }
    }
    return plainStatusText(status);
}

AppBadgeVariant SalesDetailActions::statusVariant(const TransactionStatus status,
                                                  const SaleReturnState returns)
{
    // Partial and whole returns share the warning tone; the text tells them apart.
    if (status == TransactionStatus::active && returns != SaleReturnState::none)
        return plainStatusVariant(TransactionStatus::returned);
    return plainStatusVariant(status);
}

// The label stored with the sale wins, as it can say more than the three plain methods do.
QString SalesDetailActions::paymentText(const Sale &sale)
{
    return sale.paymentLabel.isEmpty() ? methodName(sale.paymentMethod) : sale.paymentLabel;
}

// Holds its own copy of the sale while the sheet is open, since the list it came from may change
// in the meantime.
QCoro::Task<void> SalesDetailActions::_showSaleDetail(const Sale sale,
                                                      const SaleReturnState returns)
{
    if (!m_screen)
        co_return;
    EntitySheetOptions options;
    options.description = AppFormat::dateTime(sale.date);
    options.actions = detailBar(this, m_screen, m_state, sale);
    QCoro::Task<QVariant> sheet =
        showEntitySheet(m_screen, u"Venta #"_s + (sale.folio.isEmpty() ? sale.uid : sale.folio),
                        detailContent(m_state, sale, returns), options);
    co_await std::move(sheet);
}

QCoro::Task<void> SalesDetailActions::_confirmCancelSale(const QPointer<AppOverlay> sheet,
                                                         const Sale sale)
{
    // Local copies, because the screen owns this object: after a wait the members may be gone,
    // while these pointers turn null and can still be tested.
    const QPointer<QWidget> screen = m_screen;
    const QPointer<AppState> state(m_state);
    if (!sheetShown(sheet) || !state)
        co_return;
    // The money goes back with the cancellation: what and how is known before the user agrees,
    // and without a turn to take the cash from nothing is asked.
    SaleRefundPlan plan;
    try {
        plan = cancellationPlan(*state, {sale});
    } catch (const std::exception &e) {
        showAppSnack(sheet,
                     u"No se pudieron leer las devoluciones de la venta: "_s + saleFailureText(e),
                     AppSnackKind::error);
        co_return;
    }
    if (plan.refusal) {
        showAppSnack(sheet, *plan.refusal, AppSnackKind::error);
        co_return;
    }
    QCoro::Task<std::optional<QString>> asking = showCancelReasonDialog(
        sheet, CancelKind::venta, u"Cancelar venta"_s,
        u"Esta acción cancelará la venta y devolverá el stock al inventario."_s,
        u"Cancelar venta"_s, u"Conservar venta"_s,
        [state, plan]() -> QWidget * { return saleRefundSummary(*state, plan); });
    const std::optional<QString> reason = co_await std::move(asking);
    // A dismissed dialog, a closed sheet, a closed screen or an ended session each stop here,
    // before anything is written.
    if (!reason || !sheetShown(sheet) || !screen || !state)
        co_return;
    QString failure;
    // The plan is worked out afresh for its refusal alone. It sits inside the try because it reads
    // the store, so a failed read ends up in the same message as a failed cancellation.
    try {
        // The turn may have closed while the reason was chosen.
        if (const std::optional<QString> refusal = cancellationPlan(*state, {sale}).refusal) {
            showAppSnack(sheet, *refusal, AppSnackKind::error);
            co_return;
        }
        QCoro::Task<void> cancelling = state->sales().cancelSale(sale.uid, *reason);
        co_await std::move(cancelling);
    } catch (const std::exception &e) {
        failure = saleFailureText(e);
    }
    // The store has already answered by now. With the screen gone the result is just not
    // announced.
    if (!screen)
        co_return;
    if (!failure.isEmpty()) {
        // The sheet stays open after a failure, so the user can try again from it.
        if (sheetShown(sheet))
            showAppSnack(sheet, u"No se pudo cancelar la venta: "_s + failure, AppSnackKind::error);
        co_return;
    }
    if (!sheetShown(sheet))
        co_return;
    // The success message goes to the screen, since the sheet it would otherwise sit on has just
    // been closed.
    sheet->finish();
    showAppSnack(screen, u"Venta cancelada correctamente"_s, AppSnackKind::success);
}

// Uses the same items, stored tax and charged share as the detail's tax row, so both figures start
// from the same data.
std::vector<TaxBreakdownEntry>
SalesDetailActions::_buildTaxBreakdown(const Sale &sale, const ProductProvider &products,
                                       const EnterpriseProvider &enterprise)
{
    return PrintedTax::rows(sale.items, sale.tax, products, enterprise, sale.chargedShare());
}

// Combines three sources: the sale for figures and lines, the branch's ticket settings for texts
// and switches, and the branch itself where a setting is absent. It reads no store and prints
// nothing.
ReceiptValues SalesDetailActions::reprintValues(const Sale &sale, const Branch &branch,
                                                const TicketSettings &settings,
                                                std::vector<TaxBreakdownEntry> breakdown,
                                                const bool pricesIncludeTax)
{
    // Only an absent key falls back. A setting stored as an empty text is kept, so a slogan or
    // address blanked in the settings stays blank.
    const auto setting = [&settings](const QString &key, const QString &absent) {
        return settings.contains(key) ? settings.value(key) : absent;
    };
    // A switch is off only when its text is exactly "false". An absent key counts as on, so a
    // branch without settings prints the sections these switches control.
    const auto flag = [&settings](const QString &key) { return settings.value(key) != u"false"_s; };
    ReceiptValues values;
    values.address = setting(u"address"_s, branch.address);
    values.businessName = setting(u"businessName"_s, branch.name);
    values.phone = setting(u"phone"_s, QString());
    values.rfc = setting(u"rfc"_s, QString());
    values.slogan = setting(u"slogan"_s, QString());
    values.farewell = setting(u"farewell"_s, BranchProvider::kDefaultFarewell);
    values.amountReceived = sale.amountReceived;
    values.change = sale.change;
    // The discount it was sold with, so the reprint's figures add up as the receipt's did.
    values.discount = sale.discountAmount(pricesIncludeTax);
    values.subtotal = sale.subtotal;
    values.tax = sale.tax;
    values.total = sale.total;
    values.items = sale.items;
    values.logoPath = setting(u"logoPath"_s, QString());
    const std::optional<qint64> width = parseInteger(setting(u"paperWidth"_s, u"80"_s));
    // Reduced to the two widths used here: above 58 becomes 80, the rest 58. So 72 gives 80 and 50
    // gives 58, while an absent or unreadable width counts as 80.
    values.paperWidth = width.value_or(80) > 58 ? 80 : 58;
    // A stored label is printed as written; the plain method goes in lower case, such as
    // "efectivo".
    if (!sale.paymentLabel.isEmpty())
        values.paymentMethod = sale.paymentLabel;
    else
        values.paymentMethod = methodName(sale.paymentMethod).toLower();
    values.date = sale.date;
    values.folio = sale.folio.isEmpty() ? sale.uid : sale.folio;
    values.showAddress = flag(u"showAddress"_s);
    values.showPaymentDetails = flag(u"showPaymentDetails"_s);
    values.showPhone = flag(u"showPhone"_s);
    values.showRfc = flag(u"showRfc"_s);
    values.showTax = flag(u"showTax"_s);
    values.taxBreakdown = std::move(breakdown);
    return values;
}

QCoro::Task<void> SalesDetailActions::_reprintSale(const Sale sale)
{
    const QPointer<QWidget> screen = m_screen;
    if (!screen)
        co_return;
    const QPointer<AppState> state(m_state);
    std::optional<Branch> branch;
    // The branch is copied, not pointed to, because it is used again after the printer check, when
    // the provider's list may have been replaced.
    for (const Branch &candidate : state->branches().branches()) {
        if (candidate.uid == sale.branchId) {
            branch = candidate;
            break;
        }
    }
    if (!branch) {
        showAppSnack(screen, u"No se encontró la sucursal de la venta"_s, AppSnackKind::error);
        co_return;
    }
    // This reference belongs to the state's services, so after the first wait it is used only once
    // the state has been found alive again.
    const Preferences &preferences = *state->services().preferences;
    QCoro::Task<bool> checking = PrinterService::isConnected(preferences);
    const bool connected = co_await std::move(checking);
    if (!screen || !state)
        co_return;
    if (!connected) {
        showAppSnack(screen, u"No hay impresora conectada"_s, AppSnackKind::warning);
        co_return;
    }
    // Gathered after the printer check, so the ticket takes the settings in force now and nothing
    // is prepared when no printer answers.
    ReceiptValues values =
        reprintValues(sale, *branch, state->branches().getTicketSettingsForBranch(branch->uid),
                      _buildTaxBreakdown(sale, state->products(), state->enterprise()),
                      state->enterprise().pricesIncludeTax());
    QCoro::Task<bool> printing = PrinterService::printReceipt(preferences, std::move(values));
    const bool printed = co_await std::move(printing);
    if (!screen)
        co_return;
    // A false answer is the failure case; it leads to an error message and no second attempt is
    // made.
    if (printed)
        showAppSnack(screen, u"Ticket reenviado a impresión"_s, AppSnackKind::success);
    else
        showAppSnack(screen, u"No se pudo reimprimir el ticket"_s, AppSnackKind::error);
}

QCoro::Task<void> SalesDetailActions::_openReturnDialog(const QPointer<AppOverlay> sheet,
                                                        const Sale sale)
{
    const QPointer<QWidget> screen = m_screen;
    const QPointer<AppState> state(m_state);
    if (!sheetShown(sheet) || !state)
        co_return;
    std::vector<ReturnableSaleItem> items;
    try {
        // What earlier returns already took back is read from the store each time, so the dialog
        // offers what is left now and not what was left when the detail opened.
        items = buildReturnableItems(sale, state->sales().getReturnedQuantities(sale.uid));
    } catch (const std::exception &e) {
        showAppSnack(sheet,
                     u"No se pudieron leer las devoluciones de la venta: "_s + saleFailureText(e),
                     AppSnackKind::error);
        co_return;
    }
    if (items.empty()) {
        showAppSnack(sheet, u"No hay artículos pendientes por devolver"_s, AppSnackKind::info);
        co_return;
    }
    // A return paid in cash gives cash back: a turn must be open to take it from.
    SaleRefundPlan plan;
    // The items are not chosen yet, so the whole total is tried and only the refusal is used. A
    // sale of 300 paid partly in cash needs an open turn even if the user then returns a single
    // cheap item.
    plan.add(*state, sale, sale.total, false);
    if (plan.refusal) {
        showAppSnack(sheet, *plan.refusal, AppSnackKind::error);
        co_return;
    }
    // The dialog does the storing itself through returnAction() and answers whether it was stored;
    // this method only checks beforehand and reports afterwards.
    QCoro::Task<bool> dialog = SaleReturnDialog::open(
        sheet, std::move(items), returnAction(state, sale.uid), SaleReturnDialog::refundOf(sale));
    const bool stored = co_await std::move(dialog);
    // False means that nothing was stored, so the detail stays open without a message.
    if (!stored || !sheetShown(sheet) || !screen)
        co_return;
    sheet->finish();
    showAppSnack(screen, u"Devolución aplicada correctamente"_s, AppSnackKind::success);
}

// The uids and the callback are taken by value: the caller's selection may change or vanish while
// the dialog waits.
QCoro::Task<void> SalesDetailActions::_confirmCancelMany(const QStringList saleUids,
                                                         const std::function<void()> clear)
{
    const QPointer<QWidget> screen = m_screen;
    const QPointer<AppState> state(m_state);
    if (!screen || !state)
        co_return;
    const qint64 many = saleUids.size();
    const QString count = AppFormat::count(many, u"venta"_s, u"ventas"_s);
    // Every active sale's refund together, each sale's cash from its own register's turn.
    std::vector<Sale> active;
    SaleRefundPlan plan;
    try {
        // Sales that are no longer found, or are not active, add nothing to the refund shown to
        // the user.
        for (const QString &uid : saleUids) {
            std::optional<Sale> sale = state->sales().saleByUid(uid);
            if (sale && sale->status == TransactionStatus::active)
                active.push_back(std::move(*sale));
        }
        plan = cancellationPlan(*state, active);
    } catch (const std::exception &e) {
        showAppSnack(screen, u"No se pudieron leer las ventas: "_s + saleFailureText(e),
                     AppSnackKind::error);
        co_return;
    }
    // One refusal stops the whole batch before the question is asked: if one of five sales has no
    // open turn for its cash, none is cancelled.
    if (plan.refusal) {
        showAppSnack(screen, *plan.refusal, AppSnackKind::error);
        co_return;
    }
    QCoro::Task<std::optional<QString>> asking = showCancelReasonDialog(
        screen, CancelKind::venta, u"Cancelar "_s + count,
        u"Se cancelarán las ventas activas seleccionadas y su stock volverá al inventario."_s,
        u"Cancelar ventas"_s, u"Conservar ventas"_s,
        [state, plan]() -> QWidget * { return saleRefundSummary(*state, plan); });
    const std::optional<QString> reason = co_await std::move(asking);
    if (!reason || !screen || !state)
        co_return;
    // A turn may have closed while the reason was chosen.
    std::optional<QString> refusal;
    // The sales are the copies read earlier, but their returns and turns are read again. A failed
    // read becomes a refusal here, so both cases leave through the same message.
    try {
        refusal = cancellationPlan(*state, active).refusal;
    } catch (const std::exception &e) {
        refusal = u"No se pudieron leer las ventas: "_s + saleFailureText(e);
    }
    if (refusal) {
        showAppSnack(screen, *refusal, AppSnackKind::error);
        co_return;
    }
    int done = 0;
    // One sale at a time, each awaited before the next. If the third of five fails, the message
    // says that 2 of the 5 were cancelled and the loop ends.
    for (const QString &uid : saleUids) {
        try {
            QCoro::Task<void> cancelling = state->sales().cancelSale(uid, *reason);
            co_await std::move(cancelling);
        } catch (const std::exception &e) {
            // The ones before stay cancelled; the selection stays for another try.
            if (screen)
                showAppSnack(screen,
                             u"Se cancelaron "_s + QString::number(done) + u" de "_s + count +
                                 u". No se pudo cancelar la siguiente: "_s + saleFailureText(e),
                             AppSnackKind::error);
            co_return;
        }
        // With the screen or the state gone the loop stops, and the sales not reached yet are left
        // as they were.
        if (!screen || !state)
            co_return;
        ++done;
    }
    // Reached only when no cancellation failed, so a failed batch keeps its selection. The
    // callback may be empty and is tested before the call.
    if (clear)
        clear();
    if (screen)
        showAppSnack(screen, count + (many == 1 ? u" cancelada"_s : u" canceladas"_s),
                     AppSnackKind::success);
}

void SalesDetailActions::_showRegisterAbonoDialog(const Sale &sale)
{
    // The opener can be replaced or emptied after the button was drawn, and calling an empty
    // std::function would throw, so it is tested again here.
    if (m_screen && SaleCreditSlot::registerAbono())
        SaleCreditSlot::registerAbono()(m_screen, *m_state, sale);
}
