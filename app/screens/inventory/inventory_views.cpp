/*
 * Turns the filters and the loaded catalogue into what the two inventory tabs ask for. For stock,
 * a StockViewWalk sends places of the index through take(), which filters, counts and collects,
 * and finish() sorts the lots and hands the view over; computeStockView() does it all in one call.
 * For the kardex, kardexQueryOf() rewrites the filters as a query and resolves the expiry filter
 * to product uids per warehouse. Both paths judge expiry with passesExpiryFilter().
 */
#include "app/screens/inventory/inventory_views.h"

#include <algorithm>

#include <QSet>

#include "app/providers/product_provider.h"
#include "app/providers/stock_alert_provider.h"
#include "app/screens/inventory/stock_tab_index.h"

using namespace Qt::StringLiterals;

namespace {

// Must stay equal to the default `warehouse` of StockFilters and KardexFilters, or untouched
// filters would count as active and look for a warehouse with that id.
const QString kAllWarehouses = u"all"_s;

bool tracksExpiry(const Product &product)
{
    return product.trackLots && product.trackExpiry;
}

// Whether any lot with stock and a date, in `warehouse` (any for "all"), is expired or expires
// within 30 days, as the filter asks.
bool passesExpiryFilter(const Product &product, const ExpiryFilter filter, const QString &warehouse,
                        ExpiryCalendar &calendar)
{
    // Without a filter, products that do not track expiry pass too; with one they cannot.
    if (filter == ExpiryFilter::all)
        return true;
    if (!tracksExpiry(product))
        return false;
    for (const ProductLot &lot : product.lots) {
        if (!(lot.quantity > 0) || !lot.expirationDate)
            continue;
        // A lot without a warehouse counts as one with an empty id, the same id kardexQueryOf()
        // gives it.
        if (warehouse != kAllWarehouses && lot.warehouseId.value_or(QString()) != warehouse)
            continue;
        const int days = calendar.daysTo(*lot.expirationDate);
        // The day of expiry itself is not expired yet: -1 is expired, 0 to 30 are expiring, 31 is
        // neither.
        if (filter == ExpiryFilter::expired && days < 0)
            return true;
        if (filter == ExpiryFilter::expiring30 && days >= 0 && days <= 30)
            return true;
    }
    return false;
}

} // namespace

QString expiryFilterLabel(const ExpiryFilter filter)
{
    switch (filter) {
    case ExpiryFilter::all:
        return u"Todos"_s;
    case ExpiryFilter::expiring30:
        return u"Próx. 30 días"_s;
    case ExpiryFilter::expired:
        return u"Vencidos"_s;
    }
    return {};
}

QString movementTypeLabel(const MovementType type)
{
    switch (type) {
    case MovementType::sale:
        return u"Venta"_s;
    case MovementType::purchase:
        return u"Compra"_s;
    case MovementType::transferIn:
        return u"Entrada por Transferencia"_s;
    case MovementType::transferOut:
        return u"Salida por Transferencia"_s;
    case MovementType::adjustment:
        return u"Ajuste"_s;
    }
    return {};
}

int StockFilters::activeCount() const
{
    // The search text is not counted, as it is in plain sight and not behind the filters button.
    return (warehouse != kAllWarehouses ? 1 : 0) + (expiry != ExpiryFilter::all ? 1 : 0) +
           (criticalOnly ? 1 : 0);
}

int KardexFilters::activeCount() const
{
    return (warehouse != kAllWarehouses ? 1 : 0) + (type ? 1 : 0) +
           (expiry != ExpiryFilter::all ? 1 : 0);
}

StockView computeStockView(const ProductProvider &products, StockTabIndex &index,
                           const StockFilters &filters, const QDate today)
{
    // take() uses the index's places to read products.products(), so the index must match the
    // catalogue before it is asked for anything.
    index.follow(products);
    const QString q = filters.search.trimmed();
    const std::vector<char> *matches = q.isEmpty() ? nullptr : &index.matching(products, q);
    StockViewWalk walk(filters, today);
    walk.walk(products, index, matches, 0, index.byTotal().size());
    return walk.finish();
}

StockViewWalk::StockViewWalk(const StockFilters &filters, const QDate today)
    : m_filters(filters), m_calendar(today)
{}

void StockViewWalk::walk(const ProductProvider &products, const StockTabIndex &index,
                         const std::vector<char> *matches, const std::size_t from,
                         const std::size_t to)
{
    const std::vector<qsizetype> &order = index.byTotal();
    // Walked lowest total first, so the rows need no sorting.
    for (std::size_t at = from; at < to; ++at) {
        const qsizetype i = order[at];
        // `matches` is read by the product's place in the catalogue, not by its position in the
        // order.
        if (!matches || (*matches)[std::size_t(i)])
            take(products, index, i);
    }
}

