/*
 * Takes the units of a cancelled return out of the lots again, working on a copy of the product's
 * lots. takeBackLots calls takeFrom for the restored allocations in turn while units are left,
 * then once more over the whole warehouse if those lots no longer hold enough. The touched set
 * gathers lot positions across the calls, so no lot may be erased or moved until the last loop
 * builds the result.
 */
#include "app/repositories/sale_repo/sale_return_cancellation.h"

#include <algorithm>
#include <functional>
#include <set>

#include "app/repositories/stock_rules.h"

namespace SaleReturnCancellation {

namespace {

qint64 expiryOrder(const ProductLot &lot)
{
    static const qint64 noExpiry = DateTime::local(9999, 12, 31).microsecondsSinceEpoch();
    return lot.expirationDate ? lot.expirationDate->microsecondsSinceEpoch() : noExpiry;
}

// Takes up to `wanted` from the lots of the warehouse that `accepts`; answers what is left.
double takeFrom(std::vector<ProductLot> &lots, std::set<std::size_t> &touched,
                const QString &warehouseId, double wanted,
                const std::function<bool(const ProductLot &)> &accepts)
{
    std::vector<std::size_t> order;
    for (std::size_t i = 0; i < lots.size(); ++i) {
        if (lots[i].warehouseId == warehouseId && lots[i].quantity > 0 && accepts(lots[i]))
            order.push_back(i);
    }
    // Indexes are sorted, not the lots, so the positions kept in touched stay valid. Equal
    // expiries keep their list order.
    std::stable_sort(order.begin(), order.end(), [&lots](std::size_t a, std::size_t b) {
        return expiryOrder(lots[a]) < expiryOrder(lots[b]);
    });
    for (const std::size_t i : order) {
        if (!(wanted > 0))
            break;
        const double taken = std::min(wanted, lots[i].quantity);
        lots[i].quantity = stockrules::stockQuantity(lots[i].quantity - taken);
        touched.insert(i);
        wanted = stockrules::stockQuantity(wanted - taken);
    }
    return wanted;
}

} // namespace

bool movedLocalStock(const StockMovement &movement)
{
    return !movement.reason.startsWith(StockMovement::kRemoteReturnReasonPrefix);
}

std::vector<ProductLot> takeBackLots(const Product &product, const QString &warehouseId,
                                     const std::vector<CartItemLotAllocation> &restored,
                                     const double quantity)
{
    std::vector<ProductLot> lots = product.lots;
    std::set<std::size_t> touched;
    double left = quantity;
    for (const CartItemLotAllocation &allocation : restored) {
        if (!(left > 0))
            break;
        const QString code = stockrules::normalizedLotCode(allocation.lotCode);
        // If the return put 4 units in a lot that now holds 1, missing is 3 and left falls by 1
        // only; the other lots are then asked for the 3.
        const double part = std::min(left, allocation.quantity);
        const double missing =
            takeFrom(lots, touched, warehouseId, part, [&code](const ProductLot &lot) {
                return stockrules::normalizedLotCode(lot.lotCode) == code;
            });
        left = stockrules::stockQuantity(left - (part - missing));
    }
    // Whatever even these lots lack is dropped: the return value goes unused.
    if (left > 0)
        takeFrom(lots, touched, warehouseId, left, [](const ProductLot &) { return true; });
    std::vector<ProductLot> kept;
    kept.reserve(lots.size());
    for (std::size_t i = 0; i < lots.size(); ++i) {
        // Only lots emptied here are removed; one that already stood at 0 is kept.
        if (!touched.contains(i) || lots[i].quantity != 0)
            kept.push_back(std::move(lots[i]));
    }
    return kept;
}

} // namespace SaleReturnCancellation
