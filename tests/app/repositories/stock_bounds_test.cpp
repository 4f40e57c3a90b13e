#include <cmath>
#include <functional>

#include <gtest/gtest.h>

#include "app/repositories/inventory_operation_exception.h"
#include "app/repositories/inventory_repository.h"
#include "stock_repo_helpers.h"

using namespace Qt::StringLiterals;
using stocktest::kWarehouse;

namespace {

const QString kOther = u"alm-2"_s;

Purchase purchaseOf(const QString &uid, const double quantity, const double cost,
                    const double total = 0)
{
    Purchase p;
    p.uid = uid;
    p.supplierId = u"prov-1"_s;
    p.warehouseId = kWarehouse;
    p.date = DateTime::local(2025, 6, 1, 9, 0);
    PurchaseItem line;
    line.productId = u"p1"_s;
    line.quantity = quantity;
    line.unitCost = cost;
    p.items = {line, line};
    p.total = total;
    return p;
}

InventoryAdjustment adjustmentOf(const QString &uid, const double change)
{
    InventoryAdjustment a;
    a.uid = uid;
    a.warehouseId = kWarehouse;
    a.reason = u"Conteo"_s;
    a.date = DateTime::local(2025, 6, 1, 10, 0);
    a.items = {AdjustmentItem{.productId = u"p1"_s, .quantityChange = change}};
    return a;
}

Transfer transferOf(const QString &uid, const double quantity)
{
    Transfer t;
    t.uid = uid;
    t.fromWarehouseId = kWarehouse;
    t.toWarehouseId = kOther;
    t.date = DateTime::local(2025, 6, 1, 11, 0);
    TransferItem line;
    line.productId = u"p1"_s;
    line.quantity = quantity;
    t.items = {line};
    return t;
}

class StockBounds : public stocktest::InventoryStoreTest
{
protected:
    void SetUp() override
    {
        InventoryStoreTest::SetUp();
        putWarehouse(kWarehouse, u"suc-01"_s);
        putWarehouse(kOther, u"suc-01"_s);
    }
};

} // namespace

// A figure that is finite alone but whose line total, document total or resulting balance is
// not is refused before anything is written: an infinite balance reads back as 0 and the stock
// would be lost.
TEST_F(StockBounds, WritesWhoseTotalsOrBalancesOverflowAreRefused)
{
    putProduct(u"p1"_s, u"Jabón"_s, {{kWarehouse, 1e308}, {kOther, 1e308}});
    const QString balance = u"La existencia de Jabón quedaría fuera de rango."_s;
    const struct
    {
        const char *what;
        std::function<void(LocalInventoryRepository &)> write;
        QString refusal;
    } cases[] = {
        {"line total", [](auto &r) { r.savePurchase(purchaseOf(u"c1"_s, 1e308, 10)); },
         u"El importe de Jabón es demasiado grande."_s},
        {"purchase total", [](auto &r) { r.savePurchase(purchaseOf(u"c1"_s, 1e308, 1.5)); },
         u"El total de la compra es demasiado grande."_s},
        {"given total", [](auto &r) { r.savePurchase(purchaseOf(u"c1"_s, 1, 1, INFINITY)); },
         u"El total de la compra es demasiado grande."_s},
        {"purchase balance", [](auto &r) { r.savePurchase(purchaseOf(u"c1"_s, 1e308, 0)); },
         balance},
        {"adjustment change", [](auto &r) { r.saveAdjustment(adjustmentOf(u"a1"_s, INFINITY)); },
         u"La cantidad de Jabón no es válida."_s},
        {"adjustment balance", [](auto &r) { r.saveAdjustment(adjustmentOf(u"a1"_s, 1e308)); },
         balance},
        {"transfer destination", [](auto &r) { r.saveTransfer(transferOf(u"t1"_s, 1e308)); },
         balance},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        expectRefused([&] { c.write(*m_repo); }, c.refusal);
    }
    EXPECT_EQ(product(u"p1"_s).getStockForWarehouse(kWarehouse), 1e308);
}

// The fault as it was met: 1e308 typed as a quantity was stored, the balance became infinite
// and read back as 0, and a later purchase of 5 showed 5.
TEST_F(StockBounds, AHugeTypedQuantityNeverLosesTheStockHeld)
{
    putProduct(u"p1"_s, u"Jabón"_s, {{kWarehouse, 40}});
    // Its first line still fits; the second overflows and takes the first back with it.
    expectRefused([&] { m_repo->savePurchase(purchaseOf(u"c1"_s, 1e308, 0)); },
                  u"La existencia de Jabón quedaría fuera de rango."_s);
    m_repo->savePurchase(purchaseOf(u"c2"_s, 2.5, 2));
    EXPECT_EQ(product(u"p1"_s).getStockForWarehouse(kWarehouse), 45);
    ASSERT_EQ(movements().size(), 2u);
    EXPECT_EQ(movements().back().balanceAfter, 45);
}
