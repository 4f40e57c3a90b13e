/*
 * Saves and cancels purchases through the inventory repository and checks what they leave in lots,
 * warehouse balances, stock movements and the purchase itself. Tests put products first, build a
 * purchase with purchaseLine() and purchase(), hand it to savePurchase() or cancelPurchase(), then
 * read the rows back. To imitate sales or arrivals in between, they overwrite the stored product
 * directly, keeping its id. Snapshots taken before and after show that a failed or repeated
 * operation changed nothing.
 */
#include <cmath>

#include <gtest/gtest.h>

#include <sqlite3.h>

#include "app/models/product_schema.h"
#include "app/models/purchase_schema.h"
#include "app/repositories/inventory_operation_exception.h"
#include "app/repositories/inventory_repository.h"
#include "stock_repo_helpers.h"

using namespace Qt::StringLiterals;
using stocktest::lot;

using stocktest::kWarehouse;

namespace {

// productId is optional so that a missing id and an empty one can both be tried. Unless a test
// says otherwise, a line costs 0 and has neither lot code nor expiry.
PurchaseItem purchaseLine(const std::optional<QString> &productId, const double quantity,
                          const double unitCost = 0,
                          const std::optional<QString> &lotCode = std::nullopt,
                          const std::optional<DateTime> &expiry = std::nullopt)
{
    PurchaseItem item;
    item.productId = productId;
    item.quantity = quantity;
    item.unitCost = unitCost;
    item.lotCode = lotCode;
    item.expirationDate = expiry;
    return item;
}

Purchase purchase(const QString &uid, std::vector<PurchaseItem> items,
                  const QString &warehouse = kWarehouse)
{
    Purchase p;
    p.uid = uid;
    p.supplierId = u"prov-1"_s;
    p.warehouseId = warehouse;
    // A fixed date that the movement of the purchase must carry, while a cancellation is dated
    // from stocktest::fixedNow().
    p.date = DateTime::local(2025, 6, 1, 9, 0);
    p.items = std::move(items);
    return p;
}

class PurchaseEffects : public stocktest::InventoryStoreTest
{
protected:
    void SetUp() override
    {
        InventoryStoreTest::SetUp();
        putWarehouse(kWarehouse, u"suc-01"_s);
    }

    Purchase storedPurchase(const QString &uid)
    {
        return stocktest::byUid(m_repo->getPurchases(), uid);
    }
};

} // namespace

