/*
 * Builds the world in which the stock tests run and gives them short ways to fill and read it.
 * SetUp fixes the time zone and the clock before it opens a fresh database in a temporary
 * directory, and the derived fixtures then put a repository on top of it. The put helpers write
 * records straight into the collections, past the repositories, so they leave no ledger movement.
 * The free functions at the end build documents in memory and store nothing.
 */
#include "stock_repo_helpers.h"

#include <ctime>

#include <QtGlobal>

#include "app/models/branch_schema.h"
#include "app/models/cash_cut_schema.h"
#include "app/models/inventory_adjustment_schema.h"
#include "app/models/product_schema.h"
#include "app/models/purchase_schema.h"
#include "app/models/sale_schema.h"
#include "app/models/stock_movement_schema.h"
#include "app/models/transfer_schema.h"
#include "app/models/warehouse_schema.h"
#include "platform/core/clock.h"

using namespace Qt::StringLiterals;

namespace stocktest {

DateTime fixedNow()
{
    return DateTime::local(2025, 6, 10, 12, 0);
}

void StockStoreTest::SetUp()
{
    // The zone has to be set before fixedNow() is called, since local noon is turned into an
    // instant here: 12:00 in Mexico City is 18:00 UTC. tzset() makes the C library read the
    // changed variable.
    qputenv("TZ", "America/Mexico_City");
    tzset();
    const qint64 now = fixedNow().microsecondsSinceEpoch();
    // The lambda holds the instant by value, so time stands still for the whole test.
    Clock::setForTesting([now] { return now; });
    ASSERT_TRUE(m_dir.isValid());
    m_db = store::Database::open(m_dir.path(), u"empresa"_s,
                                 {
                                     &store::StoreAdapter<Product>::schema(),
                                     &store::StoreAdapter<Sale>::schema(),
                                     &store::StoreAdapter<Branch>::schema(),
                                     &store::StoreAdapter<Warehouse>::schema(),
                                     &store::StoreAdapter<Purchase>::schema(),
                                     &store::StoreAdapter<Transfer>::schema(),
                                     &store::StoreAdapter<InventoryAdjustment>::schema(),
                                     &store::StoreAdapter<StockMovement>::schema(),
                                     &store::StoreAdapter<CashCut>::schema(),
                                 });
    m_preferences = std::make_unique<Preferences>(m_dir.filePath(u"preferences.json"_s));
}

void StockStoreTest::TearDown()
{
    // The clock override is global and would reach tests of other fixtures if it stayed.
    Clock::setForTesting(nullptr);
}

// Balances and lots are stored as given and not compared, so a test can set up a product whose
// balance differs from the sum of its lots.
Product StockStoreTest::putProduct(const QString &uid, const QString &name,
                                   const std::vector<std::pair<QString, double>> &balances,
                                   const bool trackLots, const bool trackExpiry,
                                   const std::vector<ProductLot> &lots)
{
    Product p;
    p.uid = uid;
    p.name = name;
    for (const auto &[warehouse, quantity] : balances)
        p.stockBalances.push_back(WarehouseStock{.warehouseId = warehouse, .quantity = quantity});
    p.trackLots = trackLots;
    p.trackExpiry = trackExpiry;
    p.lots = lots;
    p.syncStatus = u"sincronizado"_s;
    products(db()).put(p);
    return p;
}

void StockStoreTest::putBranch(const QString &uid, const std::optional<QString> &defaultWarehouseId)
{
    Branch branch;
    branch.uid = uid;
    branch.name = uid;
    branch.defaultWarehouseId = defaultWarehouseId;
    branchs(db()).put(branch);
}

void StockStoreTest::putWarehouse(const QString &uid, const QString &branchId)
{
    Warehouse warehouse;
    warehouse.uid = uid;
    warehouse.name = uid;
    warehouse.branchId = branchId;
    warehouses(db()).put(warehouse);
}

void StockStoreTest::putCashCut(const QString &uid, const QString &registerId,
                                const QString &branchId, const DateTime &openedAt,
                                const CashCutStatus status)
{
    CashCut cut;
    cut.uid = uid;
    cut.registerId = registerId;
    cut.branchId = branchId;
    cut.openedAt = openedAt;
    cut.status = status;
    cashCuts(db()).put(cut);
}

// Returns a copy, so a changed product has to be put back to take effect. A missing uid fails the
// test but goes on with an empty Product, because the ASSERT macros cannot be used in a function
// that returns a value.
Product StockStoreTest::product(const QString &uid)
{
    auto query = products(db()).query();
    const std::optional<Product> found = ProductQueryFilter::uidEqualTo(query, uid).findFirst();
    EXPECT_TRUE(found.has_value()) << uid.toStdString();
    return found.value_or(Product{});
}

std::vector<StockMovement> StockStoreTest::movements()
{
    return stockMovements(db()).query().findAll();
}

std::vector<StockMovement> StockStoreTest::movementsOf(const QString &referenceId)
{
    auto query = stockMovements(db()).query();
    return StockMovementQueryFilter::referenceIdEqualTo(query, referenceId).findAll();
}

// Leaves out branches, warehouses and cash cuts, so a change to those goes unseen by
// expectFailure.
Snapshot StockStoreTest::snapshot()
{
    return Snapshot{
        .products = products(db()).query().findAll(),
        .movements = movements(),
        .sales = sales(db()).query().findAll(),
        .purchases = purchases(db()).query().findAll(),
        .adjustments = inventoryAdjustments(db()).query().findAll(),
        .transfers = transfers(db()).query().findAll(),
    };
}

void InventoryStoreTest::SetUp()
{
    // The base goes first: db() dereferences a pointer that is null until the base SetUp has
    // opened the database.
    StockStoreTest::SetUp();
    m_repo = std::make_unique<LocalInventoryRepository>(db());
}

void SaleStoreTest::SetUp()
{
    StockStoreTest::SetUp();
    putBranch(kBranch, kWarehouse);
    putWarehouse(kWarehouse, kBranch);
    m_repo = std::make_unique<LocalSaleRepository>(db(), preferences());
}

CartItem saleLine(const QString &productId, const double quantity, const double factor)
{
    CartItem item;
    item.productId = productId;
    item.productName = productId;
    item.productPrice = 10;
    item.quantity = quantity;
    item.factorConversion = factor;
    return item;
}

Sale saleTicket(const QString &uid, std::vector<CartItem> items, const QString &registerId)
{
    Sale sale;
    sale.uid = uid;
    // Two hours before the fixed clock, so a time taken from the ticket can be told from one taken
    // from the clock.
    sale.date = DateTime::local(2025, 6, 10, 10, 0);
    sale.items = std::move(items);
    sale.branchId = kBranch;
    sale.registerId = registerId;
    sale.syncStatus = u"pendiente"_s;
    return sale;
}

// Expiry comes before reception in the parameters but after it in the struct. Both have the same
// type, so swapped arguments would compile.
ProductLot lot(const QString &warehouseId, const std::optional<QString> &code,
               const double quantity, const double unitCost, std::optional<DateTime> expiry,
               std::optional<DateTime> receivedAt)
{
    return ProductLot{.warehouseId = warehouseId,
                      .lotCode = code,
                      .quantity = quantity,
                      .unitCost = unitCost,
                      .receivedAt = receivedAt,
                      .expirationDate = expiry};
}

// The uid is the same on each call, so two purchases in one test are told apart only if the caller
// changes it.
Purchase lotPurchase(const QString &warehouseId, const QString &productId, const double quantity,
                     const double unitCost, const QString &lotCode)
{
    Purchase bought;
    bought.uid = QStringLiteral("c1");
    bought.supplierId = QStringLiteral("prov-1");
    bought.warehouseId = warehouseId;
    bought.date = DateTime::local(2025, 6, 1, 9, 0);
    PurchaseItem line;
    line.productId = productId;
    line.quantity = quantity;
    line.unitCost = unitCost;
    line.lotCode = lotCode;
    bought.items = {line};
    return bought;
}

} // namespace stocktest
