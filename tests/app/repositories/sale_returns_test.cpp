/*
 * Exercises what a stored sale gives back to stock, by partial returns through returnSaleItems or
 * by cancelSale. Cases seed products, save a sale through the repository or put it straight into
 * the store, then act and read back balances, lots, movements and status. Returned quantities are
 * derived from the movements tied to the sale, so each later return or cancellation works on what
 * earlier returns left over. Order therefore matters: a cancellation restores only the remainder
 * and closes the sale to further returns. A sale put directly skips saveSale, so it takes no stock
 * and keeps just the lot allocations the test gives it.
 */
#include <gtest/gtest.h>

#include <limits>

#include "app/models/product_schema.h"
#include "app/models/sale_schema.h"
#include "app/models/stock_movement_schema.h"
#include "app/repositories/sale_repository.h"
#include "platform/store/local_store_error.h"
#include "stock_repo_helpers.h"

using namespace Qt::StringLiterals;
using stocktest::kBranch;
using stocktest::kWarehouse;
using stocktest::lot;
using stocktest::saleLine;
using stocktest::saleTicket;

namespace {

class SaleReturns : public stocktest::SaleStoreTest
{
protected:
    // Passes the return as a callable, so it runs inside expectRefused, which is told the exact
    // message. The sale has to be prepared beforehand.
    void expectReturnRefused(const QString &saleUid, const ProductQuantities &request,
                             const QString &message)
    {
        expectRefused([&] { m_repo->returnSaleItems(saleUid, request); }, message);
    }

    // Reads the sale back by uid, so assertions look at what was persisted and not at the object
    // handed to saveSale. The result is unwrapped unconditionally, so use it just for a uid known
    // to exist.
    Sale storedSale(const QString &uid) { return m_repo->getSaleById(uid).value(); }
};

} // namespace

TEST_F(SaleReturns, CancellationGivesBackWhatWasNotReturned)
{
    putProduct(u"p1"_s, u"Jabón"_s, {{kWarehouse, 20}});
    // The third argument of saleLine multiplies the quantity: the lines take 4 and 3 x 2 = 6
    // units, 10 in all, from 20. Returning 4 then brings the balance from 10 to 14.
    m_repo->saveSale(saleTicket(u"v1"_s, {saleLine(u"p1"_s, 4), saleLine(u"p1"_s, 3, 2)}));
    m_repo->returnSaleItems(u"v1"_s, {{u"p1"_s, 4}});
    EXPECT_EQ(product(u"p1"_s).getStockForWarehouse(kWarehouse), 14);

    m_repo->cancelSale(u"v1"_s, u"Cliente se arrepintió"_s);

    EXPECT_EQ(product(u"p1"_s).getStockForWarehouse(kWarehouse), 20);
    const Sale sale = storedSale(u"v1"_s);
    EXPECT_EQ(sale.status, TransactionStatus::cancelled);
    EXPECT_EQ(sale.motivoCancelacion, u"Cliente se arrepintió"_s);
    EXPECT_EQ(sale.syncStatus, u"pendiente"_s);
    const StockMovement cancel = movements().back();
    EXPECT_EQ(cancel.type, MovementType::adjustment);
    // Both lines name p1 but share one movement: 10 sold less 4 returned leaves 6, and 14 + 6 =
    // 20.
    EXPECT_EQ(cancel.quantity, 6);
    EXPECT_EQ(cancel.balanceAfter, 20);
    EXPECT_EQ(cancel.reason, u"Cancelación de Venta: v1"_s);
    EXPECT_EQ(cancel.referenceId, u"v1"_s);
    // A cancellation movement is born with returnSynced true, while a return movement starts
    // false. The flag alone keeps the two apart for code that looks for unsynced returns.
    EXPECT_TRUE(cancel.returnSynced);
    EXPECT_TRUE(cancel.date.isAtSameMomentAs(stocktest::fixedNow()));
    // The cancellation is no return.
    EXPECT_EQ(m_repo->getReturnedQuantitiesBySale(u"v1"_s), (ProductQuantities{{u"p1"_s, 4}}));
}