TEST_F(PurchaseEffects, LotIsCreatedThenReplenishedAtTheLatestPositiveCost)
{
    // The two flags ask for a lot code and for an expiry date on purchase lines.
    putProduct(u"p1"_s, u"Suero"_s, {}, true, true);
    const DateTime march = DateTime::local(2025, 3, 1);
    // The code a1 with a trailing space is stored as A1, and an expiry of 01:00 (3,600,000,000
    // microseconds after midnight) is cut back to the start of its day.
    m_repo->savePurchase(purchase(
        u"c1"_s, {purchaseLine(u"p1"_s, 10, 5, u"a1 "_s, march.addMicroseconds(3600000000))}));
    Product p = product(u"p1"_s);
    ASSERT_EQ(p.lots.size(), 1u);
    EXPECT_EQ(p.lots[0].lotCode, u"A1"_s);
    EXPECT_EQ(p.lots[0].quantity, 10);
    EXPECT_EQ(p.lots[0].unitCost, 5);
    EXPECT_EQ(p.lots[0].receivedAt, stocktest::fixedNow());
    EXPECT_TRUE(p.lots[0].expirationDate->isAtSameMomentAs(march));
    EXPECT_EQ(p.getStockForWarehouse(kWarehouse), 10);

    // Another time of the same day is the same lot; cost 0 keeps the lot's cost.
    m_repo->savePurchase(purchase(
        u"c2"_s, {purchaseLine(u"p1"_s, 5, 7, u"A1"_s, DateTime::local(2025, 3, 1, 15, 30))}));
    m_repo->savePurchase(purchase(u"c3"_s, {purchaseLine(u"p1"_s, 1, 0, u"A1"_s, march)}));
    m_repo->savePurchase(
        purchase(u"c4"_s, {purchaseLine(u"p1"_s, 2, 3, u"A1"_s, DateTime::local(2025, 3, 2))}));
    p = product(u"p1"_s);
    ASSERT_EQ(p.lots.size(), 2u);
    // 10 + 5 + 1 = 16 units in the lot of 1 March, whose cost went from 5 to 7 and stayed there.
    // The line for 2 March shares the code but not the day, so its 2 units form a second lot and
    // the balance is 18.
    EXPECT_EQ(p.lots[0].quantity, 16);
    EXPECT_EQ(p.lots[0].unitCost, 7);
    EXPECT_EQ(p.lots[1].quantity, 2);
    EXPECT_EQ(p.getStockForWarehouse(kWarehouse), 18);

    const std::vector<StockMovement> moves = movementsOf(u"c1"_s);
    ASSERT_EQ(moves.size(), 1u);
    EXPECT_EQ(moves[0].type, MovementType::purchase);
    EXPECT_EQ(moves[0].quantity, 10);
    EXPECT_EQ(moves[0].balanceAfter, 10);
    EXPECT_EQ(moves[0].reason, u"Compra: c1"_s);
    EXPECT_EQ(moves[0].warehouseId, kWarehouse);
    EXPECT_TRUE(moves[0].date.isAtSameMomentAs(DateTime::local(2025, 6, 1, 9, 0)));
    EXPECT_TRUE(moves[0].returnSynced);
    EXPECT_EQ(storedPurchase(u"c1"_s).syncStatus, u"pendiente"_s);
}

TEST_F(PurchaseEffects, StoredLotCodeIsComparedNormalised)
{
    // The stored lot has a lower-case code, put there without passing through savePurchase().
    // Matching must normalise both sides, yet leave the stored spelling and, with cost 0, the cost
    // of 2 alone: 4 + 6 = 10, and cancelling gives 4 again.
    putProduct(u"p1"_s, u"Suero"_s, {{kWarehouse, 4}}, true, false,
               {lot(kWarehouse, u"a1"_s, 4, 2)});
    m_repo->savePurchase(purchase(u"c1"_s, {purchaseLine(u"p1"_s, 6, 0, u"A1"_s)}));
    const Product p = product(u"p1"_s);
    ASSERT_EQ(p.lots.size(), 1u) << "the lot stored as a1 was duplicated";
    EXPECT_EQ(p.lots[0].quantity, 10);
    EXPECT_EQ(p.lots[0].lotCode, u"a1"_s);
    EXPECT_EQ(p.lots[0].unitCost, 2);

    m_repo->cancelPurchase(u"c1"_s, u"error"_s);
    EXPECT_EQ(product(u"p1"_s).lots.at(0).quantity, 4);
}

