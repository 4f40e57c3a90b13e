#pragma once

#include <vector>

#include <QString>

#include "app/models/cart_item.h"
#include "app/models/product.h"
#include "app/models/stock_movement.h"

// What cancelling a sale return undoes. A return made on this device put its units back in
// stock and in the lots its sale took them from; cancelling it takes them out again, so that the
// ledger (balance = start + movements) and the quantities left to return hold afterwards.
namespace SaleReturnCancellation {

// A return pulled from the server was written as movements only: the server's own stock
// carries it, so its cancellation leaves the local balance alone.
bool movedLocalStock(const StockMovement &movement);

// The product's lots with `quantity` taken out in `warehouseId`: first from the lots named by
// `restored` (where the return put the units), then from the warehouse's other lots, first
// expiring first; no lot goes below 0 and a lot that reaches 0 is dropped.
std::vector<ProductLot> takeBackLots(const Product &product, const QString &warehouseId,
                                     const std::vector<CartItemLotAllocation> &restored,
                                     double quantity);

} // namespace SaleReturnCancellation
