#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

#include <QString>
#include <QTemporaryDir>

#include "app/models/branch.h"
#include "app/models/cash_cut.h"
#include "app/models/inventory_adjustment.h"
#include "app/models/product.h"
#include "app/models/purchase.h"
#include "app/models/sale.h"
#include "app/models/stock_movement.h"
#include "app/models/transfer.h"
#include "platform/core/date_time.h"
#include "platform/preferences/preferences.h"
#include "platform/store/database.h"

// Shared fixture of the sale and stock-document repository tests: a fresh company database
// with the collections these repositories touch, a preference file, Mexico City time and a
// fixed clock.
namespace stocktest {

// Everything a failed operation must leave as it was.
struct Snapshot
{
    std::vector<Product> products;
    std::vector<StockMovement> movements;
    std::vector<Sale> sales;
    std::vector<Purchase> purchases;
    std::vector<InventoryAdjustment> adjustments;
    std::vector<Transfer> transfers;

    bool operator==(const Snapshot &) const = default;
};

// The clock the fixture sets: 2025-06-10 12:00 local.
DateTime fixedNow();

class StockStoreTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    store::Database &db() { return *m_db; }
    Preferences &preferences() { return *m_preferences; }

    // A product holding `balance` in each named warehouse; stored, with its store id.
    Product putProduct(const QString &uid, const QString &name,
                       const std::vector<std::pair<QString, double>> &balances = {},
                       bool trackLots = false, bool trackExpiry = false,
                       const std::vector<ProductLot> &lots = {});
    void putBranch(const QString &uid, const std::optional<QString> &defaultWarehouseId);
    void putWarehouse(const QString &uid, const QString &branchId);
    void putCashCut(const QString &uid, const QString &registerId, const QString &branchId,
                    const DateTime &openedAt, CashCutStatus status = CashCutStatus::open);

    Product product(const QString &uid);
    std::vector<StockMovement> movements();  // store order
    std::vector<StockMovement> movementsOf(const QString &referenceId);
    Snapshot snapshot();

    QTemporaryDir m_dir;
    std::unique_ptr<store::Database> m_db;
    std::unique_ptr<Preferences> m_preferences;
};

ProductLot lot(const QString &warehouseId, const std::optional<QString> &code, double quantity,
               double unitCost = 0, std::optional<DateTime> expiry = std::nullopt,
               std::optional<DateTime> receivedAt = std::nullopt);

} // namespace stocktest
