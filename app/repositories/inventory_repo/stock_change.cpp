#include "app/repositories/inventory_repo/stock_change.h"

#include "app/models/product_schema.h"
#include "app/models/stock_movement_schema.h"
#include "app/repositories/stock_rules.h"
#include "platform/store/database.h"

void writeStockChange(store::Database &db, Product product, const QString &warehouseId,
                      const double quantity, std::optional<std::vector<ProductLot>> lots,
                      StockMovement::Args movement)
{
    const double balance = product.getStockForWarehouse(warehouseId) + quantity;
    product.stockBalances = stockrules::withBalance(std::move(product.stockBalances), warehouseId,
                                                    balance);
    if (lots)
        product.lots = std::move(*lots);
    products(db).put(product);

    movement.id = store::kAutoIncrement;
    movement.warehouseId = warehouseId;
    movement.quantity = quantity;
    movement.balanceAfter = balance;
    movement.returnUid = std::nullopt;
    movement.returnSynced = false;  // the constructor makes it true for every non-return reason
    StockMovement line(movement);
    stockMovements(db).put(line);
}