TEST_F(SaleReturns, FullyReturnedSaleIsCancelledWithoutStockChange)
{
    putProduct(u"p1"_s, u"Jabón"_s, {{kWarehouse, 20}});
    m_repo->saveSale(saleTicket(u"v1"_s, {saleLine(u"p1"_s, 5)}));
    m_repo->returnSaleItems(u"v1"_s, {{u"p1"_s, 5}});
    // Counted after the return, so the sale's and the return's movements are already in. The
    // cancellation finds 5 - 5 = 0 left and must not write a movement of zero.
    const std::size_t movementCount = movements().size();
    m_repo->cancelSale(u"v1"_s, u"x"_s);
    EXPECT_EQ(movements().size(), movementCount);
    EXPECT_EQ(product(u"p1"_s).getStockForWarehouse(kWarehouse), 20);
    EXPECT_EQ(storedSale(u"v1"_s).status, TransactionStatus::cancelled);
    // The sale stays active through returns; once cancelled it takes none.
    expectReturnRefused(u"v1"_s, {{u"p1"_s, 1}},
                        u"No se pueden devolver artículos de una venta cancelada o ya devuelta."_s);
}

TEST_F(SaleReturns, CancellingMissingOrCancelledSaleChangesNothing)
{
    putProduct(u"p1"_s, u"Jabón"_s, {{kWarehouse, 20}});
    m_repo->saveSale(saleTicket(u"v1"_s, {saleLine(u"p1"_s, 5)}));
    m_repo->cancelSale(u"v1"_s, u"primera"_s);
    // The snapshot is taken after the first cancellation. Repeating it, or naming an unknown uid,
    // must be a silent no-op and not an error; a second pass that ran would add another 5 units
    // and replace the reason.
    const stocktest::Snapshot before = snapshot();
    m_repo->cancelSale(u"v1"_s, u"segunda"_s);
    m_repo->cancelSale(u"no-existe"_s, u"x"_s);
    EXPECT_TRUE(snapshot() == before);
    EXPECT_EQ(storedSale(u"v1"_s).motivoCancelacion, u"primera"_s);
}

TEST_F(SaleReturns, CancellationWithoutWarehouseFailsAndLeavesTheSaleActive)
{
    putProduct(u"p1"_s, u"Jabón"_s, {{kWarehouse, 20}});
    Sale sale = saleTicket(u"v1"_s, {saleLine(u"p1"_s, 5)});
    sale.branchId = u"suc-borrada"_s;
    // Put directly because the sale must carry a branch for which no warehouse can be found. Both
    // ways of giving stock back need that warehouse and fail with the same message.
    sales(db()).put(sale);
    expectRefused([&] { m_repo->cancelSale(u"v1"_s, u"x"_s); },
                  u"No se encontró almacén para la sucursal suc-borrada"_s);
    expectReturnRefused(u"v1"_s, {{u"p1"_s, 1}},
                        u"No se encontró almacén para la sucursal suc-borrada"_s);
}

TEST_F(SaleReturns, LotsComeBackPastTheUnitsAlreadyReturned)
{
    // The balance of 8 matches the lots, 5 + 3. C is listed second but has the earlier date, so
    // the sale of 6 drains it first and leaves 2 in A.
    putProduct(u"p1"_s, u"Suero"_s, {{kWarehouse, 8}}, true, true,
               {lot(kWarehouse, u"A"_s, 5, 7, DateTime::local(2025, 3, 1)),
                lot(kWarehouse, u"C"_s, 3, 9, DateTime::local(2025, 2, 1))});
    m_repo->saveSale(saleTicket(u"v1"_s, {saleLine(u"p1"_s, 6)}));
    // C 3 and A 3 were taken; C is gone.
    ASSERT_EQ(product(u"p1"_s).lots.size(), 1u);

    m_repo->returnSaleItems(u"v1"_s, {{u"p1"_s, 4}});
    // 3 back to C, which comes back as a new lot at cost 0, received now, no expiry; 1 to A.
    std::vector<ProductLot> lots = product(u"p1"_s).lots;
    // A kept its place because it never ran out; the recreated C is appended after it. A now holds
    // 2 + 1 = 3.
    ASSERT_EQ(lots.size(), 2u);
    EXPECT_EQ(lots[0].lotCode, u"A"_s);
    EXPECT_EQ(lots[0].quantity, 3);
    EXPECT_EQ(lots[0].unitCost, 7);
    EXPECT_EQ(lots[1].lotCode, u"C"_s);
    EXPECT_EQ(lots[1].quantity, 3);
    // The cost of 9 went away with the emptied lot and is not recovered, whereas A, which
    // survived, keeps its 7.
    EXPECT_EQ(lots[1].unitCost, 0);
    EXPECT_EQ(lots[1].receivedAt, stocktest::fixedNow());
    EXPECT_FALSE(lots[1].expirationDate.has_value());

    // The 4 returned units are skipped from the front (C 3, A 1): the other 2 go to A.
    m_repo->cancelSale(u"v1"_s, u"x"_s);
    lots = product(u"p1"_s).lots;
    // A goes from 3 to 5. The lot checks carry the proof here: had the last 2 units gone to C, the
    // balance would still read 8, but the lots would be A 3 and C 5.
    EXPECT_EQ(lots[0].quantity, 5);
    EXPECT_EQ(lots[1].quantity, 3);
    EXPECT_EQ(product(u"p1"_s).getStockForWarehouse(kWarehouse), 8);
}

