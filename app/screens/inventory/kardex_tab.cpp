#include "app/screens/inventory/kardex_tab.h"

#include <QHash>
#include <QPointer>
#include <QVBoxLayout>

#include "app/providers/app_state.h"
#include "app/providers/enterprise_provider.h"
#include "app/providers/inventory_provider.h"
#include "app/providers/product_provider.h"
#include "app/screens/inventory/inventory_filters_sheet.h"
#include "app/services/app_log.h"
#include "app/services/sync/sync_service.h"
#include "app/utils/app_format.h"
#include "app/widgets/common/kit_label.h"
#include "app/widgets/ui/app_scaffold.h"
#include "app/widgets/ui/data_list_view.h"
#include "app/widgets/ui/empty_state_widget.h"
#include "app/widgets/ui/filters_button.h"
#include "app/widgets/ui/search_field.h"
#include "app/widgets/ui/search_filters_bar.h"
#include "platform/core/date_time.h"

using namespace Qt::StringLiterals;

namespace {

QDate kardexToday()
{
    const DateTime now = DateTime::now();
    return QDate(now.year(), now.month(), now.day());
}

AppIconName movementIcon(const MovementType type)
{
    switch (type) {
    case MovementType::sale:
        return AppIconName::priceTag;
    case MovementType::purchase:
        return AppIconName::cartPlus;
    case MovementType::transferIn:
    case MovementType::transferOut:
        return AppIconName::swapHoriz;
    case MovementType::adjustment:
        break;
    }
    return AppIconName::tune;
}

} // namespace

KardexTab::KardexTab(AppState &state, QWidget *parent)
    : QWidget(parent), m_state(state), m_bar(new SearchFiltersBar(
                                           new SearchField(
                                               [this](const QString &text) {
                                                   m_filters.search = text;
                                                   rebuild();
                                               },
                                               u"Buscar por producto, motivo o referencia"_s),
                                           [this] { openFilters(); }, 0)),
      m_summary(new KitLabel(QString(), &AppTextTheme::bodySmall)),
      m_list(new DataListView(
          new EmptyStateWidget(AppIconName::history, u"Sin movimientos"_s,
                               u"No hay movimientos para los filtros seleccionados."_s)))
{
    const int gutter = AppScaffold::gutter(this);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 12, 0, 0);
    column->setSpacing(8);
    auto *top = new QVBoxLayout;
    top->setContentsMargins(gutter, 0, gutter, 0);
    top->setSpacing(8);
    top->addWidget(m_bar);
    top->addWidget(m_summary);
    column->addLayout(top);
    column->addWidget(m_list, 1);

    connect(&state.inventory(), &InventoryProvider::changed, this, &KardexTab::scheduleRebuild);
    connect(&state.enterprise(), &EnterpriseProvider::changed, this, &KardexTab::scheduleRebuild);
    connect(&state.products(), &ProductProvider::changed, this, &KardexTab::scheduleRebuild);
    rebuild();
}

QString KardexTab::summaryText() const
{
    return m_summary->text();
}

void KardexTab::setFilters(const KardexFilters &filters)
{
    m_filters = filters;
    rebuild();
}

void KardexTab::scheduleRebuild()
{
    m_rebuildQueue.schedule();
}

