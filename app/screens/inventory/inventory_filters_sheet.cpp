/*
 * Builds the two filter sheets of the inventory and hands the edited filters back as the result of
 * a coroutine. Each function puts the filters it is given into a shared copy, which the field
 * builder, the field callbacks and the reset action all work on. The builder reads the fields'
 * values from that copy whenever it runs, and a callback passes its change to `refresh` instead of
 * writing it directly. When the sheet closes, the copy is returned if it was applied; otherwise
 * the result is empty and the caller's filters stay as they were.
 */
#include "app/screens/inventory/inventory_filters_sheet.h"

#include <memory>

#include <QVBoxLayout>

#include "app/widgets/common/filters_sheet.h"
#include "app/widgets/products/catalog_chip.h"
#include "app/widgets/ui/app_select.h"

using namespace Qt::StringLiterals;

namespace {

QList<AppSelect::Option> warehouseOptions(const std::vector<Warehouse> &warehouses)
{
    // "all" stands for no particular warehouse and is the value that both reset actions write, so
    // the three places must agree.
    QList<AppSelect::Option> options{{u"all"_s, u"Todos"_s}};
    for (const Warehouse &warehouse : warehouses)
        options.append({warehouse.uid, warehouse.name});
    return options;
}

QList<AppSelect::Option> expiryOptions()
{
    QList<AppSelect::Option> options;
    for (const ExpiryFilter filter :
         {ExpiryFilter::all, ExpiryFilter::expiring30, ExpiryFilter::expired})
        options.append({int(filter), expiryFilterLabel(filter)});
    return options;
}

// Adding the fields to the layout makes them children of the box. The box itself has no parent, so
// whoever receives it must take it over.
QWidget *filtersColumn(const QList<QWidget *> &fields)
{
    auto *box = new QWidget;
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    for (QWidget *field : fields) {
        // A chip keeps its own width at the left; without the alignment it would be stretched
        // across the column like the selects.
        if (qobject_cast<CatalogChip *>(field))
            column->addWidget(field, 0, Qt::AlignLeft);
        else
            column->addWidget(field);
    }
    // Takes up the spare height, so the fields stay together at the top.
    column->addStretch();
    return box;
}

} // namespace

QCoro::Task<std::optional<StockFilters>>
showStockFiltersSheet(QWidget *context, const StockFilters current,
                      const std::vector<Warehouse> warehouses)
{
    // Shared ownership keeps the filters alive for as long as any callback still holds them, and
    // lets this coroutine read the final state. The parameters are taken by value for a similar
    // reason: they must survive the suspension below.
    auto copy = std::make_shared<StockFilters>(current);
    auto builder = [copy, warehouses](const FiltersRefresh &refresh) -> QWidget * {
        auto *warehouse = new AppSelect(u"Almacén"_s, copy->warehouse, warehouseOptions(warehouses),
                                        [copy, refresh](const QVariant &value) {
                                            // The inner function refers to this callback's
                                            // `value`, so it is valid only until the callback
                                            // returns.
                                            refresh([&] { copy->warehouse = value.toString(); });
                                        });
        auto *expiry =
            new AppSelect(u"Caducidad"_s, int(copy->expiry), expiryOptions(),
                          [copy, refresh](const QVariant &value) {
                              refresh([&] { copy->expiry = ExpiryFilter(value.toInt()); });
                          });
        auto *critical = new CatalogChip(u"Solo críticos"_s, CatalogChip::Kind::filter);
        critical->setChecked(copy->criticalOnly);
        // The chip is also the connection's context, so the connection ends with it.
        QObject::connect(critical, &CatalogChip::clicked, critical,
                         [copy, refresh](bool on) { refresh([&] { copy->criticalOnly = on; }); });
        return filtersColumn({warehouse, expiry, critical});
    };
    // Writes into the shared copy instead of replacing it, since the builder and the callbacks
    // hold the same pointer.
    auto reset = [copy] {
        copy->warehouse = u"all"_s;
        copy->expiry = ExpiryFilter::all;
        copy->criticalOnly = false;
    };
    QCoro::Task<bool> asked = showFiltersSheet(context, builder, reset);
    const bool applied = co_await std::move(asked);
    // An empty result means not applied, which differs from filters that were applied unchanged.
    if (!applied)
        co_return std::nullopt;
    co_return *copy;
}

QCoro::Task<std::optional<KardexFilters>>
showKardexFiltersSheet(QWidget *context, const KardexFilters current,
                       const std::vector<Warehouse> warehouses)
{
    auto copy = std::make_shared<KardexFilters>(current);
    auto builder = [copy, warehouses](const FiltersRefresh &refresh) -> QWidget * {
        auto *warehouse = new AppSelect(u"Almacén"_s, copy->warehouse, warehouseOptions(warehouses),
                                        [copy, refresh](const QVariant &value) {
                                            refresh([&] { copy->warehouse = value.toString(); });
                                        });
        QList<AppSelect::Option> types{{QVariant(), u"Todos"_s}};
        for (const MovementType type :
             {MovementType::sale, MovementType::purchase, MovementType::transferIn,
              MovementType::transferOut, MovementType::adjustment})
            types.append({int(type), movementTypeLabel(type)});
        auto *type = new AppSelect(u"Tipo"_s, copy->type ? QVariant(int(*copy->type)) : QVariant(),
                                   types, [copy, refresh](const QVariant &value) {
                                       refresh([&] {
                                           // Validity has to be tested first: `toInt` on an
                                           // invalid QVariant gives 0, which would be turned into
                                           // a movement type instead of no filter.
                                           copy->type = value.isValid()
                                                            ? std::optional<MovementType>(
                                                                  MovementType(value.toInt()))
                                                            : std::nullopt;
                                       });
                                   });
        auto *expiry =
            new AppSelect(u"Caducidad de producto"_s, int(copy->expiry), expiryOptions(),
                          [copy, refresh](const QVariant &value) {
                              refresh([&] { copy->expiry = ExpiryFilter(value.toInt()); });
                          });
        return filtersColumn({warehouse, type, expiry});
    };
    auto reset = [copy] {
        copy->warehouse = u"all"_s;
        copy->type.reset();
        copy->expiry = ExpiryFilter::all;
    };
    QCoro::Task<bool> asked = showFiltersSheet(context, builder, reset);
    const bool applied = co_await std::move(asked);
    if (!applied)
        co_return std::nullopt;
    co_return *copy;
}
