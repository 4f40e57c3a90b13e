#pragma once

#include <vector>

#include <QCoro/QCoroTask>
#include <QObject>

#include "app/models/inventory_adjustment.h"
#include "app/models/purchase.h"
#include "app/models/stock_movement.h"
#include "app/models/transfer.h"

namespace store {
class Database;
}

// Purchases, transfers, adjustments and the stock ledger of the active company. One per
// company epoch; the document operations join it with the inventory modules.
class InventoryProvider final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(InventoryProvider)

public:
    // Starts loadAll().
    explicit InventoryProvider(store::Database &db, QObject *parent = nullptr);

    bool isLoading() const { return m_isLoading; }
    const std::vector<Purchase> &purchases() const { return m_purchases; }
    const std::vector<Transfer> &transfers() const { return m_transfers; }
    const std::vector<InventoryAdjustment> &adjustments() const { return m_adjustments; }
    const std::vector<StockMovement> &movements() const { return m_movements; }

    QCoro::Task<void> loadAll();

signals:
    void changed();

private:
    store::Database &m_db;
    bool m_isLoading = false;
    std::vector<Purchase> m_purchases;
    std::vector<Transfer> m_transfers;
    std::vector<InventoryAdjustment> m_adjustments;
    std::vector<StockMovement> m_movements;
};