TEST_F(SaleReturns, LineWithoutAllocationsComesBackToLegacyOfThePresentWarehouse)
{
    // The stored lot code has a leading space. The 2 units must still join this lot, making 1 + 2
    // = 3 at the existing cost of 4; a strict comparison would open a second lot.
    putProduct(u"p1"_s, u"Suero"_s, {{kWarehouse, 0}}, true, false,
               {lot(kWarehouse, u" legacy"_s, 1, 4)});
    // A sale from the server: lines without allocations.
    Sale fromServer = saleTicket(u"v1"_s, {saleLine(u"p1"_s, 2)});
    // Bypassing saveSale keeps the lines free of allocations, since saving would have recorded
    // which lots were used.
    sales(db()).put(fromServer);
    m_repo->cancelSale(u"v1"_s, u"x"_s);
    const std::vector<ProductLot> lots = product(u"p1"_s).lots;
    ASSERT_EQ(lots.size(), 1u);
    EXPECT_EQ(lots[0].quantity, 3);
    EXPECT_EQ(lots[0].unitCost, 4);
}

TEST_F(SaleReturns, BalanceRisesInThePresentWarehouseWhileLotsGoWhereTheyCameFrom)
{
    putProduct(u"p1"_s, u"Suero"_s, {{kWarehouse, 5}}, true, false, {lot(kWarehouse, u"L"_s, 5)});
    m_repo->saveSale(saleTicket(u"v1"_s, {saleLine(u"p1"_s, 2)}));
    // The branch is switched to the new warehouse only after the sale, so the recorded allocation
    // still points at kWarehouse while the branch now resolves to alm-nuevo.
    putWarehouse(u"alm-nuevo"_s, kBranch);
    putBranch(kBranch, u"alm-nuevo"_s);
    m_repo->returnSaleItems(u"v1"_s, {{u"p1"_s, 2}});
    const Product p = product(u"p1"_s);
    // The old warehouse stays at 5 - 2 = 3 and the new one receives the 2 units, so the total is 5
    // again. Lot L, found through its allocation, is refilled to 5 where it was, and no lot
    // appears in alm-nuevo.
    EXPECT_EQ(p.getStockForWarehouse(kWarehouse), 3);
    EXPECT_EQ(p.getStockForWarehouse(u"alm-nuevo"_s), 2);
    ASSERT_EQ(p.lots.size(), 1u);
    EXPECT_EQ(p.lots[0].warehouseId, kWarehouse);
    EXPECT_EQ(p.lots[0].quantity, 5);
    EXPECT_EQ(movements().back().warehouseId, u"alm-nuevo"_s);
}

