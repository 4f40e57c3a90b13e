#pragma once

#include <optional>
#include <vector>

#include <QString>

#include "app/models/product.h"
#include "app/models/stock_movement.h"

namespace store {
class Database;
}

// One change of a product's stock in one warehouse, as every stock document writes it: the new
// balance (no lower bound), the new lots when given, the product put under its own store id with
// every other field kept, and the kardex line. `movement` brings the product id as the document
// named it, the type, reference, reason and date; the rest is filled here. A quantity, balance or
// lot that is not finite raises InventoryOperationException before anything is put.
void writeStockChange(store::Database &db, Product product, const QString &warehouseId,
                      double quantity, std::optional<std::vector<ProductLot>> lots,
                      StockMovement::Args movement);
