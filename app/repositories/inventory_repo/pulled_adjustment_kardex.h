#pragma once

#include "app/models/inventory_adjustment.h"

namespace store {
class Database;
}

// The kardex lines of an adjustment made elsewhere (a physical count applied on the server,
// another device) that a pull brought in. Its stock already came with the products, so only the
// lines are written, each with the balance the product holds now in that warehouse (less what
// the adjustment's later lines of the same product changed). Nothing is written for a cancelled
// adjustment or one the ledger already has lines of. Runs inside the caller's write transaction.
void writePulledAdjustmentKardex(store::Database &db, const InventoryAdjustment &adjustment);