TEST_F(SaleReturns, ReturnWritesOneUnsyncedMovementPerProduct)
{
    putProduct(u"p1"_s, u"Jabón"_s, {{kWarehouse, 10}});
    putProduct(u"p2"_s, u"Cloro"_s, {{kWarehouse, 10}});
    // p2 sells 2 x 6 = 12 units from a stock of 10, which leaves -2. Returning 5 therefore gives
    // the balance of 3 checked below.
    Sale synced = saleTicket(u"v1"_s, {saleLine(u"p1"_s, 3), saleLine(u"p2"_s, 2, 6)});
    synced.syncStatus = u"sincronizado"_s;
    // The saved copy is kept for its folio, which the movement's reason must quote.
    const Sale sale = m_repo->saveSale(synced);

    // The request lists p2 before p1, the reverse of the sale's lines, and the movements are
    // expected in the request's order.
    m_repo->returnSaleItems(u"v1"_s, {{u"p2"_s, 5}, {u"p1"_s, 1}});

    const std::vector<StockMovement> returns = m_repo->getSaleReturnMovements();
    ASSERT_EQ(returns.size(), 2u);
    EXPECT_EQ(returns[0].productId, u"p2"_s);
    EXPECT_EQ(returns[0].quantity, 5);
    EXPECT_EQ(returns[0].balanceAfter, 3);
    EXPECT_EQ(returns[1].productId, u"p1"_s);
    for (const StockMovement &movement : returns) {
        EXPECT_EQ(movement.type, MovementType::adjustment);
        EXPECT_EQ(movement.reason, u"Devolución de Venta: "_s + sale.folio);
        EXPECT_EQ(movement.referenceId, u"v1"_s);
        // A new return has neither the synced flag nor a uid.
        EXPECT_FALSE(movement.returnSynced);
        EXPECT_FALSE(movement.returnUid.has_value());
        EXPECT_TRUE(movement.date.isAtSameMomentAs(stocktest::fixedNow()));
    }
    EXPECT_EQ(m_repo->getReturnedQuantitiesBySale(u"v1"_s),
              (ProductQuantities{{u"p2"_s, 5}, {u"p1"_s, 1}}));
    const Sale after = storedSale(u"v1"_s);
    EXPECT_EQ(after.status, TransactionStatus::active);
    // A return leaves the sale's own sync status alone; it is the movement that waits to be sent.
    // A cancellation, by contrast, leaves the sale pending.
    EXPECT_EQ(after.syncStatus, u"sincronizado"_s);

    // A sale without folio names its uid in the reason.
    Sale server = saleTicket(u"v-srv"_s, {saleLine(u"p1"_s, 1)});
    // Stored directly so that it has no folio.
    sales(db()).put(server);
    m_repo->returnSaleItems(u"v-srv"_s, {{u"p1"_s, 1}});
    EXPECT_EQ(movements().back().reason, u"Devolución de Venta: v-srv"_s);
}

TEST_F(SaleReturns, ReturnRequestsAreCheckedBeforeAnythingIsWritten)
{
    const double inf = std::numeric_limits<double>::infinity();
    putProduct(u"p1"_s, u"Jabón"_s, {{kWarehouse, 10}});
    putProduct(u"p2"_s, u"Cloro"_s, {{kWarehouse, 10}});
    putProduct(u"p3"_s, u"Escoba"_s, {{kWarehouse, 10}});
    m_repo->saveSale(saleTicket(u"v1"_s, {saleLine(u"p1"_s, 3), saleLine(u"p2"_s, 2)}));
    // Leaves 2 of p1's 3 units returnable, the limit that the checks below run against.
    m_repo->returnSaleItems(u"v1"_s, {{u"p1"_s, 1}});

    expectReturnRefused(u"nada"_s, {{u"p1"_s, 1}},
                        u"No se encontró la venta para devolver artículos."_s);
    // An empty product id, zero, a negative and an infinite quantity are all invalid. A request
    // made up solely of such entries is refused, unlike the empty request further down, which does
    // nothing.
    expectReturnRefused(u"v1"_s, {{QString(), 1}, {u"p1"_s, 0}, {u"p2"_s, -1}, {u"p1"_s, inf}},
                        u"Selecciona al menos una cantidad válida para devolver."_s);
    // p3 exists as a product, so what is tested is membership of the sale, not of the catalogue.
    expectReturnRefused(u"v1"_s, {{u"p1"_s, 1}, {u"p3"_s, 1}},
                        u"Hay artículos que no pertenecen a la venta original."_s);
    // The valid p2 entry comes first, yet the excess on p1 refuses the whole request. An excess of
    // 0.0000001 over the remaining 2 is already too much, so any rounding must be finer than that.
    expectReturnRefused(u"v1"_s, {{u"p2"_s, 1}, {u"p1"_s, 2.0000001}},
                        u"La cantidad de devolución excede lo disponible."_s);

    // Invalid entries are passed over; exactly what is left passes.
    const stocktest::Snapshot before = snapshot();
    m_repo->returnSaleItems(u"v1"_s, {});
    EXPECT_TRUE(snapshot() == before);
    // Only the p1 entry counts, and 2 is exactly what is left: 10 - 3 + 1 + 2 = 10.
    m_repo->returnSaleItems(u"v1"_s, {{u"p1"_s, 2}, {QString(), 5}, {u"p2"_s, 0}});
    EXPECT_EQ(product(u"p1"_s).getStockForWarehouse(kWarehouse), 10);
    expectReturnRefused(u"v1"_s, {{u"p1"_s, 0.5}},
                        u"La cantidad de devolución excede lo disponible."_s);
}