void StockViewWalk::walkPlaces(const ProductProvider &products, const StockTabIndex &index,
                               const std::vector<qsizetype> &places)
{
    for (const qsizetype place : places)
        take(products, index, place);
}

void StockViewWalk::take(const ProductProvider &products, const StockTabIndex &index,
                         const qsizetype i)
{
    // A service is sold, never stocked: it has no place among the stock.
    if (index.serviceAt(i))
        return;
    const double total = index.totalAt(i);
    // A total of exactly 5 stays, as do zero and negative totals. Written as a negation, the test
    // also drops a total that is not a number.
    if (m_filters.criticalOnly && !(total <= kCriticalStock))
        return;
    // The product itself is read only when a filter or its lots ask for it.
    const bool lots = index.tracksExpiryAt(i);
    const bool anyWarehouse = m_filters.warehouse == kAllWarehouses;
    if (!lots && anyWarehouse && m_filters.expiry == ExpiryFilter::all) {
        m_view.rows.append(StockRow{i, total});
        count(total);
        return;
    }
    const Product &product = products.products()[std::size_t(i)];
    if (!anyWarehouse && !(product.getStockForWarehouse(m_filters.warehouse) > 0))
        return;
    if (!passesExpiryFilter(product, m_filters.expiry, m_filters.warehouse, m_calendar))
        return;
    // The row carries the index's total even when one warehouse is chosen: the warehouse decides
    // whether the product is shown, not the number beside it or the counts made from it.
    m_view.rows.append(StockRow{i, total});
    count(total);
    if (!lots)
        return;
    // The expiry filter chooses products, not lots. With `expired`, a product whose lots have -2
    // and 10 days left is shown, and both lots are listed.
    for (const ProductLot &lot : product.lots) {
        if (!(lot.quantity > 0) || !lot.expirationDate)
            continue;
        const QString warehouse = lot.warehouseId.value_or(QString());
        if (!anyWarehouse && warehouse != m_filters.warehouse)
            continue;
        const int days = m_calendar.daysTo(*lot.expirationDate);
        // Expired lots have negative days, so they stay in the list and sort first.
        if (days > 30)
            continue;
        const QDate date = m_calendar.dateOf(*lot.expirationDate);
        m_view.lots.append(LotExpiryRow{
            product.name, warehouse, StockAlertProvider::lotLabel(lot.lotCode), lot.quantity,
            DateTime::local(date.year(), date.month(), date.day()), days});
    }
}

void StockViewWalk::count(const double total)
{
    // A total of 5 is critical, 0 or less is without stock and not critical as well, and 6 only
    // adds to the units. A negative total lowers the units.
    m_view.units += total;
    if (total > 0 && total <= kCriticalStock)
        ++m_view.critical;
    else if (total <= 0)
        ++m_view.withoutStock;
}

StockView StockViewWalk::finish()
{
    // Stable, so lots that tie on days and name keep the order of the walk and do not swap places
    // between two equal builds.
    std::stable_sort(m_view.lots.begin(), m_view.lots.end(),
                     [](const LotExpiryRow &a, const LotExpiryRow &b) {
                         if (a.days != b.days)
                             return a.days < b.days;
                         return a.productName < b.productName;
                     });
    // The view is moved out, so finish() is called once, after the last piece, and the walk is not
    // used again.
    return std::move(m_view);
}

KardexQuery kardexQueryOf(const KardexFilters &filters, const ProductProvider &products,
                          const QDate today)
{
    KardexQuery query;
    if (filters.warehouse != kAllWarehouses)
        query.warehouse = filters.warehouse;
    query.type = filters.type;
    query.search = filters.search.trimmed().toLower();
    if (filters.expiry == ExpiryFilter::all)
        return query;
    // Only products that track expiry can pass, and only in the warehouses of their lots.
    ExpiryCalendar calendar(today);
    QHash<QString, QStringList> passing;
    for (const Product &product : products.products()) {
        if (!tracksExpiry(product))
            continue;
        // A set, so that a product with several lots in one warehouse is listed there once.
        QSet<QString> warehouses;
        for (const ProductLot &lot : product.lots)
            warehouses.insert(lot.warehouseId.value_or(QString()));
        // Each warehouse is judged by its own lots: a product with an expired lot in A and a fresh
        // one in B is listed under A only when expired ones are asked for.
        for (const QString &warehouse : std::as_const(warehouses)) {
            if (passesExpiryFilter(product, filters.expiry, warehouse, calendar))
                passing[warehouse].append(product.uid);
        }
    }
    query.productsByWarehouse = std::move(passing);
    return query;
}