TEST_F(PurchaseEffects, ChecksRefuseBeforeAnythingIsWritten)
{
    putProduct(u"lotes"_s, u"Suero"_s, {}, true, false);
    putProduct(u"caduca"_s, u"Leche"_s, {}, false, true);
    putProduct(u"p1"_s, u"Jabón"_s);

    expectRefused(
        [&] { m_repo->savePurchase(purchase(u"c1"_s, {purchaseLine(u"p1"_s, 1)}, u"x"_s)); },
        u"El almacén seleccionado no existe o fue eliminado."_s);
    expectRefused([&] { m_repo->savePurchase(purchase(u"c1"_s, {})); },
                  u"La compra no tiene artículos."_s);
    // Unknown products are reported only after every line passed its lot and expiry checks.
    expectRefused(
        [&] {
            // Line one has an unknown product and line two a blank lot code. The lot message wins,
            // and two spaces count as no code.
            m_repo->savePurchase(purchase(
                u"c1"_s, {purchaseLine(u"981"_s, 1), purchaseLine(u"lotes"_s, 1, 0, u"  "_s)}));
        },
        u"El producto Suero requiere un lote en la compra."_s);
    expectRefused([&] { m_repo->savePurchase(purchase(u"c1"_s, {purchaseLine(u"caduca"_s, 1)})); },
                  u"El producto Leche requiere fecha de caducidad."_s);
    expectRefused(
        [&] {
            // A null id and an empty one both show as sin_id, repeats are kept in line order, and
            // the known p1 is not listed.
            m_repo->savePurchase(
                purchase(u"c1"_s, {purchaseLine(std::nullopt, 1), purchaseLine(u"p1"_s, 1),
                                   purchaseLine(u"981"_s, 1), purchaseLine(QString(), 1)}));
        },
        u"No se encontraron productos en la compra: sin_id, 981, sin_id."_s);
    // Never a purchase of nothing, a negative one, one of an unreadable quantity or cost.
    const struct
    {
        double quantity;
        double cost;
        const char *refusal;
    } numbers[] = {
        {0, 5, "La cantidad de Jabón debe ser mayor a cero."},
        {-3, 5, "La cantidad de Jabón debe ser mayor a cero."},
        {std::nan(""), 5, "La cantidad de Jabón debe ser mayor a cero."},
        {INFINITY, 5, "La cantidad de Jabón debe ser mayor a cero."},
        {2, -1, "El costo de Jabón no puede ser negativo."},
        {2, std::nan(""), "El costo de Jabón no puede ser negativo."},
    };
    // A good line comes first, so the second must be checked before the first touches any stock.
    // NaN fails every ordered comparison, so a bare test for quantity <= 0 would let it through,
    // and infinity is greater than zero; both call for a check for finite numbers.
    for (const auto &row : numbers) {
        expectRefused(
            [&] {
                m_repo->savePurchase(
                    purchase(u"c1"_s, {purchaseLine(u"p1"_s, 1, 1),
                                       purchaseLine(u"p1"_s, row.quantity, row.cost)}));
            },
            QString::fromUtf8(row.refusal));
    }
    EXPECT_TRUE(m_repo->getPurchases().empty());
    EXPECT_EQ(product(u"p1"_s).totalStock(), 0);
}

TEST_F(PurchaseEffects, ExpiryOnlyProductGetsNoLotAndPlainProductGainsABalance)
{
    putProduct(u"caduca"_s, u"Leche"_s, {}, false, true);
    // The 3 units in another warehouse must stay as they are: kWarehouse gets a new balance of 4
    // and the total is 7.
    putProduct(u"p1"_s, u"Jabón"_s, {{u"otro"_s, 3}});
    m_repo->savePurchase(purchase(
        u"c1"_s, {purchaseLine(u"caduca"_s, 2, 1, std::nullopt, DateTime::local(2025, 9, 1)),
                  purchaseLine(u"p1"_s, 4, 1)}));
    EXPECT_TRUE(product(u"caduca"_s).lots.empty());
    const Product p = product(u"p1"_s);
    EXPECT_EQ(p.getStockForWarehouse(kWarehouse), 4);
    EXPECT_EQ(p.totalStock(), 7);
}

