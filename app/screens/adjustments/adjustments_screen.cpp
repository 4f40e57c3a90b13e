/*
 * Lists the recorded adjustments in a table, with a detail sheet for each and a way to cancel it.
 * Changes in the inventory or in the session queue a rebuild(), which reads the providers again
 * and sets the actions, header, empty state and rows. Tapping a row opens the detail; its cancel
 * button closes that sheet and starts _cancelAdjustment(), which asks for a reason, has the
 * inventory provider undo the adjustment and reloads the products. Both coroutines own a copy of
 * the adjustment, so a rebuild of the list while they wait does not affect them.
 */
#include "app/screens/adjustments/adjustments_screen.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/models/branch.h"
#include "app/models/product.h"
#include "app/models/warehouse.h"
#include "app/providers/app_state.h"
#include "app/providers/auth_provider.h"
#include "app/providers/branch_provider.h"
#include "app/providers/enterprise_provider.h"
#include "app/providers/inventory_provider.h"
#include "app/providers/product_provider.h"
#include "app/repositories/inventory_operation_exception.h"
#include "app/screens/adjustments/adjustment_form_page.h"
#include "app/screens/adjustments/adjustment_rules.h"
#include "app/screens/adjustments/adjustment_scanner_wizard.h"
#include "app/utils/app_format.h"
#include "app/widgets/common/app_overlay.h"
#include "app/widgets/common/app_snack.h"
#include "app/widgets/common/cancel_reason_dialog.h"
#include "app/widgets/common/entity_sheet.h"
#include "app/widgets/common/kit_buttons.h"
#include "app/widgets/common/kit_label.h"
#include "app/widgets/common/material_icons.h"
#include "app/widgets/ui/app_scaffold.h"
#include "app/widgets/ui/data_list_view.h"
#include "app/widgets/ui/detail_row.h"
#include "app/widgets/ui/empty_state_widget.h"
#include "app/widgets/ui/row_group.h"

using namespace Qt::StringLiterals;
using namespace adjustments;

namespace {

// A line of the detail: the product, its lot under it, the change at the end.
QWidget *lineRow(const QString &name, const std::optional<QString> &lot, const double change)
{
    auto *row = new QWidget;
    row->setObjectName(u"AdjustmentDetailLine"_s);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(14, 10, 14, 10);
    layout->setSpacing(12);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *title = new KitLabel(name, &AppTextTheme::bodyMedium);
    title->setWordWrap(true);
    texts->addWidget(title);
    // Without a lot the row has the name alone, with no blank line under it.
    if (lot)
        texts->addWidget(
            new KitLabel(*lot, &AppTextTheme::bodySmall, &AppColors::mutedForeground));
    layout->addLayout(texts, 1);
    auto *amount = new KitLabel(AppFormat::number(change), &AppTextTheme::bodyMedium);
    amount->setTabular(true);
    layout->addWidget(amount, 0, Qt::AlignVCenter);
    return row;
}

} // namespace

AdjustmentsScreen::AdjustmentsScreen(AppState &state, QWidget *parent)
    : QWidget(parent), m_state(state)
{
    // Starts without an action. The rebuild() at the end of the constructor replaces it if the
    // user may create adjustments.
    m_empty = new EmptyStateWidget(AppIconName::inventory, u"Sin ajustes aún"_s,
                                   u"Los ajustes de inventario aparecerán aquí."_s);
    m_list = new DataListView(m_empty);
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_list);

    AppScaffold::Inputs inputs;
    inputs.title = u"Ajustes de inventario"_s;
    inputs.body = body;
    m_scaffold = new AppScaffold(inputs);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_scaffold);

    // Both providers matter: the inventory supplies the rows, and the session decides which
    // actions are offered. Having this screen as the receiver ends the connections when it is
    // destroyed.
    const auto schedule = [this] { m_rebuildQueue.schedule(); };
    connect(&state.inventory(), &InventoryProvider::changed, this, schedule);
    connect(&state.auth(), &AuthProvider::changed, this, schedule);
    // Called directly and not through the queue, so the screen already has its content when the
    // constructor returns.
    rebuild();
}

// Also decides whether the detail offers to cancel an adjustment, not only whether one can be
// created.
bool AdjustmentsScreen::mayCreate() const
{
    return m_state.auth().can(PermissionAction::createAdjustment);
}

// Needs both permissions because the import ends in the form that creates an adjustment.
bool AdjustmentsScreen::mayImport() const
{
    return mayCreate() && m_state.auth().can(PermissionAction::useAi);
}

// An unknown warehouse gives back its uid, so the detail still shows which one was meant.
QString AdjustmentsScreen::warehouseName(const QString &uid) const
{
    for (const Warehouse &warehouse : m_state.enterprise().warehouses()) {
        if (warehouse.uid == uid)
            return warehouse.name;
    }
    return uid;
}

