#pragma once

#include <vector>

#include <QString>

#include "app/models/cart_item.h"
#include "app/models/product.h"
#include "app/models/sale.h"
#include "app/models/stock_movement.h"
#include "app/repositories/product_quantities.h"

// The lot rules of sales: consumption when a sale is stored, and the reconstruction of the lots
// a sale took when it is cancelled or returned. Pure functions; they write nothing.
namespace SaleLots {

struct LotConsumeResult
{
    std::vector<ProductLot> remainingLots;  // the whole list, every warehouse
    std::vector<CartItemLotAllocation> allocations;  // in the order taken
};

QString normalizedLotCode(const std::optional<QString> &code);

// Takes `quantity` base units from the product's lots in the warehouse, first-expiring first.
// LocalStoreError when the lots hold less.
LotConsumeResult consumeLotsForSale(const Product &product, const QString &warehouseId,
                                    double quantity);

// Product uid -> base quantity sold, over the lines with a product and a quantity above 0.
ProductQuantities buildSoldQuantitiesMap(const Sale &sale);

// Product uid -> base quantity returned: positive adjustment movements of sale returns.
ProductQuantities buildReturnedQuantitiesMapFromMovements(const std::vector<StockMovement> &movements);

// What the sale's lines of that product took, line by line; a line without allocations counts
// as the whole line from the "LEGACY" lot of the warehouse.
std::vector<CartItemLotAllocation> allocationsForProductFromSale(const QString &productUid,
                                                                 const Sale &sale,
                                                                 const QString &warehouseId);

// The allocations that `quantity` comes back to, after skipping `alreadyReturned` units from the
// front. LocalStoreError when the allocations do not cover it.
std::vector<CartItemLotAllocation>
takeAllocationsForQuantity(const std::vector<CartItemLotAllocation> &allocations, double quantity,
                           double alreadyReturned);

// The product's lots with the allocations added back (a new lot when none matches).
std::vector<ProductLot> restoreLots(const std::vector<CartItemLotAllocation> &allocations,
                                    const Product &product);

} // namespace SaleLots
