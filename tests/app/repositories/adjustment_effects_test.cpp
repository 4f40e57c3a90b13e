/*
 * Checks what saving and cancelling an inventory adjustment does to product stock, lots and stock
 * movements in a real local store. A test puts products in place through the fixture, saves an
 * adjustment built by the two helpers below, then reads products, movements and the adjustment
 * back. Refused saves and cancellations are compared by their exact message, so rewording one
 * breaks these tests. Cancelling needs the adjustment to be stored first, and some tests write
 * straight to the collections between the two steps to imitate later changes.
 */
#include <gtest/gtest.h>

#include "app/models/inventory_adjustment_schema.h"
#include "app/models/product_schema.h"
#include "app/repositories/inventory_operation_exception.h"
#include "app/repositories/inventory_repository.h"
#include "app/repositories/sale_repository.h"
#include "stock_repo_helpers.h"

using namespace Qt::StringLiterals;
using stocktest::lot;

using stocktest::kWarehouse;

namespace {

// Product and change are optional so that a test can build the incomplete lines the repository has
// to refuse or count as zero.
AdjustmentItem adjustmentLine(const std::optional<QString> &productId,
                              const std::optional<double> change,
                              const std::optional<QString> &lotCode = std::nullopt,
                              const std::optional<DateTime> &expiry = std::nullopt)
{
    return AdjustmentItem{.productId = productId,
                          .quantityChange = change,
                          .lotCode = lotCode,
                          .expirationDate = expiry};
}

// The fixed date lets a test tell the adjustment's own time, which its movements carry, from the
// clock time given to new lots and to cancellations.
InventoryAdjustment adjustment(const QString &uid, std::vector<AdjustmentItem> items,
                               const QString &reason = u"Conteo físico"_s)
{
    InventoryAdjustment a;
    a.uid = uid;
    a.warehouseId = kWarehouse;
    a.items = std::move(items);
    a.reason = reason;
    a.date = DateTime::local(2025, 6, 3, 18, 0);
    return a;
}

class AdjustmentEffects : public stocktest::InventoryStoreTest
{
protected:
    InventoryAdjustment stored(const QString &uid)
    {
        // Goes through the repository's list, so status and reason are checked as a caller would
        // see them.
        return stocktest::byUid(m_repo->getAdjustments(), uid);
    }
};

} // namespace

TEST_F(AdjustmentEffects, NegativeLinesTakeFromTheLotAtItsCost)
{
    // Three equal products, each with 5 units in L7 at cost 3, keep the cases apart: taking 3
    // leaves 2, taking 5 empties the lot and taking 6 is refused.
    for (const QString &uid : {u"a"_s, u"b"_s, u"c"_s})
        putProduct(uid, u"Suero "_s + uid, {{kWarehouse, 5}}, true, false,
                   {lot(kWarehouse, u"L7"_s, 5, 3)});
    m_repo->saveAdjustment(adjustment(u"aj1"_s, {adjustmentLine(u"a"_s, -3, u"L7"_s)}));
    EXPECT_EQ(product(u"a"_s).lots.at(0).quantity, 2);
    EXPECT_EQ(product(u"a"_s).lots.at(0).unitCost, 3);
    m_repo->saveAdjustment(adjustment(u"aj2"_s, {adjustmentLine(u"b"_s, -5, u"L7"_s)}));
    // A lot that reaches zero through a negative line is removed from the product, not kept with
    // quantity 0.
    EXPECT_TRUE(product(u"b"_s).lots.empty());
    EXPECT_EQ(product(u"b"_s).getStockForWarehouse(kWarehouse), 0);
    expectRefused(
        [&] {
            m_repo->saveAdjustment(adjustment(u"aj3"_s, {adjustmentLine(u"c"_s, -6, u"L7"_s)}));
        },
        u"Stock insuficiente en lote L7 para completar la operación."_s);
}