TEST_F(PurchaseEffects, CancellingTakesTheUnitsBackOutOfTheirLot)
{
    putProduct(u"p1"_s, u"Suero"_s, {}, true, false);
    Purchase synced = purchase(u"c1"_s, {purchaseLine(u"p1"_s, 10, 5, u"A1"_s)});
    synced.syncStatus = u"sincronizado"_s;
    m_repo->savePurchase(synced);
    // Since then 8 more units arrived in the lot and 4 were sold.
    Product p = product(u"p1"_s);
    // Lot and balance hold the same units and must be changed together: 10 + 8 - 4 = 14.
    // Cancelling then takes out the 10 bought, leaving 4.
    p.lots[0].quantity = 14;
    p.stockBalances[0].quantity = 14;
    products(db()).put(p);

    m_repo->cancelPurchase(u"c1"_s, u"Proveedor equivocado"_s);

    p = product(u"p1"_s);
    EXPECT_EQ(p.lots.at(0).quantity, 4);
    EXPECT_EQ(p.getStockForWarehouse(kWarehouse), 4);
    const Purchase cancelled = storedPurchase(u"c1"_s);
    EXPECT_EQ(cancelled.status, TransactionStatus::cancelled);
    EXPECT_EQ(cancelled.motivoCancelacion, u"Proveedor equivocado"_s);
    // The cancellation has to reach the server.
    EXPECT_EQ(cancelled.syncStatus, u"pendiente"_s);
    const StockMovement undo = movementsOf(u"c1"_s).back();
    EXPECT_EQ(undo.type, MovementType::purchase);
    EXPECT_EQ(undo.quantity, -10);
    EXPECT_EQ(undo.reason, u"Cancelación de Compra: c1"_s);
    EXPECT_TRUE(undo.date.isAtSameMomentAs(stocktest::fixedNow()));

    // Cancelling again, or cancelling an unknown uid, does nothing and raises no error; a second
    // pass would otherwise try to take 10 more units from a lot of 4.
    const stocktest::Snapshot before = snapshot();
    m_repo->cancelPurchase(u"c1"_s, u"otra vez"_s);
    m_repo->cancelPurchase(u"no-existe"_s, u"x"_s);
    EXPECT_TRUE(snapshot() == before);
}

TEST_F(PurchaseEffects, CancellingALotThatIsGoneOrShortFailsAndKeepsEverything)
{
    putProduct(u"p1"_s, u"Suero"_s, {}, true, false);
    m_repo->savePurchase(purchase(u"c1"_s, {purchaseLine(u"p1"_s, 10, 5, u"A1"_s)}));
    Product p = product(u"p1"_s);
    // Just the lot drops to 3, below the 10 to be taken back, while the balance stays at 10, so
    // the refusal comes from the lot. With the lots cleared the message changes, and the purchase
    // remains active.
    p.lots[0].quantity = 3;
    products(db()).put(p);
    expectRefused([&] { m_repo->cancelPurchase(u"c1"_s, u"x"_s); },
                  u"Stock insuficiente en lote A1 para completar la operación."_s);
    p.lots.clear();
    products(db()).put(p);
    expectRefused([&] { m_repo->cancelPurchase(u"c1"_s, u"x"_s); },
                  u"No existe el lote A1 para revertir movimiento."_s);
    EXPECT_EQ(storedPurchase(u"c1"_s).status, TransactionStatus::active);
}

TEST_F(PurchaseEffects, CancellingSoldPlainUnitsLeavesANegativeBalance)
{
    putProduct(u"p1"_s, u"Jabón"_s, {{kWarehouse, 1}});
    m_repo->savePurchase(purchase(u"c1"_s, {purchaseLine(u"p1"_s, 5, 2)}));
    Product p = product(u"p1"_s);
    // 1 + 5 = 6 in stock, of which 4 are taken as sold. Without lots nothing blocks the
    // cancellation, so 2 - 5 gives -3, in the balance and in the movement.
    p.stockBalances[0].quantity = 2;
    products(db()).put(p);
    m_repo->cancelPurchase(u"c1"_s, u"x"_s);
    EXPECT_EQ(product(u"p1"_s).getStockForWarehouse(kWarehouse), -3);
    EXPECT_EQ(movementsOf(u"c1"_s).back().balanceAfter, -3);
}

