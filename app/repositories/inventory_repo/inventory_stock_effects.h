#pragma once

#include <QString>

#include "app/models/inventory_adjustment.h"
#include "app/models/purchase.h"
#include "app/repositories/inventory_repo/inventory_lots.h"
#include "platform/core/date_time.h"

namespace store {
class Database;
}

// The checks and stock effects of purchases and adjustments. The checks read before any write
// and raise InventoryOperationException; the effects run inside the caller's write transaction
// and re-read each product, so several lines of one product see each other.
class InventoryStockEffects final
{
public:
    explicit InventoryStockEffects(store::Database &db) : m_db(db), m_lots(db) {}

    void _validatePurchaseItems(const Purchase &purchase) const;
    void _applyPurchaseStock(const DateTime &date, const QString &reason,
                             const Purchase &purchase, bool reverse);

    void _validateAdjustmentItems(const InventoryAdjustment &adjustment) const;
    void _applyAdjustmentStock(const InventoryAdjustment &adjustment, const DateTime &date,
                               const QString &reason, bool reverse);

    // The kardex reason of an adjustment's own text. A text that begins like a sale return gets
    // "Ajuste: " in front, so that no typed reason can make an adjustment count as a return.
    static QString adjustmentMovementReason(const QString &reason);

private:
    store::Database &m_db;
    InventoryLots m_lots;
};