TEST_F(AdjustmentEffects, PositiveLinesCreateLotsAtCostZeroOrKeepTheLotCost)
{
    putProduct(u"p1"_s, u"Suero"_s, {{kWarehouse, 5}}, true, false,
               {lot(kWarehouse, u"L7"_s, 5, 3)});
    // The code l7 finds the stored L7 whatever its case, giving 5 + 4 = 9 at the old cost of 3.
    // The code nuevo matches no lot, so it opens one of 4 units, and the warehouse ends at 5 + 4 +
    // 4 = 13.
    m_repo->saveAdjustment(adjustment(
        u"aj1"_s, {adjustmentLine(u"p1"_s, 4, u"nuevo"_s), adjustmentLine(u"p1"_s, 4, u"l7"_s)}));
    const Product p = product(u"p1"_s);
    ASSERT_EQ(p.lots.size(), 2u);
    EXPECT_EQ(p.lots[0].quantity, 9);
    EXPECT_EQ(p.lots[0].unitCost, 3);
    // New lots store their code in upper case.
    EXPECT_EQ(p.lots[1].lotCode, u"NUEVO"_s);
    EXPECT_EQ(p.lots[1].unitCost, 0);
    // The lot is received at the clock's time, not at the date written on the adjustment.
    EXPECT_EQ(p.lots[1].receivedAt, stocktest::fixedNow());
    EXPECT_EQ(p.getStockForWarehouse(kWarehouse), 13);
}

TEST_F(AdjustmentEffects, PlainProductsMayGoNegativeAndEmptyChangesStillWriteMovements)
{
    putProduct(u"p1"_s, u"Jabón"_s, {{kWarehouse, 1}});
    putProduct(u"lotes"_s, u"Suero"_s, {}, true, false);
    // Without lots the stock may pass zero: 1 - 3 = -2. A line with no change counts as 0, and a
    // change of 0 on a lot product still creates the lot, empty.
    m_repo->saveAdjustment(
        adjustment(u"aj1"_s, {adjustmentLine(u"p1"_s, -3), adjustmentLine(u"p1"_s, std::nullopt),
                              adjustmentLine(u"lotes"_s, 0, u"L1"_s)}));
    EXPECT_EQ(product(u"p1"_s).getStockForWarehouse(kWarehouse), -2);
    const std::vector<ProductLot> lots = product(u"lotes"_s).lots;
    ASSERT_EQ(lots.size(), 1u);
    EXPECT_EQ(lots[0].quantity, 0);
    const std::vector<StockMovement> moves = movementsOf(u"aj1"_s);
    // One movement per line, in line order, each with the balance left after it: the second line
    // moves nothing and so repeats -2.
    ASSERT_EQ(moves.size(), 3u);
    EXPECT_EQ(moves[0].balanceAfter, -2);
    EXPECT_EQ(moves[1].quantity, 0);
    EXPECT_EQ(moves[1].balanceAfter, -2);
    for (const StockMovement &m : moves) {
        EXPECT_EQ(m.type, MovementType::adjustment);
        EXPECT_EQ(m.reason, u"Conteo físico"_s);
        EXPECT_TRUE(m.date.isAtSameMomentAs(DateTime::local(2025, 6, 3, 18, 0)));
    }
}