TEST_F(PurchaseEffects, LinesOfOneProductAddUpAndStoreIdsFindProducts)
{
    const Product p = putProduct(u"p1"_s, u"Suero"_s, {}, true, false);
    // A line may name its product by uid or by the store's numeric id as text. Both must reach the
    // same product, and L and l the same lot, for the balances to run 2, then 2 + 3 = 5. The
    // movement keeps the id as the line gave it.
    const QString storeId = QString::number(p.id);
    m_repo->savePurchase(purchase(
        u"c1"_s, {purchaseLine(u"p1"_s, 2, 1, u"L"_s), purchaseLine(storeId, 3, 1, u"l"_s)}));
    const Product after = product(u"p1"_s);
    ASSERT_EQ(after.lots.size(), 1u);
    EXPECT_EQ(after.lots[0].quantity, 5);
    const std::vector<StockMovement> moves = movementsOf(u"c1"_s);
    ASSERT_EQ(moves.size(), 2u);
    EXPECT_EQ(moves[0].balanceAfter, 2);
    EXPECT_EQ(moves[1].balanceAfter, 5);
    EXPECT_EQ(moves[1].productId, storeId);
}

TEST_F(PurchaseEffects, FailingThirdLineUndoesTheWholePurchase)
{
    putProduct(u"p1"_s, u"Jabón"_s, {{kWarehouse, 1}});
    putProduct(u"lotes"_s, u"Suero"_s, {{kWarehouse, 2}}, true, false,
               {lot(kWarehouse, u"A"_s, 2)});
    // A negative line (a correction) is no purchase: refused before anything is written.
    expectRefused(
        [&] {
            m_repo->savePurchase(
                purchase(u"c1"_s, {purchaseLine(u"p1"_s, 4), purchaseLine(u"lotes"_s, 3, 1, u"A"_s),
                                   purchaseLine(u"lotes"_s, -1, 1, u"B"_s)}));
        },
        u"La cantidad de Suero debe ser mayor a cero."_s);

    // A failure inside the write (the ledger cannot be written after two lines) undoes it all.
    const stocktest::Snapshot before = snapshot();
    // ASSERT_EQ needs a function returning void, and on failure it leaves just this lambda, not
    // the test. The double quotes mark the table names as SQL identifiers.
    const auto rename = [&](const char *from, const char *to) {
        const QByteArray sql = QByteArray("ALTER TABLE \"") + from + "\" RENAME TO \"" + to + "\"";
        ASSERT_EQ(sqlite3_exec(db().handle(), sql.constData(), nullptr, nullptr, nullptr),
                  SQLITE_OK);
    };
    rename("StockMovement", "StockMovement_hidden");
    // These two lines alone make a valid purchase, so the renamed table is what makes the save
    // throw.
    EXPECT_ANY_THROW(m_repo->savePurchase(
        purchase(u"c1"_s, {purchaseLine(u"p1"_s, 4), purchaseLine(u"lotes"_s, 3, 1, u"A"_s)})));
    rename("StockMovement_hidden", "StockMovement");
    EXPECT_TRUE(snapshot() == before) << "a failed purchase left something written";
}

TEST_F(PurchaseEffects, ListsComeInStoreAndDateOrder)
{
    putProduct(u"p1"_s, u"Jabón"_s);
    // Saved in the reverse of date order: the purchase of 5 June goes in before that of 2 June.
    // Finding it at the front of both lists rules out ascending dates.
    Purchase later = purchase(u"c-later"_s, {purchaseLine(u"p1"_s, 1)});
    later.date = DateTime::local(2025, 6, 5);
    Purchase earlier = purchase(u"c-earlier"_s, {purchaseLine(u"p1"_s, 1)});
    earlier.date = DateTime::local(2025, 6, 2);
    m_repo->savePurchase(later);
    m_repo->savePurchase(earlier);
    const std::vector<Purchase> list = m_repo->getPurchases();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].uid, u"c-later"_s);
    const std::vector<StockMovement> ledger = m_repo->getStockMovements();
    ASSERT_EQ(ledger.size(), 2u);
    EXPECT_EQ(ledger[0].referenceId, u"c-later"_s);
}
