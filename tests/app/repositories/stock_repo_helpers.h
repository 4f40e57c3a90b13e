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
#include "app/repositories/inventory_operation_exception.h"
#include "app/repositories/inventory_repository.h"
#include "app/repositories/sale_repository.h"
#include "platform/core/date_time.h"
#include "platform/preferences/preferences.h"
#include "platform/store/database.h"
#include "platform/store/local_store_error.h"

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
    std::vector<StockMovement> movements(); // store order
    std::vector<StockMovement> movementsOf(const QString &referenceId);
    Snapshot snapshot();

    // Runs `operation`, which must fail with `Error` carrying exactly `message`, and checks that
    // it left every product, lot, movement and document as it was.
    template <class Error, class Operation>
    void expectFailure(Operation operation, const QString &message)
    {
        const Snapshot before = snapshot();
        try {
            operation();
            ADD_FAILURE() << "done although it should fail with " << message.toStdString();
        } catch (const Error &error) {
            EXPECT_EQ(error.message(), message);
        }
        EXPECT_TRUE(snapshot() == before) << "a failed operation left something written";
    }

    QTemporaryDir m_dir;
    std::unique_ptr<store::Database> m_db;
    std::unique_ptr<Preferences> m_preferences;
};

// The stock-document repository on the fixture's database.
class InventoryStoreTest : public StockStoreTest
{
protected:
    void SetUp() override;

    template <class Operation> void expectRefused(Operation operation, const QString &message)
    {
        expectFailure<InventoryOperationException>(operation, message);
    }

    std::unique_ptr<LocalInventoryRepository> m_repo;
};

// The branch of the sale tests, and its default warehouse, which is also its own.
inline const QString kBranch = QStringLiteral("suc-01");
inline const QString kWarehouse = QStringLiteral("alm-1");

// The sale repository on the fixture's database, with kBranch and kWarehouse stored.
class SaleStoreTest : public StockStoreTest
{
protected:
    void SetUp() override;

    template <class Operation> void expectRefused(Operation operation, const QString &message)
    {
        expectFailure<LocalStoreError>(operation, message);
    }

    std::unique_ptr<LocalSaleRepository> m_repo;
};

// A ticket line of `quantity` presentations of `factor` base units each.
CartItem saleLine(const QString &productId, double quantity, double factor = 1);
// A new ticket of kBranch dated 2025-06-10 10:00, "pendiente", as the checkout hands it over.
Sale saleTicket(const QString &uid, std::vector<CartItem> items,
                const QString &registerId = QStringLiteral("caja_principal"));

// The record of that uid in a list read from a repository; a test failure when it is missing.
template <class T> T byUid(const std::vector<T> &records, const QString &uid)
{
    for (const T &record : records) {
        if (record.uid == uid)
            return record;
    }
    ADD_FAILURE() << "no record " << uid.toStdString();
    return T{};
}

ProductLot lot(const QString &warehouseId, const std::optional<QString> &code, double quantity,
               double unitCost = 0, std::optional<DateTime> expiry = std::nullopt,
               std::optional<DateTime> receivedAt = std::nullopt);
// A purchase "c1" of one lot of a product into a warehouse, dated 2025-06-01 9:00.
Purchase lotPurchase(const QString &warehouseId, const QString &productId, double quantity,
                     double unitCost, const QString &lotCode);

} // namespace stocktest