// Sets everything from the providers' present state, so it may run at any time and any number of
// times.
void AdjustmentsScreen::rebuild()
{
    // A rebuild still waiting in the queue would only repeat this one.
    m_rebuildQueue.cancel();
    const InventoryProvider &inventory = m_state.inventory();
    const bool create = mayCreate();
    const std::vector<InventoryAdjustment> &list = inventory.adjustments();
    m_subtitle = subtitleFor(list.size());

    QList<AppAction> actions;
    if (mayImport())
        actions.append({u"Importar con IA"_s,
                        MaterialIcons::icon(u"document_scanner"_s, &AppColors::foreground),
                        [this] { _openScanner(); }});
    // Left empty when the user may not create, and passed on so that an earlier button does not
    // outlive the permission.
    std::optional<AppAction> primary;
    if (create)
        primary = AppAction{u"Nuevo ajuste"_s, MaterialIcons::icon(u"tune"_s, &AppColors::foreground),
                            [this] { _openForm(); }};
    m_scaffold->setActions(actions);
    m_scaffold->setHeader(u"Ajustes de inventario"_s, m_subtitle, primary);

    QList<DataColumnDef<InventoryAdjustment>> columns;
    DataColumnDef<InventoryAdjustment> name;
    name.label = u"Ajuste"_s;
    name.flex = 2;
    name.cell = [](const InventoryAdjustment &a) { return shortName(a.uid); };
    columns.append(name);
    DataColumnDef<InventoryAdjustment> reason;
    reason.label = u"Motivo"_s;
    reason.flex = 3;
    // One line: the list cuts it with an ellipsis.
    reason.cell = [](const InventoryAdjustment &a) {
        // Works on a copy, because replace() changes the string in place and the adjustment is
        // const. A reason "Merma\nlote 3" is listed as "Merma lote 3", while the detail shows it
        // unaltered.
        return QString(a.reason).replace(u'\n', u' ');
    };
    columns.append(reason);
    DataColumnDef<InventoryAdjustment> count;
    count.label = u"Productos"_s;
    count.flex = 1;
    count.numeric = true;
    // Counts lines, not distinct products: one product adjusted in two lots, on two lines, shows
    // as 2.
    count.cell = [](const InventoryAdjustment &a) { return QString::number(a.items.size()); };
    columns.append(count);
    DataColumnDef<InventoryAdjustment> date;
    date.label = u"Fecha"_s;
    date.flex = 2;
    date.cell = [](const InventoryAdjustment &a) { return AppFormat::date(a.date); };
    columns.append(date);

    DataListOptions<InventoryAdjustment> options;
    options.loading = inventory.isLoading();
    // The task is dropped, and the coroutine runs on with its own copy of the tapped adjustment.
    options.onTap = [this](const InventoryAdjustment &a) { _showAdjustmentDetail(a); };

    // The empty state offers the form only to those who may record adjustments.
    if (bool(m_empty->actionButton()) != create) {
        // Made anew only when the presence of the button and the permission disagree, for example
        // after a change of user; other rebuilds keep the same widget.
        m_empty = new EmptyStateWidget(
            AppIconName::inventory, u"Sin ajustes aún"_s,
            u"Los ajustes de inventario aparecerán aquí."_s, create ? u"Nuevo ajuste"_s : QString(),
            create ? std::function<void()>([this] { _openForm(); }) : std::function<void()>());
        m_list->setEmptyState(m_empty);
    }
    // The rows are copied into a list of their own, in the provider's order.
    m_list->setItems(QList<InventoryAdjustment>(list.cbegin(), list.cend()), columns, options);
}

AdjustmentFormPage *AdjustmentsScreen::_openForm()
{
    return AdjustmentFormPage::open(this, m_state);
}

// Returns null when this screen is not inside a page stack.
AdjustmentScannerWizard *AdjustmentsScreen::_openScanner()
{
    return AdjustmentScannerWizard::open(this, m_state);
}