void KardexTab::rebuild()
{
    InventoryProvider &inventory = m_state.inventory();
    ProductProvider &products = m_state.products();
    auto ledger = std::make_shared<const std::vector<StockMovement>>(inventory.stockMovements());
    m_view = computeKardexView(*ledger, products, m_filters, kardexToday());
    m_bar->filtersButton()->setCount(m_filters.activeCount());
    // Nothing that shows as zero carries a sign.
    const auto signedIf = [](const QString &sign, const double value) {
        const QString shown = AppFormat::number(value);
        return shown == u"0"_s ? shown : sign + shown;
    };
    m_summary->setText(
        AppFormat::count(qint64(m_view.rows.size()), u"movimiento"_s, u"movimientos"_s) +
        u", entradas "_s + signedIf(u"+"_s, m_view.in) + u", salidas "_s +
        signedIf(u"-"_s, m_view.out) + u"."_s);

    auto names = std::make_shared<QHash<QString, QString>>();
    for (const Product &product : products.products())
        names->insert(product.uid, product.name);
    auto warehouses = std::make_shared<QHash<QString, QString>>();
    for (const Warehouse &warehouse : m_state.enterprise().warehouses())
        warehouses->insert(warehouse.uid, warehouse.name);
    const auto movementOf = [ledger](const qsizetype row) -> const StockMovement & {
        return ledger->at(std::size_t(row));
    };

    QList<DataColumnDef<qsizetype>> columns;
    DataColumnDef<qsizetype> product;
    product.label = u"Producto"_s;
    product.flex = 3;
    product.twoLines = true;
    product.cell = [movementOf, names](const qsizetype row) {
        const StockMovement &m = movementOf(row);
        return names->value(m.productId, m.productId);
    };
    product.look = [movementOf](const qsizetype row) {
        DataCellLook look;
        look.icon = movementIcon(movementOf(row).type);
        look.subtitle = movementTypeLabel(movementOf(row).type);
        return look;
    };
    columns.append(product);
    DataColumnDef<qsizetype> quantity;
    quantity.label = u"Cantidad"_s;
    quantity.numeric = true;
    quantity.cell = [movementOf](const qsizetype row) {
        const double q = movementOf(row).quantity;
        return (q > 0 ? u"+"_s : QString()) + AppFormat::number(q);
    };
    columns.append(quantity);
    DataColumnDef<qsizetype> balance;
    balance.label = u"Saldo"_s;
    balance.numeric = true;
    balance.cell = [movementOf](const qsizetype row) {
        return AppFormat::number(movementOf(row).balanceAfter);
    };
    columns.append(balance);
    DataColumnDef<qsizetype> warehouse;
    warehouse.label = u"Almacén"_s;
    warehouse.flex = 2;
    warehouse.cell = [movementOf, warehouses](const qsizetype row) {
        const QString &uid = movementOf(row).warehouseId;
        return warehouses->value(uid, uid);
    };
    columns.append(warehouse);
    DataColumnDef<qsizetype> reason;
    reason.label = u"Motivo"_s;
    reason.flex = 2;
    reason.cell = [movementOf](const qsizetype row) { return movementOf(row).reason; };
    columns.append(reason);
    DataColumnDef<qsizetype> date;
    date.label = u"Fecha"_s;
    date.flex = 2;
    date.cell = [movementOf](const qsizetype row) {
        return AppFormat::dateTime(movementOf(row).date);
    };
    columns.append(date);

    DataListOptions<qsizetype> options;
    options.loading = inventory.isLoading();
    // The list is this tab's child: the tab outlives every refresh the list starts.
    options.onRefresh = [this] { return refresh(); };
    m_list->setItems(m_view.rows, columns, options);
}

QCoro::Task<void> KardexTab::refresh()
{
    QPointer<KardexTab> self(this);
    try {
        QCoro::Task<void> sync = m_state.sync().sincronizarTodo();
        co_await sync;
    } catch (...) {
        AppLog::noAtrapadoActual();
    }
    if (!self)
        co_return;
    QCoro::Task<void> inventory = m_state.inventory().loadAll();
    QCoro::Task<void> products = m_state.products().loadProducts();
    QCoro::Task<void> enterprise = m_state.enterprise().init();
    try {
        co_await inventory;
    } catch (...) {
        AppLog::noAtrapadoActual();
    }
    co_await products;
    co_await enterprise;
}

QCoro::Task<void> KardexTab::openFilters()
{
    QPointer<KardexTab> self(this);
    QCoro::Task<std::optional<KardexFilters>> asked =
        showKardexFiltersSheet(this, m_filters, m_state.enterprise().warehouses());
    const std::optional<KardexFilters> chosen = co_await std::move(asked);
    if (!self || !chosen)
        co_return;
    KardexFilters next = *chosen;
    next.search = m_filters.search;
    setFilters(next);
}
