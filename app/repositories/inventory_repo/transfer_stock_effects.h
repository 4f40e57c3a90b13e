#pragma once

#include <vector>

#include <QString>

#include "app/models/transfer.h"
#include "app/repositories/inventory_repo/inventory_lots.h"
#include "platform/core/date_time.h"

namespace store {
class Database;
}

// The checks and stock effects of transfers between warehouses.
class TransferStockEffects final
{
public:
    // One signed change of one line's product in one warehouse.
    struct Effect
    {
        const TransferItem *line = nullptr;
        QString warehouseId;
        double quantity = 0;
    };

    explicit TransferStockEffects(store::Database &db) : m_db(db), m_lots(db) {}

    void _validateTransferItems(const Transfer &transfer) const;
    // The origin must hold the units sent, and for lot-tracked products so must the lot.
    void _ensureTransferStockAvailable(const Transfer &transfer) const;
    // By the effective state: nothing for drafts and cancelled transfers, the origin only while
    // in transit, what was received once received, origin and destination otherwise.
    static std::vector<Effect> _transferEffects(const Transfer &transfer);
    void _applyTransferStock(const DateTime &date, const QString &destinationReason,
                             const QString &originReason, bool reverse, const Transfer &transfer);

private:
    store::Database &m_db;
    InventoryLots m_lots;
};