// Gathers all the texts before the sheet opens, so the builder below works from copies and needs
// neither the screen nor the providers.
QCoro::Task<void> AdjustmentsScreen::_showAdjustmentDetail(const InventoryAdjustment adjustment)
{
    QPointer<AdjustmentsScreen> self(this);
    // Only an active adjustment can be cancelled, so one already cancelled opens without the
    // button.
    const bool cancellable = mayCreate() && adjustment.status == TransactionStatus::active;
    const QString warehouse = warehouseName(adjustment.warehouseId);
    // The lines' names, read now from the catalogue.
    std::vector<std::pair<QString, std::optional<QString>>> names;
    const ProductProvider &products = m_state.products();
    // Holds the provider by reference, which is fine because it is used only in the loop below,
    // before the coroutine first waits.
    const ProductLookup find = [&products](const QString &uid) {
        return products.productByUid(uid);
    };
    // Adds one entry per line, in order: the builder relies on names[i] belonging to items[i].
    for (const AdjustmentItem &line : adjustment.items)
        names.emplace_back(lineName(line, find), lotLabel(line));

    EntitySheetOptions options;
    options.description = AppFormat::dateTime(adjustment.date);
    if (cancellable) {
        options.actions = [self, adjustment](AppOverlay &overlay) -> QWidget * {
            QPushButton *cancel = kitButton(u"Cancelar ajuste"_s, KitButtonVariant::destructive);
            // The click comes later, when the sheet or the screen may be gone, so both are held as
            // QPointers and tested separately.
            QPointer<AppOverlay> sheet(&overlay);
            QObject::connect(cancel, &QPushButton::clicked, cancel, [self, sheet, adjustment] {
                // The sheet is closed first, so that the dialog asking for the reason opens over
                // the screen and not over the detail.
                if (sheet)
                    sheet->finish();
                if (self)
                    self->_cancelAdjustment(adjustment);
            });
            return cancel;
        };
    }
    QCoro::Task<QVariant> sheet = showEntitySheet(
        this, shortName(adjustment.uid),
        [adjustment, warehouse, names](AppOverlay &) -> QWidget * {
            auto *box = new QWidget;
            auto *column = new QVBoxLayout(box);
            column->setContentsMargins(0, 0, 0, 0);
            column->setSpacing(0);
            column->addWidget(new DetailRow(u"Almacén"_s, warehouse));
            column->addWidget(new DetailRow(u"Motivo"_s, adjustment.reason));
            column->addSpacing(16);
            column->addWidget(new KitLabel(u"Artículos"_s, &AppTextTheme::titleSmall));
            column->addSpacing(6);
            QList<QWidget *> rows;
            // A line with no recorded change is shown as 0.
            for (std::size_t i = 0; i < adjustment.items.size(); ++i)
                rows.append(lineRow(names[i].first, names[i].second,
                                    adjustment.items[i].quantityChange.value_or(0)));
            column->addWidget(new RowGroup(rows));
            return box;
        },
        options);
    // The sheet's result is not used; cancelling is started by the button's own handler.
    co_await std::move(sheet);
}

// Asks for a reason, then cancels. It does not touch the table: the rows follow when the inventory
// provider reports a change.
QCoro::Task<void> AdjustmentsScreen::_cancelAdjustment(const InventoryAdjustment adjustment)
{
    QPointer<AdjustmentsScreen> self(this);
    QCoro::Task<std::optional<QString>> asking = showCancelReasonDialog(
        this, CancelKind::ajuste, u"Cancelar ajuste"_s,
        u"Se revertirá el inventario asociado a este ajuste. ¿Deseas continuar?"_s,
        u"Sí, cancelar"_s, u"No"_s);
    const std::optional<QString> reason = co_await std::move(asking);
    // No reason means the user backed out, and nothing has been changed yet.
    if (!reason || !self)
        co_return;
    const std::optional<User> &user = m_state.auth().currentUser();
    const std::optional<Branch> &branch = m_state.branches().currentBranch();
    // Taken before the wait, because afterwards m_state can be reached only if the screen still
    // exists. With this pointer the products are reloaded even when the user has left the screen.
    QPointer<ProductProvider> catalogue(&m_state.products());
    try {
        // With no user or no current branch, an empty string is passed in place of the uid.
        QCoro::Task<void> cancelling = m_state.inventory().cancelAdjustment(
            adjustment.uid, user ? user->uid : QString(), branch ? branch->uid : QString(),
            *reason);
        // A failure of the cancellation is rethrown here, inside the try, and so skips the reload
        // at the end.
        co_await std::move(cancelling);
    } catch (const std::exception &e) {
        // Nothing changed: the adjustment and its stock are as they were.
        QString text = u"No se pudo cancelar el ajuste. Intenta de nuevo."_s;
        // A refusal carries a message meant for the user and is shown as it is. Other failures go
        // to the log and the user sees the general sentence.
        if (const auto *refused = dynamic_cast<const InventoryOperationException *>(&e))
            text = refused->message();
        else
            qDebug().noquote() << u"[Ajustes] Cancelación fallida: "_s +
                                      QString::fromUtf8(e.what());
        if (self)
            showAppSnack(this, text, AppSnackKind::error);
        co_return;
    }
    // The stock shown elsewhere follows the reversal.
    if (catalogue)
        catalogue->loadProducts();
}
