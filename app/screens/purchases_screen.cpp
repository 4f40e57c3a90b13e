/*
 * Lists the recorded purchases and lets a user with the right permission cancel them or start a
 * new one. Provider signals ask for a queued rebuild, which reads the inventory again and hands
 * the list its columns, callbacks and rows. Tapping a row opens a detail sheet, whose cancel
 * button leads to the single cancellation; the selection bar leads to the bulk one. Both ask for a
 * reason first, then call the inventory provider and reload the products. These flows are
 * coroutines, so the screen or a provider may be gone after a wait: guarded pointers are checked
 * before either is used again.
 */
#include "app/screens/purchases_screen.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/models/supplier.h"
#include "app/models/warehouse.h"
#include "app/providers/app_state.h"
#include "app/providers/auth_provider.h"
#include "app/providers/branch_provider.h"
#include "app/providers/enterprise_provider.h"
#include "app/providers/inventory_provider.h"
#include "app/providers/product_provider.h"
#include "app/repositories/inventory_operation_exception.h"
#include "app/screens/purchase_orders_screen.h"
#include "app/screens/purchase_scanner/purchase_scan_item.h"
#include "app/screens/purchase_scanner_wizard.h"
#include "app/utils/app_format.h"
#include "app/utils/quantity_format.h"
#include "app/widgets/common/app_overlay.h"
#include "app/widgets/common/app_snack.h"
#include "app/widgets/common/cancel_reason_dialog.h"
#include "app/widgets/common/entity_sheet.h"
#include "app/widgets/common/kit_buttons.h"
#include "app/widgets/common/kit_label.h"
#include "app/widgets/common/material_icons.h"
#include "app/widgets/navigation/page_stack.h"
#include "app/widgets/ui/app_badge.h"
#include "app/widgets/ui/app_scaffold.h"
#include "app/widgets/ui/data_list_view.h"
#include "app/widgets/ui/detail_row.h"
#include "app/widgets/ui/empty_state_widget.h"

using namespace Qt::StringLiterals;

namespace {

// The current user's and branch's uids, empty when there are none.
std::pair<QString, QString> actorOf(AppState &state)
{
    // Either may be absent, so each uid falls back to an empty string on its own: a user without a
    // current branch still gives their uid.
    const std::optional<User> &user = state.auth().currentUser();
    const std::optional<Branch> &branch = state.branches().currentBranch();
    return {user ? user->uid : QString(), branch ? branch->uid : QString()};
}

// Turns a failed cancellation into the text of the error snack. Both cancellation coroutines use
// it, the bulk one with the purchase's name in front.
QString cancelFailureText(const std::exception &failure)
{
    // An inventory refusal carries its own message, which is shown as it is. The cast is on a
    // pointer, so another exception type gives null here instead of throwing.
    if (const auto *refused = dynamic_cast<const InventoryOperationException *>(&failure))
        return refused->message();
    // Other failures are not worded for the user: the detail goes to the log and the screen shows
    // a general sentence.
    qDebug().noquote() << u"[Compras] Cancelación fallida: "_s + QString::fromUtf8(failure.what());
    return u"No se pudo cancelar la compra. Intenta de nuevo."_s;
}

} // namespace

// Builds the fixed widgets once; what depends on data or permissions is left to rebuild(), which
// runs last because it needs the scaffold, the list and the empty state in place.
PurchasesScreen::PurchasesScreen(AppState &state, QWidget *parent) : QWidget(parent), m_state(state)
{
    // Starts without a button. The first rebuild() swaps it for one with "Nueva compra" if the
    // user may record purchases.
    m_empty = new EmptyStateWidget(AppIconName::receipt, u"Sin compras aún"_s,
                                   u"Las compras registradas aparecerán aquí."_s);
    m_list = new DataListView(m_empty);
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_list);

    AppScaffold::Inputs inputs;
    inputs.title = u"Compras"_s;
    inputs.body = body;
    m_scaffold = new AppScaffold(inputs);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_scaffold);

    // Purchases, the signed-in user's permissions and the enterprise's suppliers, warehouses and
    // settings all shape the screen, so a change in any of the three providers schedules a rebuild
    // instead of running it inside the signal.
    const auto schedule = [this] { m_rebuildQueue.schedule(); };
    connect(&state.inventory(), &InventoryProvider::changed, this, schedule);
    connect(&state.auth(), &AuthProvider::changed, this, schedule);
    connect(&state.enterprise(), &EnterpriseProvider::changed, this, schedule);
    rebuild();
}

