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
    // What receiving more than was sent takes from the origin beyond the units sent, and what a
    // cancellation takes back from the destination, must be there: stock never goes negative
    // through a transfer by accident.
    void _ensureReceiptStockAvailable(const Transfer &transfer) const;
    void _ensureCancellationStockAvailable(const Transfer &transfer) const;
    // By the effective state: nothing for drafts and cancelled transfers, the origin only while
    // in transit, what was received once received, origin and destination otherwise.
    static std::vector<Effect> _transferEffects(const Transfer &transfer);
    void _applyTransferStock(const DateTime &date, const QString &destinationReason,
                             const QString &originReason, bool reverse, const Transfer &transfer);

private:
    // Each line's quantity must be held in `warehouseId` (and in its lot with `lots`; the lot
    // changes refuse a shortage of their own); `where` names the warehouse in the refusal
    // ("origen", "destino").
    void ensureStockHeld(const QString &warehouseId, const std::vector<TransferItem> &lines,
                         const QString &where, bool lots) const;

    store::Database &m_db;
    InventoryLots m_lots;
};