TEST_F(SaleReturns, MissingProductFailsTheWholeReturn)
{
    putProduct(u"p1"_s, u"Jabón"_s, {{kWarehouse, 10}});
    putProduct(u"p2"_s, u"Cloro"_s, {{kWarehouse, 10}});
    m_repo->saveSale(saleTicket(u"v1"_s, {saleLine(u"p1"_s, 3), saleLine(u"p2"_s, 2)}));
    // The sale's lines still name p2 after its record is removed.
    products(db()).remove(product(u"p2"_s).id);
    expectReturnRefused(u"v1"_s, {{u"p1"_s, 1}, {u"p2"_s, 1}},
                        u"No se encontró el producto p2 para devolver."_s);

    // A cancellation passes the missing product over.
    m_repo->cancelSale(u"v1"_s, u"x"_s);
    EXPECT_EQ(product(u"p1"_s).getStockForWarehouse(kWarehouse), 10);
    // Two movements from the sale and one from the cancellation of p1. A fourth would mean the
    // refused return had left its p1 part behind, which the balance of 10 alone would not reveal.
    EXPECT_EQ(movementsOf(u"v1"_s).size(), 3u);
}

TEST_F(SaleReturns, AllocationsThatDoNotCoverTheQuantityFail)
{
    putProduct(u"p1"_s, u"Suero"_s, {{kWarehouse, 10}}, true, false, {lot(kWarehouse, u"L"_s, 10)});
    Sale sale = saleTicket(u"v1"_s, {saleLine(u"p1"_s, 4)});
    // The allocations cover 1 of the 4 units sold, as M adds 0. Returning 2 or cancelling all 4
    // asks for more than can be traced to a lot, so both fail.
    sale.items[0].lotAllocations = {{kWarehouse, u"L"_s, 1}, {kWarehouse, u"M"_s, 0}};
    sales(db()).put(sale);
    expectReturnRefused(u"v1"_s, {{u"p1"_s, 2}},
                        u"No se pudo reconstruir la asignación de lotes de la venta."_s);
    expectRefused([&] { m_repo->cancelSale(u"v1"_s, u"x"_s); },
                  u"No se pudo reconstruir la asignación de lotes de la venta."_s);
}

TEST_F(SaleReturns, RentalSaleGivesNoStockBack)
{
    putProduct(u"p1"_s, u"Silla"_s, {{kWarehouse, 4}});
    Sale rental = saleTicket(u"r1"_s, {saleLine(u"p1"_s, 2)});
    // The rental uid is what sets this sale apart; saving it takes nothing from the 4 in stock, so
    // cancelling it must add nothing.
    rental.rentaUid = u"renta-1"_s;
    m_repo->saveSale(rental);
    expectReturnRefused(u"r1"_s, {{u"p1"_s, 1}},
                        u"No se pueden devolver artículos de una venta de renta."_s);

    m_repo->cancelSale(u"r1"_s, u"x"_s);
    EXPECT_EQ(storedSale(u"r1"_s).status, TransactionStatus::cancelled);
    EXPECT_EQ(product(u"p1"_s).getStockForWarehouse(kWarehouse), 4);
    EXPECT_TRUE(movements().empty());
}