// Only exactly one takes the singular: 1 gives "1 compra registrada." and 0 gives "0 compras
// registradas."
QString PurchasesScreen::subtitleFor(const std::size_t count)
{
    return QString::number(count) +
           (count == 1 ? u" compra registrada"_s : u" compras registradas"_s) + u"."_s;
}

// The switch has no default, so a compiler can warn when a status is added without a text. The
// empty string after it is reached only by a value outside the three cases.
QString PurchasesScreen::statusText(const TransactionStatus status)
{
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

// Only a cancelled purchase gets the secondary badge; active and returned ones share the outline
// and are told apart by statusText().
AppBadgeVariant PurchasesScreen::statusVariant(const TransactionStatus status)
{
    return status == TransactionStatus::cancelled ? AppBadgeVariant::secondary
                                                  : AppBadgeVariant::outline;
}

// The count is of the purchases that can still be cancelled, not of the selected rows; see the
// bulk action in rebuild().
QString PurchasesScreen::bulkCancelText(const int count)
{
    return u"Cancelar ("_s + QString::number(count) + u")"_s;
}

QString PurchasesScreen::cancelManyTitle(const int count)
{
    return u"Cancelar "_s + AppFormat::count(count, u"compra"_s, u"compras"_s);
}

// The single case is written out whole because the participle must agree too: "cancelada" for one,
// "canceladas" for several.
QString PurchasesScreen::cancelManyDone(const int count)
{
    return count == 1 ? u"1 compra cancelada"_s
                      : AppFormat::count(count, u"compra"_s, u"compras"_s) + u" canceladas"_s;
}

QString PurchasesScreen::nameOf(const Purchase &purchase)
{
    return purchasescan::purchaseName(purchase.uid);
}

// Falls back from the product's name to its id and then to "S/N". A value that is present but
// empty counts as missing, so the row is never left without a label.
QString PurchasesScreen::lineLabel(const PurchaseItem &line)
{
    if (line.productName && !line.productName->isEmpty())
        return *line.productName;
    if (line.productId && !line.productId->isEmpty())
        return *line.productId;
    return u"S/N"_s;
}

// The amount is multiplied from the unformatted quantity and cost, and only the result is
// formatted: 3 at 4.50 gives 13.50. Working from the displayed texts could carry their rounding
// into the amount.
QString PurchasesScreen::lineText(const PurchaseItem &line)
{
    const AppCurrency &currency = AppFormat::currency();
    return formatQuantity(line.quantity) + u" x "_s + currency.format(line.unitCost) + u" = "_s +
           currency.format(line.quantity * line.unitCost);
}

// One permission governs both recording and cancelling. rebuild() uses it for the buttons and the
// selection, _showPurchaseDetails() for the sheet's cancel button.
bool PurchasesScreen::mayAct() const
{
    return m_state.auth().can(PermissionAction::createPurchase);
}

// Searches the enterprise's loaded suppliers by uid. One that matches but has an empty name is
// treated like one that is absent, so the sheet shows the fallback text instead of a blank.
QString PurchasesScreen::supplierName(const QString &uid) const
{
    for (const Supplier &supplier : m_state.enterprise().suppliers()) {
        if (supplier.uid == uid && !supplier.name.isEmpty())
            return supplier.name;
    }
    return u"Proveedor no encontrado"_s;
}

// Follows the same rule as supplierName(): no match, or a match without a name, gives the fallback
// text.
QString PurchasesScreen::warehouseName(const QString &uid) const
{
    for (const Warehouse &warehouse : m_state.enterprise().warehouses()) {
        if (warehouse.uid == uid && !warehouse.name.isEmpty())
            return warehouse.name;
    }
    return u"Almacén no encontrado"_s;
}

// Rebuilds the header, columns, callbacks and rows from the providers' current state. It can be
// run again at any time: the scaffold, the list widget and their layout stay, and only their
// content is replaced.
void PurchasesScreen::rebuild()
{
    // This run already reads the latest state, so a rebuild still waiting in the queue is dropped.
    m_rebuildQueue.cancel();
    const InventoryProvider &inventory = m_state.inventory();
    const bool act = mayAct();
    const std::vector<Purchase> &purchases = inventory.purchases();
    m_subtitle = subtitleFor(purchases.size());

    QList<AppAction> actions;
    // Purchase orders depend on the enterprise's setting, not on the user's permission; the two
    // ways of recording a purchase below depend on the permission.
    if (m_state.enterprise().comprasConOrden())
        actions.append({u"Órdenes de compra"_s,
                        MaterialIcons::icon(u"assignment"_s, &AppColors::foreground),
                        [this] { _openOrders(); }});
    if (act)
        actions.append({u"Escanear compra"_s,
                        MaterialIcons::icon(u"document_scanner"_s, &AppColors::foreground),
                        [this] { _openScanner(false); }});
    // Left without a value for users who may not record purchases, so the header receives no main
    // action.
    std::optional<AppAction> primary;
    if (act)
        primary =
            AppAction{u"Nueva compra"_s, MaterialIcons::icon(u"note_add"_s, &AppColors::foreground),
                      [this] { _openScanner(true); }};
    m_scaffold->setActions(actions);
    m_scaffold->setHeader(u"Compras"_s, m_subtitle, primary);

    QList<DataColumnDef<Purchase>> columns;
    DataColumnDef<Purchase> name;
    name.label = u"Compra"_s;
    name.flex = 3;
    name.cell = [](const Purchase &p) { return nameOf(p); };
    columns.append(name);
    DataColumnDef<Purchase> date;
    date.label = u"Fecha"_s;
    date.flex = 2;
    date.cell = [](const Purchase &p) { return AppFormat::date(p.date); };
    columns.append(date);
    DataColumnDef<Purchase> status;
    status.label = u"Estado"_s;
    status.flex = 2;
    status.cell = [](const Purchase &p) { return statusText(p.status); };
    status.look = [](const Purchase &p) {
        DataCellLook look;
        look.badge = statusVariant(p.status);
        return look;
    };
    columns.append(status);
    DataColumnDef<Purchase> total;
    total.label = u"Total"_s;
    total.flex = 2;
    total.numeric = true;
    total.cell = [](const Purchase &p) { return AppFormat::money(p.total); };
    columns.append(total);

    DataListOptions<Purchase> options;
    // Loading is passed along with the rows, so the list can tell purchases still on their way
    // from there being none.
    options.loading = inventory.isLoading();
    options.onTap = [this](const Purchase &p) { _showPurchaseDetails(p); };
    // Without the permission neither a selection key nor bulk actions are set, as cancelling is
    // the only thing a selection is used for.
    if (act) {
        options.selectionKey = [](const Purchase &p) { return p.uid; };
        options.bulkActions = [this](const QList<Purchase> &selected,
                                     const std::function<void()> &clear) {
            // Already cancelled purchases may be part of the selection but are left out here. With
            // four rows selected, one of them cancelled, the button reads "Cancelar (3)" and three
            // purchases go on to _confirmCancelMany().
            std::vector<Purchase> open;
            for (const Purchase &p : selected) {
                if (p.status != TransactionStatus::cancelled)
                    open.push_back(p);
            }
            QPushButton *cancel =
                kitButton(bulkCancelText(int(open.size())), KitButtonVariant::destructive);
            cancel->setObjectName(u"PurchasesBulkCancel"_s);
            cancel->setIcon(AppIcons::icon(AppIconName::trash, &AppColors::destructive));
            // A selection made up only of cancelled purchases leaves nothing to do: the button
            // stays visible, reads "Cancelar (0)" and cannot be pressed.
            cancel->setEnabled(!open.empty());
            // The click comes after this callback has returned, so the purchases and the clear
            // function are captured by value.
            connect(cancel, &QPushButton::clicked, this,
                    [this, open, clear] { _confirmCancelMany(open, clear); });
            return QList<QWidget *>{cancel};
        };
    }

    // The empty state offers the manual wizard only to those who may record purchases.
    if (bool(m_empty->actionButton()) != act) {
        // Replaced only when the permission and the button's presence disagree, so an ordinary
        // data change keeps the widget. m_empty must follow the new one, since the next rebuild()
        // asks it for its button.
        m_empty = new EmptyStateWidget(
            AppIconName::receipt, u"Sin compras aún"_s,
            u"Las compras registradas aparecerán aquí."_s, act ? u"Nueva compra"_s : QString(),
            act ? std::function<void()>([this] { _openScanner(true); }) : std::function<void()>());
        m_list->setEmptyState(m_empty);
    }
    m_list->setItems(QList<Purchase>(purchases.cbegin(), purchases.cend()), columns, options);
}

// `manual` picks the wizard's mode: true from "Nueva compra" in the header or the empty state,
// false from "Escanear compra".
PurchaseScannerWizard *PurchasesScreen::_openScanner(const bool manual)
{
    PurchaseWizardConfig config;
    config.manual = manual;
    return PurchaseScannerWizard::open(this, m_state, config);
}

PurchaseOrdersScreen *PurchasesScreen::_openOrders()
{
    PageStack *stack = PageStack::of(this);
    // Outside a page stack there is nowhere to push the screen. This is checked before creating
    // it, so no orphan widget is left behind, and callers must expect null.
    if (!stack)
        return nullptr;
    auto *orders = new PurchaseOrdersScreen(m_state);
    stack->push(orders, PageStack::settingsOf(this));
    return orders;
}

// Takes the purchase by value: the coroutine is suspended while the sheet is open, and a rebuild
// in that time may replace the list's rows. The sheet therefore shows the purchase as it was when
// tapped.
QCoro::Task<void> PurchasesScreen::_showPurchaseDetails(const Purchase purchase)
{
    QPointer<PurchasesScreen> self(this);
    // Decided once, on opening. When it is false no actions are set, and the sheet is for reading
    // only.
    const bool cancellable = mayAct() && purchase.status != TransactionStatus::cancelled;
    // The names are looked up before the sheet is built, so its content callback needs neither
    // this screen nor the provider.
    const QString supplier = supplierName(purchase.supplierId);
    const QString warehouse = warehouseName(purchase.warehouseId);
    EntitySheetOptions options;
    if (cancellable) {
        options.actions = [self, purchase](AppOverlay &overlay) -> QWidget * {
            QPushButton *cancel = kitButton(u"Cancelar compra"_s, KitButtonVariant::destructive);
            // The button's handler may outlive the sheet or the screen, so it holds both through
            // guarded pointers and checks each one separately.
            QPointer<AppOverlay> sheet(&overlay);
            QObject::connect(cancel, &QPushButton::clicked, cancel, [self, sheet, purchase] {
                // The sheet closes first.
                if (sheet)
                    sheet->finish();
                if (self)
                    self->_confirmCancelPurchase(purchase);
            });
            return cancel;
        };
    }
    QCoro::Task<QVariant> sheet = showEntitySheet(
        this, nameOf(purchase),
        [purchase, supplier, warehouse](AppOverlay &) -> QWidget * {
            auto *box = new QWidget;
            auto *column = new QVBoxLayout(box);
            column->setContentsMargins(0, 0, 0, 0);
            column->setSpacing(0);
            column->addWidget(new DetailRow(u"Fecha"_s, AppFormat::dateTime(purchase.date)));
            column->addWidget(new DetailRow(u"Proveedor"_s, supplier));
            column->addWidget(new DetailRow(u"Almacén"_s, warehouse));
            column->addWidget(new DetailRow(u"Estado"_s, statusText(purchase.status)));
            // The reason row needs all three: a cancelled status, a stored reason, and one that is
            // not empty.
            if (purchase.status == TransactionStatus::cancelled && purchase.motivoCancelacion &&
                !purchase.motivoCancelacion->isEmpty())
                column->addWidget(
                    new DetailRow(u"Motivo de cancelación"_s, *purchase.motivoCancelacion));
            column->addSpacing(16);
            column->addWidget(new KitLabel(u"Artículos"_s, &AppTextTheme::titleSmall));
            column->addSpacing(4);
            for (const PurchaseItem &line : purchase.items)
                column->addWidget(new DetailRow(lineLabel(line), lineText(line), true));
            column->addWidget(
                new DetailRow(u"Total"_s, AppFormat::money(purchase.total), true, true));
            return box;
        },
        options);
    co_await std::move(sheet);
}

// Cancels one purchase after asking for a reason. The order matters: the dialog first, then the
// reversal, and the product reload only once the reversal has succeeded.
QCoro::Task<void> PurchasesScreen::_confirmCancelPurchase(const Purchase purchase)
{
    QPointer<PurchasesScreen> self(this);
    QCoro::Task<std::optional<QString>> asking = showCancelReasonDialog(
        this, CancelKind::compra, u"Cancelar compra"_s,
        u"Se revertirá el inventario asociado a esta compra. ¿Deseas continuar?"_s,
        u"Cancelar compra"_s, u"Volver"_s);
    const std::optional<QString> reason = co_await std::move(asking);
    // No reason means the dialog was dismissed. The screen is checked as well, because the next
    // lines reach the providers through its m_state.
    if (!reason || !self)
        co_return;
    // Read after the dialog, so the cancellation carries the user and branch current at the moment
    // of confirming.
    const auto [userUid, branchUid] = actorOf(m_state);
    // Taken before the wait so that the reload below does not go through this screen: if the user
    // leaves meanwhile, the products are still refreshed.
    QPointer<ProductProvider> catalogue(&m_state.products());
    try {
        QCoro::Task<void> cancelling =
            m_state.inventory().cancelPurchase(purchase.uid, userUid, branchUid, *reason);
        co_await std::move(cancelling);
    } catch (const std::exception &e) {
        // Nothing changed: the purchase and its stock are as they were.
        if (self)
            showAppSnack(this, cancelFailureText(e), AppSnackKind::error);
        co_return;
    }
    // The stock shown elsewhere follows the reversal.
    if (catalogue)
        catalogue->loadProducts();
}

// Cancels the purchases one after another under a single reason. Both parameters are values
// because the button that supplied them may be gone before the work ends.
QCoro::Task<void> PurchasesScreen::_confirmCancelMany(const std::vector<Purchase> purchases,
                                                      const std::function<void()> clearSelection)
{
    const int count = int(purchases.size());
    if (count == 0)
        co_return;
    QPointer<PurchasesScreen> self(this);
    QCoro::Task<std::optional<QString>> asking = showCancelReasonDialog(
        this, CancelKind::compra, cancelManyTitle(count),
        u"Se revertirá el inventario asociado a las compras seleccionadas. ¿Deseas continuar?"_s,
        u"Cancelar compras"_s, u"Volver"_s);
    const std::optional<QString> reason = co_await std::move(asking);
    if (!reason || !self)
        co_return;
    // The same user and branch are used for the whole batch, even if either changes while it runs.
    const auto [userUid, branchUid] = actorOf(m_state);
    QPointer<InventoryProvider> inventory(&m_state.inventory());
    QPointer<ProductProvider> catalogue(&m_state.products());
    // Counts the successes so that a failure knows whether any stock has already changed. If the
    // second of three fails, `done` is 1: the products are reloaded and the third is never
    // attempted.
    int done = 0;
    for (const Purchase &purchase : purchases) {
        // Checked on each turn because every cancellation is a wait during which the provider may
        // go. The screen is not required here, so leaving it does not stop the batch.
        if (!inventory)
            co_return;
        try {
            QCoro::Task<void> cancelling =
                inventory->cancelPurchase(purchase.uid, userUid, branchUid, *reason);
            co_await std::move(cancelling);
        } catch (const std::exception &e) {
            // The ones before stay cancelled; the rest are not tried.
            if (done > 0 && catalogue)
                catalogue->loadProducts();
            // Names the purchase that failed, since the user picked several. The selection is not
            // cleared on this path.
            if (self)
                showAppSnack(this, nameOf(purchase) + u": "_s + cancelFailureText(e),
                             AppSnackKind::error);
            co_return;
        }
        ++done;
    }
    // One reload after the loop covers the whole batch, instead of one for each purchase.
    if (catalogue)
        catalogue->loadProducts();
    if (clearSelection)
        clearSelection();
    if (self)
        showAppSnack(this, cancelManyDone(count), AppSnackKind::success);
}
