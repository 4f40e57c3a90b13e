/*
 * Turns a signed quantity into a new product balance and one matching ledger line. All figures are
 * worked out and checked first; then the product is put, and the movement after it with the same
 * balance. Both puts belong in one transaction of the caller, or stock and ledger could drift
 * apart.
 */
#include "app/repositories/inventory_repo/stock_change.h"

#include <cmath>

#include "app/models/product_schema.h"
#include "app/models/stock_movement_schema.h"
#include "app/repositories/inventory_operation_exception.h"
#include "app/repositories/stock_rules.h"
#include "platform/store/database.h"

using namespace Qt::StringLiterals;

void writeStockChange(store::Database &db, Product product, const QString &warehouseId,
                      const double quantity, std::optional<std::vector<ProductLot>> lots,
                      StockMovement::Args movement)
{
    const double balance =
        stockrules::stockQuantity(product.getStockForWarehouse(warehouseId) + quantity);
    // An infinite balance is stored as nothing and reads back as 0: the stock would be lost.
    bool finite = std::isfinite(quantity) && std::isfinite(balance);
    // Lots are checked one by one because a lot can overflow while the warehouse balance stays
    // finite.
    if (lots) {
        for (const ProductLot &lot : *lots)
            finite = finite && std::isfinite(lot.quantity);
    }
    if (!finite)
        throw InventoryOperationException(u"La existencia de "_s + product.name +
                                          u" quedaría fuera de rango."_s);
    product.stockBalances =
        stockrules::withBalance(std::move(product.stockBalances), warehouseId, balance);
    if (lots)
        product.lots = std::move(*lots);
    products(db).put(product);

    // Makes the store assign a new id, so the movement is added and replaces no existing one.
    movement.id = store::kAutoIncrement;
    movement.warehouseId = warehouseId;
    movement.quantity = quantity;
    movement.balanceAfter = balance;
    movement.returnUid = std::nullopt;
    movement.returnSynced = false; // the constructor makes it true for every non-return reason
    StockMovement line(movement);
    stockMovements(db).put(line);
}