// A service (a parking tariff) is sold, cancelled and returned without ever being stocked: no
// stock check refuses it, no balance moves, and its return still counts what came back.
TEST_F(SaleReturns, AServiceIsNeverStocked)
{
    Product tariff = putProduct(u"tarifa"_s, u"Hora o fracción"_s);
    tariff.kind.edit().productType = u"servicio"_s;
    products(db()).put(tariff);
    // With this setting off, selling without stock is not allowed in general, so the two sales
    // below pass only because the product is a service.
    preferences().setBool(u"enterprise_allow_sale_without_stock"_s, false);

    m_repo->saveSale(saleTicket(u"v1"_s, {saleLine(u"tarifa"_s, 3)}));
    m_repo->saveSale(saleTicket(u"v2"_s, {saleLine(u"tarifa"_s, 1)}));
    EXPECT_TRUE(product(u"tarifa"_s).stockBalances.empty());
    EXPECT_TRUE(movements().empty());

    m_repo->returnSaleItems(u"v1"_s, {{u"tarifa"_s, 1}});
    EXPECT_EQ(m_repo->getReturnedQuantitiesBySale(u"v1"_s).value(u"tarifa"_s), 1);
    EXPECT_EQ(product(u"tarifa"_s).getStockForWarehouse(kWarehouse), 0);
    m_repo->cancelSale(u"v2"_s, u"x"_s);
    EXPECT_TRUE(product(u"tarifa"_s).stockBalances.empty());
    // The single movement is the return on v1, needed because returned quantities are counted from
    // movements. The sales and the cancellation of v2 wrote none.
    EXPECT_EQ(movements().size(), 1u);
}

TEST_F(SaleReturns, DeletingAReturnRemovesOnlyItsMovements)
{
    putProduct(u"p1"_s, u"Jabón"_s, {{kWarehouse, 10}});
    m_repo->saveSale(saleTicket(u"v1"_s, {saleLine(u"p1"_s, 5)}));
    m_repo->returnSaleItems(u"v1"_s, {{u"p1"_s, 2}});
    // The synchronisation gives the return its uid.
    StockMovement pushed = m_repo->getSaleReturnMovements().at(0);
    pushed.returnUid = u"dev-1"_s;
    stockMovements(db()).put(pushed);

    // An unknown return uid is ignored: the sale's movement and the return's both stay.
    m_repo->deleteSaleReturn(u"otra"_s);
    EXPECT_EQ(movements().size(), 2u);
    // The balance stood at 10 - 5 + 2 = 7, and removing the return takes its 2 units off again.
    m_repo->deleteSaleReturn(u"dev-1"_s);
    EXPECT_TRUE(m_repo->getSaleReturnMovements().empty());
    EXPECT_TRUE(m_repo->getReturnedQuantitiesBySale(u"v1"_s).isEmpty());
    // The server already cancelled the return: its units leave the stock again with its
    // movements, so the ledger still adds up.
    EXPECT_EQ(product(u"p1"_s).getStockForWarehouse(kWarehouse), 5);
    EXPECT_EQ(movements().size(), 1u);
}

TEST_F(SaleReturns, FailingThirdProductLeavesTheFirstTwoUntouched)
{
    putProduct(u"p1"_s, u"Jabón"_s, {{kWarehouse, 10}});
    putProduct(u"p2"_s, u"Suero"_s, {{kWarehouse, 10}}, true, false, {lot(kWarehouse, u"A"_s, 10)});
    putProduct(u"p3"_s, u"Vacuna"_s, {{kWarehouse, 10}}, true, false,
               {lot(kWarehouse, u"B"_s, 10)});
    // Its third product's allocations were cut short, as a damaged record from elsewhere would be.
    Sale sale =
        saleTicket(u"v1"_s, {saleLine(u"p1"_s, 2), saleLine(u"p2"_s, 2), saleLine(u"p3"_s, 2)});
    // p1 has no lots and needs no allocation, and p2 is fully covered. Only p3 falls short, with 1
    // of 2, so the failure comes after two products that could have been restored.
    sale.items[1].lotAllocations = {{kWarehouse, u"A"_s, 2}};
    sale.items[2].lotAllocations = {{kWarehouse, u"B"_s, 1}};
    sales(db()).put(sale);

    expectRefused([&] { m_repo->cancelSale(u"v1"_s, u"x"_s); },
                  u"No se pudo reconstruir la asignación de lotes de la venta."_s);
    expectReturnRefused(u"v1"_s, {{u"p1"_s, 1}, {u"p2"_s, 1}, {u"p3"_s, 2}},
                        u"No se pudo reconstruir la asignación de lotes de la venta."_s);
    products(db()).remove(product(u"p3"_s).id);
    // Asks for just 1 of p3, which its allocation does cover, so the missing product is the sole
    // reason for refusal.
    expectReturnRefused(u"v1"_s, {{u"p1"_s, 1}, {u"p2"_s, 1}, {u"p3"_s, 1}},
                        u"No se encontró el producto p3 para devolver."_s);
}

