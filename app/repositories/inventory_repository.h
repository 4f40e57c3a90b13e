#pragma once

#include <vector>

#include <QString>

#include "app/models/inventory_adjustment.h"
#include "app/models/purchase.h"
#include "app/models/stock_movement.h"
#include "app/models/transfer.h"

namespace store {
class Database;
}

// The local store's stock documents: purchases, adjustments and transfers, each stored with
// its balance, lot and kardex effects in one write transaction. Refusals and failures raise
// InventoryOperationException with one Spanish sentence; nothing of the operation stays.
class IInventoryRepository
{
public:
    virtual ~IInventoryRepository() = default;

    virtual void savePurchase(const Purchase &purchase) = 0;
    // A missing or already cancelled document is left alone; each cancellation answers whether
    // it cancelled something.
    virtual bool cancelPurchase(const QString &uid, const QString &reason) = 0;
    virtual std::vector<Purchase> getPurchases() = 0;
    // Every movement of every kind, newest first.
    virtual std::vector<StockMovement> getStockMovements() = 0;

    virtual void saveAdjustment(const InventoryAdjustment &adjustment) = 0;
    virtual bool cancelAdjustment(const QString &uid, const QString &reason) = 0;
    virtual std::vector<InventoryAdjustment> getAdjustments() = 0;

    virtual void saveTransfer(const Transfer &transfer) = 0;
    // Undoes the stored version completely and applies the given one (same uid).
    virtual void updateTransfer(const Transfer &transfer) = 0;
    virtual bool cancelTransfer(const QString &uid, const QString &reason) = 0;
    virtual std::vector<Transfer> getTransfers() = 0;
};

class LocalInventoryRepository final : public IInventoryRepository
{
public:
    // Keeps the handle for its whole life.
    explicit LocalInventoryRepository(store::Database &db);

    void savePurchase(const Purchase &purchase) override;
    bool cancelPurchase(const QString &uid, const QString &reason) override;
    std::vector<Purchase> getPurchases() override;
    std::vector<StockMovement> getStockMovements() override;

    void saveAdjustment(const InventoryAdjustment &adjustment) override;
    bool cancelAdjustment(const QString &uid, const QString &reason) override;
    std::vector<InventoryAdjustment> getAdjustments() override;

    void saveTransfer(const Transfer &transfer) override;
    void updateTransfer(const Transfer &transfer) override;
    bool cancelTransfer(const QString &uid, const QString &reason) override;
    std::vector<Transfer> getTransfers() override;

private:
    store::Database &m_db;
};
