/*
 * Works out which lots a sale empties and which ones get units back, on copies of the product's
 * lots, so the caller decides what to save. A sale goes through consumeLotsForSale, whose
 * allocations are kept with the sale line. A return or cancellation reads them back through
 * allocationsForProductFromSale, cuts out its share with takeAllocationsForQuantity and hands that
 * to restoreLots. The two quantity maps tell how much was sold and already returned, in base
 * units. Allocation order carries meaning, since earlier returns are skipped from the front.
 */
#include "app/repositories/sale_repo/sale_lots.h"

#include <algorithm>

#include "app/repositories/stock_rules.h"
#include "platform/store/local_store_error.h"

using namespace Qt::StringLiterals;

namespace SaleLots {

namespace {

qint64 expiryOrder(const ProductLot &lot)
{
    // A lot without an expiry date ranks as if it expired on the last day of 9999, behind lots
    // with earlier dates.
    static const qint64 noExpiry = DateTime::local(9999, 12, 31).microsecondsSinceEpoch();
    return lot.expirationDate ? lot.expirationDate->microsecondsSinceEpoch() : noExpiry;
}

qint64 receivedOrder(const ProductLot &lot)
{
    // A missing reception date ranks as the epoch, so such a lot goes before lots received after
    // the start of 1970.
    return lot.receivedAt ? lot.receivedAt->microsecondsSinceEpoch() : 0;
}

} // namespace

QString normalizedLotCode(const std::optional<QString> &code)
{
    return stockrules::normalizedLotCode(code);
}

// Sorts copies of the usable lots, then takes from each in turn until the quantity is covered.
// With 5 units expiring in March and 10 in June, a sale of 7 empties and drops the first lot,
// takes 2 from the second and leaves 8 there, provided the product tracks expiry; otherwise
// reception order decides.
LotConsumeResult consumeLotsForSale(const Product &product, const QString &warehouseId,
                                    const double quantity)
{
    std::vector<ProductLot> candidates;
    for (const ProductLot &lot : product.lots) {
        if (lot.warehouseId == warehouseId && lot.quantity > 0)
            candidates.push_back(lot);
    }
    const bool byExpiry = product.trackExpiry;
    std::stable_sort(candidates.begin(), candidates.end(),
                     [byExpiry](const ProductLot &a, const ProductLot &b) {
                         // Expiry counts only for products that track it; then comes reception,
                         // and the lot code settles ties so that the order is repeatable.
                         if (byExpiry && expiryOrder(a) != expiryOrder(b))
                             return expiryOrder(a) < expiryOrder(b);
                         if (receivedOrder(a) != receivedOrder(b))
                             return receivedOrder(a) < receivedOrder(b);
                         return a.lotCode.value_or(QString()) < b.lotCode.value_or(QString());
                     });

    LotConsumeResult result{.remainingLots = product.lots, .allocations = {}};
    std::vector<ProductLot> &working = result.remainingLots;
    double remaining = quantity;
    for (const ProductLot &candidate : candidates) {
        if (!(remaining > 0))
            break;
        const QString key = normalizedLotCode(candidate.lotCode);
        // The lot is looked up again on each pass because erasing shifts positions in the working
        // list. Two lots with the same warehouse, code and expiry can still both serve: once the
        // first is used up and erased, the next candidate finds the second.
        const auto match = std::find_if(working.begin(), working.end(), [&](const ProductLot &lot) {
            return lot.warehouseId == warehouseId && normalizedLotCode(lot.lotCode) == key &&
                   stockrules::sameExpiry(lot.expirationDate, candidate.expirationDate);
        });
        if (match == working.end() || !(match->quantity > 0))
            continue;
        const double taken = std::min(remaining, match->quantity);
        const double left = stockrules::stockQuantity(match->quantity - taken);
        if (left != 0)
            match->quantity = left;
        else
            working.erase(match);
        // The allocation keeps the normalized code and no expiry, which is why restoreLots matches
        // by warehouse and code alone.
        result.allocations.push_back(
            CartItemLotAllocation{.warehouseId = warehouseId, .lotCode = key, .quantity = taken});
        remaining = stockrules::stockQuantity(remaining - taken);
    }
    if (remaining > 0)
        throw LocalStoreError(u"No hay stock por lotes suficiente para "_s + product.name + u"."_s);
    return result;
}

ProductQuantities buildSoldQuantitiesMap(const Sale &sale)
{
    ProductQuantities sold;
    for (const CartItem &line : sale.items) {
        if (!line.productId || line.productId->isEmpty() || !(line.quantity > 0))
            continue;
        // Lines of one product add up in base units: 2 boxes of 12 plus 3 single units make 27.
        sold.set(*line.productId, stockrules::stockQuantity(sold.value(*line.productId) +
                                                            line.quantity * line.factorConversion));
    }
    return sold;
}

ProductQuantities buildReturnedQuantitiesMapFromMovements(const std::vector<StockMovement> &movements)
{
    ProductQuantities returned;
    for (const StockMovement &movement : movements) {
        if (movement.type != MovementType::adjustment || !(movement.quantity > 0) ||
            !movement.reason.startsWith(StockMovement::kSaleReturnReasonPrefix))
            continue;
        returned.set(
            movement.productId,
            stockrules::stockQuantity(returned.value(movement.productId) + movement.quantity));
    }
    return returned;
}

std::vector<CartItemLotAllocation> allocationsForProductFromSale(const QString &productUid,
                                                                 const Sale &sale,
                                                                 const QString &warehouseId)
{
    std::vector<CartItemLotAllocation> out;
    for (const CartItem &line : sale.items) {
        if (line.productId != productUid)
            continue;
        if (!line.lotAllocations.empty()) {
            out.insert(out.end(), line.lotAllocations.begin(), line.lotAllocations.end());
        } else {
            out.push_back(CartItemLotAllocation{.warehouseId = warehouseId,
                                                .lotCode = u"LEGACY"_s,
                                                .quantity = line.quantity * line.factorConversion});
        }
    }
    return out;
}

std::vector<CartItemLotAllocation>
takeAllocationsForQuantity(const std::vector<CartItemLotAllocation> &allocations,
                           const double quantity, const double alreadyReturned)
{
    std::vector<CartItemLotAllocation> out;
    double toSkip = alreadyReturned;
    double toGive = quantity;
    for (const CartItemLotAllocation &allocation : allocations) {
        if (!(toGive > 0))
            break;
        if (!(allocation.quantity > 0))
            continue;
        double available = allocation.quantity;
        // Units given back earlier are used up first. With allocations of 5 and 10, 6 already
        // returned and 3 wanted, the first is skipped whole, the second loses 1 and has 9
        // available, and 3 of those are given.
        if (toSkip > 0) {
            const double skipped = std::min(toSkip, available);
            toSkip = stockrules::stockQuantity(toSkip - skipped);
            available = stockrules::stockQuantity(available - skipped);
        }
        if (!(available > 0))
            continue;
        const double taken = std::min(available, toGive);
        CartItemLotAllocation part = allocation;
        part.quantity = taken;
        out.push_back(part);
        toGive = stockrules::stockQuantity(toGive - taken);
    }
    if (toGive > 0)
        throw LocalStoreError(u"No se pudo reconstruir la asignación de lotes de la venta."_s);
    return out;
}

std::vector<ProductLot> restoreLots(const std::vector<CartItemLotAllocation> &allocations,
                                    const Product &product)
{
    if (allocations.empty())
        return product.lots;
    std::vector<ProductLot> lots = product.lots;
    for (const CartItemLotAllocation &allocation : allocations) {
        if (!allocation.warehouseId || allocation.warehouseId->isEmpty())
            continue;
        const QString key = normalizedLotCode(allocation.lotCode);
        const auto match = std::find_if(lots.begin(), lots.end(), [&](const ProductLot &lot) {
            return lot.warehouseId == allocation.warehouseId &&
                   normalizedLotCode(lot.lotCode) == key;
        });
        if (match != lots.end()) {
            match->quantity = stockrules::stockQuantity(match->quantity + allocation.quantity);
        } else {
            // The lot may have been dropped when a sale emptied it, and its cost and expiry went
            // with it. The new one therefore starts at cost 0, received now and without expiry,
            // which ranks it behind dated lots when expiry is tracked.
            lots.push_back(ProductLot{.warehouseId = allocation.warehouseId,
                                      .lotCode = key,
                                      .quantity = allocation.quantity,
                                      .unitCost = 0,
                                      .receivedAt = DateTime::now(),
                                      .expirationDate = std::nullopt});
        }
    }
    return lots;
}

} // namespace SaleLots