TEST_F(AdjustmentEffects, ChecksRefuseBeforeAnythingIsWritten)
{
    putProduct(u"lotes"_s, u"Suero"_s, {}, true, false);
    putProduct(u"caduca"_s, u"Leche"_s, {}, false, true);
    putProduct(u"p1"_s, u"Jabón"_s);
    const auto save = [&](std::vector<AdjustmentItem> items) {
        // The items are captured by copy because the returned function runs after this call's own
        // parameter is gone.
        return [this, items] { m_repo->saveAdjustment(adjustment(u"aj"_s, items)); };
    };
    expectRefused(save({}), u"El ajuste no tiene artículos."_s);
    // The first line is valid on its own; one line without a product is enough to refuse the whole
    // adjustment.
    expectRefused(save({adjustmentLine(u"p1"_s, 1), adjustmentLine(std::nullopt, 1)}),
                  u"El ajuste contiene un producto inválido."_s);
    // An empty product id gets the same refusal as a missing one, while an unknown id gets a
    // different message.
    expectRefused(save({adjustmentLine(QString(), 1)}),
                  u"El ajuste contiene un producto inválido."_s);
    expectRefused(save({adjustmentLine(u"nada"_s, 1)}),
                  u"No se encontró un producto en el ajuste."_s);
    // A lot code of blanks only counts as no lot.
    expectRefused(save({adjustmentLine(u"lotes"_s, 1, u" "_s)}),
                  u"El producto Suero requiere un lote en el ajuste."_s);
    expectRefused(save({adjustmentLine(u"caduca"_s, 1)}),
                  u"El producto Leche requiere fecha de caducidad."_s);
}

TEST_F(AdjustmentEffects, FailingThirdLineLeavesTheFirstTwoUntouched)
{
    putProduct(u"p1"_s, u"Jabón"_s, {{kWarehouse, 1}});
    putProduct(u"lotes"_s, u"Suero"_s, {{kWarehouse, 5}}, true, false,
               {lot(kWarehouse, u"A"_s, 5)});
    expectRefused(
        [&] {
            // The first two lines could be applied alone. The third takes from lot B, which does
            // not exist, and a negative line never creates a lot, so the save fails as a whole.
            m_repo->saveAdjustment(adjustment(u"aj1"_s, {adjustmentLine(u"p1"_s, 2),
                                                         adjustmentLine(u"lotes"_s, -2, u"A"_s),
                                                         adjustmentLine(u"lotes"_s, -1, u"B"_s)}));
        },
        u"No existe el lote B para revertir movimiento."_s);
}

TEST_F(AdjustmentEffects, CancellingReversesAndMarksPending)
{
    putProduct(u"p1"_s, u"Suero"_s, {{kWarehouse, 5}}, true, false,
               {lot(kWarehouse, u"l7"_s, 5, 3)});
    InventoryAdjustment synced = adjustment(u"aj1"_s, {adjustmentLine(u"p1"_s, -2, u"L7"_s)});
    m_repo->saveAdjustment(synced);
    // Marked as synced straight in the collection, so that the pending status seen later can only
    // come from the cancellation.
    InventoryAdjustment marked = stored(u"aj1"_s);
    marked.syncStatus = u"sincronizado"_s;
    inventoryAdjustments(db()).put(marked);

    m_repo->cancelAdjustment(u"aj1"_s, u"Conteo repetido"_s);

    const InventoryAdjustment cancelled = stored(u"aj1"_s);
    EXPECT_EQ(cancelled.status, TransactionStatus::cancelled);
    EXPECT_EQ(cancelled.syncStatus, u"pendiente"_s);
    EXPECT_EQ(cancelled.motivoCancelacion, u"Conteo repetido"_s);
    const Product p = product(u"p1"_s);
    // The lot is stored as l7 and the line says L7; the reversal has to match them without regard
    // to case, or it would open a second lot. Quantities go 5 - 2 + 2 = 5.
    ASSERT_EQ(p.lots.size(), 1u) << "the lot stored as l7 was not found again";
    EXPECT_EQ(p.lots[0].quantity, 5);
    EXPECT_EQ(p.lots[0].unitCost, 3);
    // The reversal is appended as a new movement with the opposite sign, -2 becoming 2, and the
    // original movement stays.
    const StockMovement undo = movementsOf(u"aj1"_s).back();
    EXPECT_EQ(undo.quantity, 2);
    EXPECT_EQ(undo.reason, u"Cancelación de Ajuste: aj1"_s);
    EXPECT_TRUE(undo.date.isAtSameMomentAs(stocktest::fixedNow()));

    // Cancelling twice, or cancelling an unknown uid, is no error and changes nothing; a second
    // reversal would raise the lot to 7.
    const stocktest::Snapshot before = snapshot();
    m_repo->cancelAdjustment(u"aj1"_s, u"otra"_s);
    m_repo->cancelAdjustment(u"nada"_s, u"x"_s);
    EXPECT_TRUE(snapshot() == before);
}

