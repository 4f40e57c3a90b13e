/*
 * Writes ledger lines for an adjustment whose stock effect is already in the product records,
 * without changing any product. It first makes sure the adjustment is active and not yet in the
 * ledger, then rebuilds each line's balance backwards from the current stock.
 */
#include "app/repositories/inventory_repo/pulled_adjustment_kardex.h"

#include "app/models/product_schema.h"
#include "app/models/stock_movement_schema.h"
#include "app/repositories/inventory_repo/inventory_stock_effects.h"
#include "platform/store/database.h"

void writePulledAdjustmentKardex(store::Database &db, const InventoryAdjustment &adjustment)
{
    if (adjustment.status != TransactionStatus::active)
        return;
    auto ledger = stockMovements(db);
    auto written = ledger.query();
    // One existing line is enough to stop, so pulling the same adjustment twice does not duplicate
    // its movements.
    if (StockMovementQueryWhere::referenceIdEqualTo(written, adjustment.uid).count() > 0)
        return;
    const QString reason = InventoryStockEffects::adjustmentMovementReason(adjustment.reason);
    auto catalogue = products(db);
    for (std::size_t i = 0; i < adjustment.items.size(); ++i) {
        const AdjustmentItem &line = adjustment.items[i];
        if (!line.productId || line.productId->isEmpty())
            continue;
        const std::optional<Product> product = catalogue.getByIndex(u"uid", *line.productId);
        // A product not found by uid starts from a balance of 0, and its line is still written.
        double balance = product ? product->getStockForWarehouse(adjustment.warehouseId) : 0;
        // With 20 units now and lines of +5 and then -2 for one product, the first line gets 20 -
        // (-2) = 22 and the second gets 20.
        for (std::size_t later = i + 1; later < adjustment.items.size(); ++later) {
            if (adjustment.items[later].productId == line.productId)
                balance -= adjustment.items[later].quantityChange.value_or(0);
        }
        StockMovement movement({.productId = *line.productId,
                                .warehouseId = adjustment.warehouseId,
                                .type = MovementType::adjustment,
                                .quantity = line.quantityChange.value_or(0),
                                .balanceAfter = balance,
                                .referenceId = adjustment.uid,
                                .reason = reason,
                                .date = adjustment.date,
                                .returnUid = std::nullopt,
                                .returnSynced = false});
        ledger.put(movement);
    }
}
