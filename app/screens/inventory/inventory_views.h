#pragma once

#include <optional>
#include <vector>

#include <QDate>
#include <QList>
#include <QString>

#include "app/models/movement_type.h"
#include "app/models/product.h"
#include "app/models/stock_movement.h"
#include "app/providers/stock_alert_provider.h"
#include "app/repositories/kardex_reader.h"

class ProductProvider;
class StockTabIndex;

// The expiry filter both inventory tabs share, in its order.
enum class ExpiryFilter { all, expiring30, expired };
QString expiryFilterLabel(ExpiryFilter filter);
// "Venta", "Compra", "Entrada por Transferencia", "Salida por Transferencia", "Ajuste".
QString movementTypeLabel(MovementType type);

// The stock and badge limit of the stock tab, the same for every product.
inline constexpr double kCriticalStock = 5;

struct StockFilters
{
    QString search;
    QString warehouse = QStringLiteral("all");
    bool criticalOnly = false;
    ExpiryFilter expiry = ExpiryFilter::all;

    int activeCount() const;
};

// A shown product: its place in the provider's list and its total stock.
struct StockRow
{
    qsizetype index = 0;
    double total = 0;
};

// A lot that expires within 30 days or has expired.
struct LotExpiryRow
{
    QString productName;
    QString warehouseId;
    QString lotLabel;
    double quantity = 0;
    DateTime expiryDate;
    int days = 0;
    QString warehouseName{}; // filled by the screen from the business's warehouses
};

struct StockView
{
    QList<StockRow> rows;     // lowest total first
    QList<LotExpiryRow> lots; // fewest days first, then product name
    double units = 0;
    int critical = 0;
    int withoutStock = 0;
};

// Everything the stock tab shows, from the loaded catalogue; `index` is caught up with it and
// keeps what the next build can use again.
StockView computeStockView(const ProductProvider &products, StockTabIndex &index,
                           const StockFilters &filters, QDate today);

// The same view built a piece at a time, so that a large catalogue never holds the event loop
// for long: the places of `index.byTotal()` walked in order, then finish(). The index and the
// catalogue must not change between the pieces (start again when they do).
class StockViewWalk final
{
public:
    StockViewWalk(const StockFilters &filters, QDate today);
    // The places [from, to) of the order; `matches` is the index's search answer, null for none.
    void walk(const ProductProvider &products, const StockTabIndex &index,
              const std::vector<char> *matches, std::size_t from, std::size_t to);
    // These places, in their order (the index's lowest(), before the whole order is made).
    void walkPlaces(const ProductProvider &products, const StockTabIndex &index,
                    const std::vector<qsizetype> &places);
    StockView finish();

private:
    void take(const ProductProvider &products, const StockTabIndex &index, qsizetype place);
    void count(double total);

    StockFilters m_filters;
    ExpiryCalendar m_calendar;
    StockView m_view;
};

struct KardexFilters
{
    QString search;
    QString warehouse = QStringLiteral("all");
    std::optional<MovementType> type;
    ExpiryFilter expiry = ExpiryFilter::all;

    int activeCount() const;
};

// The kardex's filters as the ledger's reader asks them: the search in lower case, and the expiry
// filter as the products whose lots in each warehouse pass it (from the loaded catalogue).
KardexQuery kardexQueryOf(const KardexFilters &filters, const ProductProvider &products,
                          QDate today);