// A shortage that emptied a lot, cancelled, brings the units back at what the lot cost, not
// at 0: the warehouse is worth again what it was before the adjustment.
TEST_F(AdjustmentEffects, CancellingAnAdjustmentThatEmptiedALotRestoresItsCost)
{
    putWarehouse(kWarehouse, u"suc-01"_s);
    putProduct(u"p1"_s, u"Suero"_s, {}, true);
    m_repo->savePurchase(stocktest::lotPurchase(kWarehouse, u"p1"_s, 5, 10.4, u"L7"_s));
    m_repo->saveAdjustment(adjustment(u"aj1"_s, {adjustmentLine(u"p1"_s, -5, u"L7"_s)}));
    EXPECT_TRUE(product(u"p1"_s).lots.empty());

    // The lot has left the product by now, so its cost can no longer be read from there.
    m_repo->cancelAdjustment(u"aj1"_s, u"Conteo repetido"_s);
    const Product p = product(u"p1"_s);
    ASSERT_EQ(p.lots.size(), 1u);
    // By hand: 5 x 10.40 = 52.
    EXPECT_EQ(p.lots[0].quantity, 5);
    EXPECT_DOUBLE_EQ(p.lots[0].quantity * p.lots[0].unitCost, 52);
    EXPECT_EQ(p.getStockForWarehouse(kWarehouse), 5);
}

TEST_F(AdjustmentEffects, CancellingALotSoldSinceFailsAndKeepsTheAdjustmentActive)
{
    putProduct(u"p1"_s, u"Suero"_s, {}, true, false);
    m_repo->saveAdjustment(adjustment(u"aj1"_s, {adjustmentLine(u"p1"_s, 4, u"N"_s)}));
    Product p = product(u"p1"_s);
    // Imitates units that left since: undoing the +4 needs 4 units in the lot and only 1 remains.
    p.lots[0].quantity = 1;
    products(db()).put(p);
    expectRefused([&] { m_repo->cancelAdjustment(u"aj1"_s, u"x"_s); },
                  u"Stock insuficiente en lote N para completar la operación."_s);
    // With the lot gone altogether the refusal is a different one, about the missing lot.
    p.lots.clear();
    products(db()).put(p);
    expectRefused([&] { m_repo->cancelAdjustment(u"aj1"_s, u"x"_s); },
                  u"No existe el lote N para revertir movimiento."_s);
    EXPECT_EQ(stored(u"aj1"_s).status, TransactionStatus::active);
}

TEST_F(AdjustmentEffects, TypedReasonNeverMakesAnAdjustmentASaleReturn)
{
    putProduct(u"p1"_s, u"Jabón"_s, {{kWarehouse, 1}});
    // The typed text has the form of a sale return's reason. The adjustment keeps it as typed, but
    // its movement gets a prefix that an ordinary reason such as the default one does not.
    const QString typed = u"Devolución de Venta: SUC01-CAJA01-000007"_s;
    m_repo->saveAdjustment(adjustment(u"aj1"_s, {adjustmentLine(u"p1"_s, 3)}, typed));

    EXPECT_EQ(stored(u"aj1"_s).reason, typed);
    const StockMovement movement = movementsOf(u"aj1"_s).at(0);
    EXPECT_EQ(movement.reason, u"Ajuste: "_s + typed);
    EXPECT_TRUE(movement.returnSynced);
    // Reads the same store through the sales side, where the movement must not be listed as a
    // return.
    LocalSaleRepository sales(db(), preferences());
    EXPECT_TRUE(sales.getSaleReturnMovements().empty());
}
