/*
 * Covers what saving a sale must do as one step: number the ticket, tie it to a register and cash
 * cut, pick the warehouse, check the lines, take stock from balances and lots, and write the
 * movements. The tests put products, branches or cuts into the store, call saveSale, and read back
 * the returned sale, the product and the movements. Refusals are matched by their exact message.
 * Selling without stock is allowed unless a preference turns it off, so tests of a short balance
 * turn it off first.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "app/models/sale_schema.h"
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

class SaleSaving : public stocktest::SaleStoreTest
{
protected:
    void expectSaveRefused(const Sale &sale, const QString &message)
    {
        expectRefused([&] { m_repo->saveSale(sale); }, message);
    }
};

} // namespace

TEST_F(SaleSaving, StoresTicketWithSerialFolioStockAndMovement)
{
    putProduct(u"p1"_s, u"Jabón"_s, {{kWarehouse, 10}});
    Sale input = saleTicket(u"v1"_s, {saleLine(u"p1"_s, 3)});
    // The folio and the allocations are decoys: the save has to replace the first with its own and
    // drop the second.
    input.folio = u"TRAIDO"_s;
    input.items[0].lotAllocations = {{kWarehouse, u"X"_s, 3}};

    const Sale stored = m_repo->saveSale(input);

    EXPECT_EQ(stored.serialNumber, 1);
    EXPECT_EQ(stored.folio, u"SUC01-NCIPAL-000001"_s);
    EXPECT_EQ(stored.registerId, u"caja_principal"_s);
    // No cash cut was put in the store, so there is none to tie the sale to.
    EXPECT_FALSE(stored.corteUid.has_value());
    EXPECT_NE(stored.id, store::kAutoIncrement);
    // A product without lots keeps no allocations, whatever the line brought.
    EXPECT_TRUE(stored.items[0].lotAllocations.empty());
    EXPECT_EQ(stored.items[0].productName, u"p1"_s);
    EXPECT_EQ(stored.syncStatus, u"pendiente"_s);
    EXPECT_EQ(m_repo->getSaleById(u"v1"_s), stored);

    const Product p = product(u"p1"_s);
    EXPECT_EQ(p.getStockForWarehouse(kWarehouse), 7);
    // A sale that takes stock leaves the product's sync status as it was.
    EXPECT_EQ(p.syncStatus, u"sincronizado"_s);

    const std::vector<StockMovement> moves = movements();
    ASSERT_EQ(moves.size(), 1u);
    EXPECT_EQ(moves[0].type, MovementType::sale);
    EXPECT_EQ(moves[0].productId, u"p1"_s);
    EXPECT_EQ(moves[0].warehouseId, kWarehouse);
    // Outgoing quantities are negative, and the balance is the one after this movement: 10 - 3 =
    // 7.
    EXPECT_EQ(moves[0].quantity, -3);
    EXPECT_EQ(moves[0].balanceAfter, 7);
    EXPECT_EQ(moves[0].referenceId, u"v1"_s);
    EXPECT_EQ(moves[0].reason, u"Venta: SUC01-NCIPAL-000001"_s);
    EXPECT_TRUE(moves[0].date.isAtSameMomentAs(input.date));
    EXPECT_FALSE(moves[0].returnUid.has_value());
    EXPECT_TRUE(moves[0].returnSynced);

    // Every stored sale of the branch and register counts, whatever its status.
    Sale first = m_repo->getSaleById(u"v1"_s).value();
    first.status = TransactionStatus::cancelled;
    sales(db()).put(first);
    EXPECT_EQ(m_repo->saveSale(saleTicket(u"v2"_s, {saleLine(u"p1"_s, 1)})).folio,
              u"SUC01-NCIPAL-000002"_s);
    EXPECT_EQ(
        m_repo->saveSale(saleTicket(u"v3"_s, {saleLine(u"p1"_s, 1)}, u"caja-2"_s)).serialNumber, 1);
}

TEST_F(SaleSaving, RetriedTicketAnswersStoredSaleWithoutTakingStockAgain)
{
    putProduct(u"p1"_s, u"Jabón"_s, {{kWarehouse, 10}});
    putProduct(u"lotes"_s, u"Suero"_s, {{kWarehouse, 5}}, true, false,
               {lot(kWarehouse, u"L1"_s, 5)});
    const Sale input = saleTicket(u"v1"_s, {saleLine(u"p1"_s, 2), saleLine(u"lotes"_s, 2)});
    const Sale first = m_repo->saveSale(input);
    const stocktest::Snapshot after = snapshot();

    // The uid identifies the ticket, so a second save answers with the stored sale. Handling it as
    // new would take 2 more units of each product and leave p1 at 6 instead of 8.
    const Sale again = m_repo->saveSale(input);

    EXPECT_EQ(again, first);
    EXPECT_TRUE(snapshot() == after);
    EXPECT_EQ(product(u"p1"_s).getStockForWarehouse(kWarehouse), 8);
    EXPECT_EQ(movements().size(), 2u);
    EXPECT_EQ(sales(db()).count(), 1);
}

TEST_F(SaleSaving, CashCutOfTheRegisterIsTakenUnlessTheSaleNamesOne)
{
    putProduct(u"p1"_s, u"Jabón"_s, {{kWarehouse, 10}});
    // The closed cut opened first of the three, so it would be picked if the status were not
    // checked. Of the two open ones the earlier wins when the sale names its register, unlike the
    // search made for a sale without one.
    putCashCut(u"cerrado"_s, u"caja_principal"_s, kBranch, DateTime::local(2025, 6, 1),
               CashCutStatus::closed);
    putCashCut(u"corte-a"_s, u"caja_principal"_s, kBranch, DateTime::local(2025, 6, 2));
    putCashCut(u"corte-b"_s, u"caja_principal"_s, kBranch, DateTime::local(2025, 6, 3));

    EXPECT_EQ(m_repo->saveSale(saleTicket(u"v1"_s, {saleLine(u"p1"_s, 1)})).corteUid, u"corte-a"_s);
    Sale named = saleTicket(u"v2"_s, {saleLine(u"p1"_s, 1)});
    named.corteUid = u"corte-propio"_s;
    EXPECT_EQ(m_repo->saveSale(named).corteUid, u"corte-propio"_s);
}

TEST_F(SaleSaving, SaleWithoutRegisterTakesTheLatestOpenCutOpenedAtOrBeforeIt)
{
    putProduct(u"p1"_s, u"Jabón"_s, {{kWarehouse, 10}});
    const DateTime when = DateTime::local(2025, 6, 10, 10, 0);
    // Opened at the very moment of the sale, which is still early enough to qualify.
    putCashCut(u"exacto"_s, u"caja-exacta"_s, kBranch, when);
    Sale sale = saleTicket(u"v1"_s, {saleLine(u"p1"_s, 1)}, u"SIN_CAJA"_s);
    sale.date = when;
    const Sale stored = m_repo->saveSale(sale);
    EXPECT_EQ(stored.registerId, u"caja-exacta"_s);
    EXPECT_EQ(stored.corteUid, u"exacto"_s);

    // An empty register resolves the same way; a later-opened cut wins over an earlier one.
    putCashCut(u"antes"_s, u"caja-antes"_s, kBranch, when.addMicroseconds(-10));
    // The open cuts now stand at -10, 0 and +5 microseconds and the sale at +10, so the one at +5
    // is the latest that qualifies. Times cut to milliseconds would put the last two on the same
    // instant and lose this order.
    putCashCut(u"despues"_s, u"caja-despues"_s, kBranch, when.addMicroseconds(5));
    Sale empty = saleTicket(u"v2"_s, {saleLine(u"p1"_s, 1)}, QString());
    empty.date = when.addMicroseconds(10);
    EXPECT_EQ(m_repo->saveSale(empty).registerId, u"caja-despues"_s);
}

TEST_F(SaleSaving, CutOpenedAfterTheSaleLeavesItWithoutRegister)
{
    putProduct(u"p1"_s, u"Jabón"_s, {{kWarehouse, 10}});
    const DateTime when = DateTime::local(2025, 6, 10, 10, 0);
    // Two near misses: a cut one microsecond too late, and one early enough but of another branch.
    putCashCut(u"tarde"_s, u"caja-tarde"_s, kBranch, when.addMicroseconds(1));
    putCashCut(u"otra-sucursal"_s, u"caja-otra"_s, u"suc-02"_s, when.addDays(-1));
    Sale sale = saleTicket(u"v1"_s, {saleLine(u"p1"_s, 1)}, u"SIN_CAJA"_s);
    sale.date = when;
    const Sale stored = m_repo->saveSale(sale);
    EXPECT_EQ(stored.registerId, u"SIN_CAJA"_s);
    // Without its underscore SIN_CAJA has seven letters; the last six give INCAJA.
    EXPECT_EQ(stored.folio, u"SUC01-INCAJA-000001"_s);
    EXPECT_FALSE(stored.corteUid.has_value());
}

TEST(SaleFolioToken, KeepsLettersAndDigitsUpperCasedLastSix)
{
    // Separators and letters outside plain ASCII are dropped before the cut to six: ñandú-7 keeps
    // a, n, d and 7, and a1b2c3d4 loses its first two. When nothing is left the token is NA, so
    // the folio has no empty part.
    const std::vector<std::pair<QString, QString>> cases = {
        {u"suc-01"_s, u"SUC01"_s},    {u"caja_principal"_s, u"NCIPAL"_s},
        {u"SIN_CAJA"_s, u"INCAJA"_s}, {u"-_!#"_s, u"NA"_s},
        {QString(), u"NA"_s},         {u"ñandú-7"_s, u"AND7"_s},
        {u"abcdef"_s, u"ABCDEF"_s},   {u"a1b2c3d4"_s, u"B2C3D4"_s},
    };
    for (const auto &[id, token] : cases)
        EXPECT_EQ(LocalSaleRepository::_sanitizeToken(id), token) << id.toStdString();
}

TEST_F(SaleSaving, WarehouseComesFromTheBranchDefaultElseItsFirstWarehouse)
{
    putBranch(u"suc-sin"_s, std::nullopt);
    putWarehouse(u"alm-b"_s, u"suc-sin"_s);
    putWarehouse(u"alm-a"_s, u"suc-sin"_s);
    // Both warehouses hold the same stock, so the choice cannot rest on quantity.
    putProduct(u"p1"_s, u"Jabón"_s, {{u"alm-b"_s, 4}, {u"alm-a"_s, 4}});
    Sale sale = saleTicket(u"v1"_s, {saleLine(u"p1"_s, 1)});
    sale.branchId = u"suc-sin"_s;
    m_repo->saveSale(sale);
    // alm-b was stored first: the lower store id wins, whatever the name.
    EXPECT_EQ(product(u"p1"_s).getStockForWarehouse(u"alm-b"_s), 3);
    EXPECT_EQ(movements().at(0).warehouseId, u"alm-b"_s);
}

TEST_F(SaleSaving, BlankDefaultWarehouseCountsAsNone)
{
    for (const QString &blank : {QString(), u"   "_s}) {
        // The length of the blank goes into the ids, so the second round, suc-blank3 for three
        // spaces, does not reuse the first round's branch and product.
        const QString branch = u"suc-blank"_s + QString::number(blank.size());
        putBranch(branch, blank);
        putWarehouse(u"alm-"_s + branch, branch);
        putProduct(u"p-"_s + branch, u"Jabón"_s, {{u"alm-"_s + branch, 4}});
        Sale sale = saleTicket(u"v-"_s + branch, {saleLine(u"p-"_s + branch, 1)});
        sale.branchId = branch;
        m_repo->saveSale(sale);
        const Product p = product(u"p-"_s + branch);
        EXPECT_EQ(p.getStockForWarehouse(u"alm-"_s + branch), 3);
        // Selling from a warehouse that has no balance entry appends one, so a second entry would
        // betray a blank used as an id.
        EXPECT_EQ(p.stockBalances.size(), 1u) << "stock moved in a warehouse named by a blank";
    }

    // With a blank default and no warehouse of its own, the branch has no warehouse at all.
    putBranch(u"suc-vacia"_s, u""_s);
    putProduct(u"p2"_s, u"Jabón"_s, {{kWarehouse, 4}});
    Sale sale = saleTicket(u"v9"_s, {saleLine(u"p2"_s, 1)});
    sale.branchId = u"suc-vacia"_s;
    expectSaveRefused(sale, u"No se encontró almacén para la sucursal suc-vacia"_s);
}

TEST_F(SaleSaving, RefusalsLeaveNothingStored)
{
    putProduct(u"p1"_s, u"Jabón"_s, {{kWarehouse, 10}});
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();

    // The refused tickets here all reuse the uid v1. Had one been stored, the next save would
    // answer it as a retry and not refuse, so each refusal also vouches for the one before.
    Sale noBranch = saleTicket(u"v1"_s, {saleLine(u"p1"_s, 1)});
    noBranch.branchId = u"suc-x"_s;
    expectSaveRefused(noBranch, u"No se encontró almacén para la sucursal suc-x"_s);

    CartItem withoutId = saleLine(u"p1"_s, 1);
    withoutId.productId.reset();
    expectSaveRefused(saleTicket(u"v1"_s, {saleLine(u"p1"_s, 1), withoutId}),
                      u"Hay productos inválidos en el carrito."_s);
    expectSaveRefused(saleTicket(u"v1"_s, {saleLine(QString(), 1)}),
                      u"Hay productos inválidos en el carrito."_s);

    // Pairs of quantity and factor, each behind a valid line. NaN needs care in the check, as a
    // comparison such as nan <= 0 is false and would let it through.
    for (const auto &[quantity, factor] : std::vector<std::pair<double, double>>{
             {0, 1}, {-1, 1}, {nan, 1}, {inf, 1}, {1, 0}, {1, -2}, {1, nan}, {1, inf}}) {
        expectSaveRefused(
            saleTicket(u"v1"_s, {saleLine(u"p1"_s, 1), saleLine(u"p1"_s, quantity, factor)}),
            u"Hay productos con cantidad inválida en el carrito."_s);
    }
    expectSaveRefused(saleTicket(u"v1"_s, {saleLine(u"p1"_s, 1), saleLine(u"fantasma"_s, 1)}),
                      u"No se encontró el producto fantasma para completar la venta."_s);
    EXPECT_EQ(sales(db()).count(), 0);
}

TEST_F(SaleSaving, FailingThirdLineLeavesTheFirstTwoUntouched)
{
    putProduct(u"p1"_s, u"Jabón"_s, {{kWarehouse, 10}});
    putProduct(u"lotes"_s, u"Suero"_s, {{kWarehouse, 5}}, true, true,
               {lot(kWarehouse, u"L1"_s, 5, 2, DateTime::local(2026, 1, 1))});
    putProduct(u"poco"_s, u"Aspirina"_s, {{kWarehouse, 1}});
    // Without this the third line would be sold into a negative balance and nothing would fail.
    preferences().setBool(u"enterprise_allow_sale_without_stock"_s, false);

    expectSaveRefused(saleTicket(u"v1"_s, {saleLine(u"p1"_s, 2), saleLine(u"lotes"_s, 3),
                                           saleLine(u"poco"_s, 2)}),
                      u"Stock insuficiente para Aspirina."_s);
    // The lot line comes second, so its lots have to be as before even though the shortage shows
    // up one line later.
    EXPECT_EQ(product(u"lotes"_s).lots.at(0).quantity, 5);
    EXPECT_TRUE(movements().empty());
}

TEST_F(SaleSaving, StockCheckFollowsThePreference)
{
    putProduct(u"p1"_s, u"Jabón"_s, {{kWarehouse, 2}});
    preferences().setBool(u"enterprise_allow_sale_without_stock"_s, false);
    expectSaveRefused(saleTicket(u"v1"_s, {saleLine(u"p1"_s, 3)}),
                      u"Stock insuficiente para Jabón."_s);
    // Selling down to exactly zero is allowed; the limit is the balance itself.
    m_repo->saveSale(saleTicket(u"v2"_s, {saleLine(u"p1"_s, 2)}));
    EXPECT_EQ(product(u"p1"_s).getStockForWarehouse(kWarehouse), 0);

    // Absent: selling without stock is allowed and the balance goes below zero.
    preferences().remove(u"enterprise_allow_sale_without_stock"_s);
    putProduct(u"p2"_s, u"Cloro"_s, {{kWarehouse, 2}});
    m_repo->saveSale(saleTicket(u"v3"_s, {saleLine(u"p2"_s, 5)}));
    EXPECT_EQ(product(u"p2"_s).getStockForWarehouse(kWarehouse), -3);
    const StockMovement last = movements().back();
    EXPECT_EQ(last.quantity, -5);
    EXPECT_EQ(last.balanceAfter, -3);
}

TEST_F(SaleSaving, ConversionFactorGivesBaseUnitsAndBalanceEntryIsAppended)
{
    putProduct(u"p1"_s, u"Refresco"_s, {{u"otro"_s, 7}});
    // 2 boxes of 12 are 24 base units. The product has no entry for this warehouse, so it starts
    // from 0 and goes to -24 in a new entry behind the existing one: 7 - 24 = -17 in total.
    m_repo->saveSale(saleTicket(u"v1"_s, {saleLine(u"p1"_s, 2, 12)}));
    const Product p = product(u"p1"_s);
    ASSERT_EQ(p.stockBalances.size(), 2u);
    EXPECT_EQ(p.stockBalances[0].quantity, 7);
    EXPECT_EQ(p.stockBalances[1].warehouseId, kWarehouse);
    EXPECT_EQ(p.stockBalances[1].quantity, -24);
    EXPECT_EQ(p.totalStock(), -17);
    EXPECT_EQ(movements().at(0).quantity, -24);
}

TEST_F(SaleSaving, LotsAreTakenFirstExpiringFirst)
{
    // C expires in February, A in March, and B has no date, so it goes last. The lot in the other
    // warehouse expires before them all but cannot serve this sale. Six units take 3 from C and 3
    // from A, leaving A with 2.
    putProduct(u"p1"_s, u"Suero"_s, {{kWarehouse, 18}}, true, true,
               {lot(kWarehouse, u"A"_s, 5, 1, DateTime::local(2025, 3, 1)),
                lot(kWarehouse, u"B"_s, 10, 1),
                lot(kWarehouse, u"C"_s, 3, 1, DateTime::local(2025, 2, 1)),
                lot(u"otro"_s, u"C"_s, 9, 1, DateTime::local(2025, 1, 1))});
    const Sale stored = m_repo->saveSale(saleTicket(u"v1"_s, {saleLine(u"p1"_s, 6)}));

    const std::vector<CartItemLotAllocation> expected = {{kWarehouse, u"C"_s, 3},
                                                         {kWarehouse, u"A"_s, 3}};
    EXPECT_EQ(stored.items[0].lotAllocations, expected);
    const Product p = product(u"p1"_s);
    // The emptied C is removed and the rest keep their stored order; picking by expiry does not
    // sort the product's list.
    ASSERT_EQ(p.lots.size(), 3u);
    EXPECT_EQ(p.lots[0].lotCode, u"A"_s);
    EXPECT_EQ(p.lots[0].quantity, 2);
    EXPECT_EQ(p.lots[1].lotCode, u"B"_s);
    EXPECT_EQ(p.lots[1].quantity, 10);
    EXPECT_EQ(p.lots[2].warehouseId, u"otro"_s);
    EXPECT_EQ(p.lots[2].quantity, 9);
    EXPECT_EQ(p.getStockForWarehouse(kWarehouse), 12);
}

TEST_F(SaleSaving, WithoutExpiryTrackingLotsGoByReceiptThenCode)
{
    const DateTime early = DateTime::local(2025, 1, 1);
    // M and Z arrived at the same moment, so the code decides between them; Y and X follow by
    // receipt. The 8 units are 2 + 5 + 1. The expiry dates would give another answer: by date X
    // would come right after M.
    putProduct(u"p1"_s, u"Tornillo"_s, {{kWarehouse, 18}}, true, false,
               {lot(kWarehouse, u"Z"_s, 5, 0, DateTime::local(2025, 2, 1), early),
                lot(kWarehouse, u"Y"_s, 4, 0, DateTime::local(2030, 1, 1), early.addDays(1)),
                lot(kWarehouse, u"X"_s, 3, 0, DateTime::local(2025, 1, 2), early.addDays(2)),
                lot(kWarehouse, u"M"_s, 2, 0, DateTime::local(2024, 1, 1), early)});
    const Sale stored = m_repo->saveSale(saleTicket(u"v1"_s, {saleLine(u"p1"_s, 8)}));
    const std::vector<CartItemLotAllocation> expected = {
        {kWarehouse, u"M"_s, 2}, {kWarehouse, u"Z"_s, 5}, {kWarehouse, u"Y"_s, 1}};
    EXPECT_EQ(stored.items[0].lotAllocations, expected);
}

TEST_F(SaleSaving, LotCodesAreNormalisedAndShortLotsFailEvenWhenSellingWithoutStock)
{
    // The balance says 10 but the lots hold 5. After 4 are sold the balance still covers the next
    // ticket, so its refusal can come from the lots alone.
    putProduct(u"p1"_s, u"Suero"_s, {{kWarehouse, 10}}, true, false,
               {lot(kWarehouse, u" ab1 "_s, 2, 0, std::nullopt, DateTime::local(2025, 1, 1)),
                lot(kWarehouse, std::nullopt, 3, 0, std::nullopt, DateTime::local(2025, 1, 2))});
    const Sale stored = m_repo->saveSale(saleTicket(u"v1"_s, {saleLine(u"p1"_s, 4)}));
    // Codes are trimmed and upper-cased, and a lot without one is recorded as LEGACY.
    const std::vector<CartItemLotAllocation> expected = {{kWarehouse, u"AB1"_s, 2},
                                                         {kWarehouse, u"LEGACY"_s, 2}};
    EXPECT_EQ(stored.items[0].lotAllocations, expected);

    // One unit left in the lots: two cannot be sold even though selling without stock is on.
    expectSaveRefused(saleTicket(u"v2"_s, {saleLine(u"p1"_s, 2)}),
                      u"No hay stock por lotes suficiente para Suero."_s);
}

TEST_F(SaleSaving, RentalSaleKeepsItsLinesAndMovesNoStock)
{
    putProduct(u"p1"_s, u"Silla"_s, {{kWarehouse, 4}}, true, false, {lot(kWarehouse, u"L"_s, 4)});
    Sale rental = saleTicket(u"r1"_s, {saleLine(u"p1"_s, 2)});
    // Setting rentaUid is what makes the sale skip stock. Its lines are stored as given,
    // allocations included, whereas a normal sale works those out itself.
    rental.rentaUid = u"renta-1"_s;
    rental.items[0].lotAllocations = {{kWarehouse, u"L"_s, 2}};
    const stocktest::Snapshot before = snapshot();
    const Sale stored = m_repo->saveSale(rental);
    EXPECT_EQ(stored.items, rental.items);
    EXPECT_EQ(stored.serialNumber, 1);
    EXPECT_TRUE(snapshot().products == before.products);
    EXPECT_TRUE(movements().empty());

    // Moving no stock does not spare a rental the check that its products exist.
    Sale broken = saleTicket(u"r2"_s, {saleLine(u"p1"_s, 1), saleLine(u"fantasma"_s, 1)});
    broken.rentaUid = u"renta-2"_s;
    expectSaveRefused(broken, u"No se encontró el producto fantasma para completar la venta."_s);
}

TEST_F(SaleSaving, TwoLinesOfOneProductFollowEachOther)
{
    putProduct(u"p1"_s, u"Jabón"_s, {{kWarehouse, 5}});
    preferences().setBool(u"enterprise_allow_sale_without_stock"_s, false);
    // Each line of 3 fits the 5 in stock on its own; together they need 6. The second line has to
    // be checked against what the first leaves, 2.
    expectSaveRefused(saleTicket(u"v1"_s, {saleLine(u"p1"_s, 3), saleLine(u"p1"_s, 3)}),
                      u"Stock insuficiente para Jabón."_s);
    m_repo->saveSale(saleTicket(u"v2"_s, {saleLine(u"p1"_s, 3), saleLine(u"p1"_s, 2)}));
    const std::vector<StockMovement> moves = movements();
    ASSERT_EQ(moves.size(), 2u);
    EXPECT_EQ(moves[0].balanceAfter, 2);
    EXPECT_EQ(moves[1].balanceAfter, 0);
}

TEST_F(SaleSaving, SalesAreListedNewestFirst)
{
    putProduct(u"p1"_s, u"Jabón"_s, {{kWarehouse, 5}});
    Sale older = saleTicket(u"v-old"_s, {saleLine(u"p1"_s, 1)});
    older.date = DateTime::local(2025, 1, 1);
    Sale newer = saleTicket(u"v-new"_s, {saleLine(u"p1"_s, 1)});
    newer.date = DateTime::local(2025, 2, 1);
    // Saved oldest first, so the expected order cannot come from the order of storing.
    m_repo->saveSale(older);
    m_repo->saveSale(newer);
    const std::vector<Sale> list = m_repo->getSales();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].uid, u"v-new"_s);
    EXPECT_EQ(list[1].uid, u"v-old"_s);
    // The lookup by uid is case-sensitive.
    EXPECT_FALSE(m_repo->getSaleById(u"V-NEW"_s).has_value());
}

// Weighed goods: 0.3 kg sold as 0.1 then 0.2, or as 3 pieces of 0.1 kg, leaves exactly nothing;
// a binary remainder (0.3 - 0.1 = 0.19999999999999998) refused the last 0.2 kg on the shelf.
TEST_F(SaleSaving, WeighedQuantitiesLeaveExactBalancesAndLots)
{
    preferences().setBool(u"enterprise_allow_sale_without_stock"_s, false);
    putProduct(u"queso"_s, u"Queso"_s, {{kWarehouse, 0.3}}, true, false,
               {lot(kWarehouse, u"Q1"_s, 0.3, 120)});
    m_repo->saveSale(saleTicket(u"v1"_s, {saleLine(u"queso"_s, 0.1)}));
    const Sale second = m_repo->saveSale(saleTicket(u"v2"_s, {saleLine(u"queso"_s, 0.2)}));
    const std::vector<CartItemLotAllocation> taken = {{kWarehouse, u"Q1"_s, 0.2}};
    EXPECT_EQ(second.items[0].lotAllocations, taken);
    Product queso = product(u"queso"_s);
    // EXPECT_EQ compares doubles exactly, so the smallest rounding residue would show; it would
    // also keep an all but empty lot in the list.
    EXPECT_EQ(queso.getStockForWarehouse(kWarehouse), 0);
    EXPECT_TRUE(queso.lots.empty());
    const std::vector<StockMovement> moves = movements();
    ASSERT_EQ(moves.size(), 2u);
    EXPECT_EQ(moves[0].balanceAfter, 0.2);
    EXPECT_EQ(moves[1].balanceAfter, 0);

    putProduct(u"jamon"_s, u"Jamón"_s, {{kWarehouse, 0.3}});
    // In binary 3 * 0.1 is 0.30000000000000004, a little more than the 0.3 in stock. Unrounded,
    // this sale would be refused as short.
    m_repo->saveSale(saleTicket(u"v3"_s, {saleLine(u"jamon"_s, 3, 0.1)}));
    EXPECT_EQ(product(u"jamon"_s).getStockForWarehouse(kWarehouse), 0);
    EXPECT_EQ(movements().back().quantity, -0.3);
}