// 0.3 kg sold, given back as 0.1 then 0.2 kg: the second return is exactly what is left, not
// "more than available" by a binary remainder, and the lot and balance come back whole.
TEST_F(SaleReturns, WeighedReturnsAddUpToTheSoldQuantity)
{
    putProduct(u"queso"_s, u"Queso"_s, {{kWarehouse, 1}}, true, false,
               {lot(kWarehouse, u"Q1"_s, 1, 120)});
    m_repo->saveSale(saleTicket(u"v1"_s, {saleLine(u"queso"_s, 0.3)}));
    m_repo->returnSaleItems(u"v1"_s, {{u"queso"_s, 0.1}});
    m_repo->returnSaleItems(u"v1"_s, {{u"queso"_s, 0.2}});
    // Compared exactly on purpose: 0.1 + 0.2 in plain doubles gives 0.30000000000000004, which
    // would fail here and would also exceed the 0.3 sold.
    EXPECT_EQ(m_repo->getReturnedQuantitiesBySale(u"v1"_s).value(u"queso"_s), 0.3);
    const Product queso = product(u"queso"_s);
    EXPECT_EQ(queso.getStockForWarehouse(kWarehouse), 1);
    ASSERT_EQ(queso.lots.size(), 1u);
    EXPECT_EQ(queso.lots[0].quantity, 1);
    EXPECT_EQ(movements().back().balanceAfter, 1);

    // Nothing is left to give back: the cancellation moves no stock.
    m_repo->cancelSale(u"v1"_s, u"error"_s);
    // One movement for the sale and one for each of the two returns; a leftover binary remainder
    // would show up as a fourth.
    EXPECT_EQ(movements().size(), 3u);
    EXPECT_EQ(product(u"queso"_s).getStockForWarehouse(kWarehouse), 1);
}

// Several sales' returns read at once count as each sale's own read: the sale's movements of
// other kinds (its stock going out, a cancellation) add nothing, and a sale without returns is
// absent.
TEST_F(SaleReturns, ReturnsOfSeveralSalesReadTogetherAsEachAlone)
{
    putProduct(u"p1"_s, u"Jabón"_s, {{kWarehouse, 30}});
    putProduct(u"p2"_s, u"Cloro"_s, {{kWarehouse, 30}});
    m_repo->saveSale(saleTicket(u"v1"_s, {saleLine(u"p1"_s, 3), saleLine(u"p2"_s, 4)}));
    m_repo->saveSale(saleTicket(u"v2"_s, {saleLine(u"p1"_s, 5)}));
    m_repo->saveSale(saleTicket(u"v3"_s, {saleLine(u"p2"_s, 2)}));
    m_repo->returnSaleItems(u"v1"_s, {{u"p2"_s, 1}});
    // A second return on the same sale, so v1 has to add up across movements: p2 is 1 + 2 = 3 and
    // p1 is 2.
    m_repo->returnSaleItems(u"v1"_s, {{u"p1"_s, 2}, {u"p2"_s, 2}});
    m_repo->returnSaleItems(u"v2"_s, {{u"p1"_s, 1}});
    // Writes an adjustment for the 4 units of v2 still out. It is of the same type as a return,
    // yet v2 must keep counting 1.
    m_repo->cancelSale(u"v2"_s, u"x"_s);

    const QHash<QString, ProductQuantities> together =
        m_repo->getReturnedQuantitiesBySales({u"v1"_s, u"v2"_s, u"v3"_s, u"nada"_s});
    // v3 was sold but never returned and nada does not exist; neither gets an empty entry, so
    // callers must treat a missing key as nothing returned.
    EXPECT_EQ(together.size(), 2);
    for (const QString &uid : {u"v1"_s, u"v2"_s})
        EXPECT_EQ(together.value(uid), m_repo->getReturnedQuantitiesBySale(uid)) << qPrintable(uid);
    EXPECT_EQ(together.value(u"v1"_s), (ProductQuantities{{u"p2"_s, 3}, {u"p1"_s, 2}}));
    EXPECT_TRUE(m_repo->getReturnedQuantitiesBySales({}).isEmpty());
}
