/*
 * Checks how the sale repository copes with history that changes outside its own calls: sales
 * deleted or pulled in, returns pushed, cancelled or made on another device. The tests save and
 * return sales through m_repo, and write straight to the sale and movement stores where the
 * synchronisation would. They then compare records that must agree: a product's balance, its
 * starting stock plus the signed sum of its movements, and its lots. Serial numbers and the lists
 * of returns and credit sales are checked against exact values.
 */
#include <gtest/gtest.h>

#include <numeric>

#include "app/models/product_schema.h"
#include "app/models/sale_schema.h"
#include "app/models/stock_movement_schema.h"
#include "app/repositories/local_store_service.h"
#include "app/repositories/sale_repository.h"
#include "platform/preferences/preferences.h"
#include "platform/store/lookup_index.h"
#include "local_store_test_helpers.h"
#include "stock_repo_helpers.h"

using namespace Qt::StringLiterals;
using stocktest::kWarehouse;
using stocktest::lot;
using stocktest::saleLine;
using stocktest::saleTicket;

namespace {

// Adds two sums worked out apart from the stored balance, so that a test notices when balance,
// ledger or lots move without the others.
class SaleHistoryStore : public stocktest::SaleStoreTest
{
protected:
    // The ledger's sum for the product: what its balance must equal past its start.
    double ledgerOf(const QString &productUid)
    {
        // Quantities are signed: a sale of 3 and a return of 2 sum to -1. Starting stock has no
        // movement behind it, which is why callers add it themselves.
        double sum = 0;
        for (const StockMovement &m : movements()) {
            if (m.productId == productUid && m.warehouseId == kWarehouse)
                sum += m.quantity;
        }
        return sum;
    }

    double lotsOf(const QString &productUid)
    {
        double sum = 0;
        for (const ProductLot &l : product(productUid).lots) {
            if (l.warehouseId == kWarehouse)
                sum += l.quantity;
        }
        return sum;
    }

    // What the synchronisation does to a return it pushed: a uid, then synchronised.
    void markPushed(const QString &saleUid, const QString &returnUid)
    {
        for (StockMovement m : movementsOf(saleUid)) {
            // Movements that already carry a uid are skipped. This lets a test push two returns of
            // one sale in turn: the second call leaves the first return's uid alone.
            if (m.reason.startsWith(StockMovement::kSaleReturnReasonPrefix) && !m.returnUid) {
                m.returnUid = returnUid;
                m.returnSynced = true;
                stockMovements(db()).put(m);
            }
        }
    }
};

} // namespace

TEST_F(SaleHistoryStore, FolioFollowsTheHighestSerialSoADeletedSaleNeverFreesOne)
{
    putProduct(u"p1"_s, u"Jabón"_s, {{kWarehouse, 100}});
    QStringList folios;
    for (const char *uid : {"v1", "v2", "v3"})
        folios
            << m_repo->saveSale(saleTicket(QString::fromLatin1(uid), {saleLine(u"p1"_s, 1)})).folio;
    EXPECT_EQ(folios, (QStringList{u"SUC01-NCIPAL-000001"_s, u"SUC01-NCIPAL-000002"_s,
                                   u"SUC01-NCIPAL-000003"_s}));

    // A synchronisation deletes an old sale, then the newest one: neither number comes back.
    sales(db()).remove(m_repo->getSaleById(u"v1"_s)->id);
    // Two sales are left at this point, so numbering by count would give 3 and repeat v3's folio.
    EXPECT_EQ(m_repo->saveSale(saleTicket(u"v4"_s, {saleLine(u"p1"_s, 1)})).serialNumber, 4);
    sales(db()).remove(m_repo->getSaleById(u"v4"_s)->id);
    // With v4 gone the highest stored serial is 3 again, yet 4 was already handed out. The answer
    // must be 5, so the last number has to outlive the sale that used it.
    const Sale next = m_repo->saveSale(saleTicket(u"v5"_s, {saleLine(u"p1"_s, 1)}));
    EXPECT_EQ(next.serialNumber, 5);
    EXPECT_EQ(next.folio, u"SUC01-NCIPAL-000005"_s);
    // A sale pulled with a higher serial of the same register moves the numbering past it.
    Sale pulled = saleTicket(u"srv-1"_s, {saleLine(u"p1"_s, 1)}, u"caja_principal"_s);
    pulled.serialNumber = 40;
    sales(db()).put(pulled);
    EXPECT_EQ(m_repo->saveSale(saleTicket(u"v6"_s, {saleLine(u"p1"_s, 1)})).serialNumber, 41);
    // Each register keeps its own numbers.
    EXPECT_EQ(
        m_repo->saveSale(saleTicket(u"v7"_s, {saleLine(u"p1"_s, 1)}, u"caja-2"_s)).serialNumber, 1);
}

TEST(SaleHistoryStoreFile, ANumberingStartedOnAnOlderFileContinuesAfterItsHighestSerial)
{
    local_store_test::CompanyDb company;
    store::Database &db = *company.db;
    // The highest serial sits in the middle, so neither the first nor the last row stored gives
    // the right answer by chance.
    for (const auto &[uid, serial] : {std::pair{"a", 3}, std::pair{"b", 9}, std::pair{"c", 5}}) {
        Sale sale = saleTicket(QString::fromLatin1(uid), {}, u"caja-1"_s);
        sale.serialNumber = serial;
        sales(db).put(sale);
    }
    Preferences preferences(company.dir.filePath(u"p.json"_s));
    LocalSaleRepository repository(db, preferences);
    // The values pair with the fields by position, register then branch. The result is the highest
    // serial in use, 9, and not the number that follows it.
    const qint64 next =
        store::maxIndexed(db, store::StoreAdapter<Sale>::schema(), {u"registerId"_s, u"branchId"_s},
                          u"serialNumber"_s, {u"caja-1"_s, stocktest::kBranch});
    EXPECT_EQ(next, 9);
}

// A return cancelled on the server takes its units out of stock again, lots included, so that
// the ledger holds and the sale can be returned as before.
TEST_F(SaleHistoryStore, CancellingAReturnKeepsTheLedgerAndTheReturnableQuantities)
{
    struct Case
    {
        const char *name;
        bool lots;
        double factor;
    };
    int n = 0;
    for (const Case c : {Case{"plain", false, 1}, Case{"boxes of 12", false, 12},
                         Case{"two lots", true, 1}, Case{"lots in boxes", true, 6}}) {
        SCOPED_TRACE(c.name);
        ++n;
        const QString item = u"p%1"_s.arg(n);
        const QString sale = u"v%1"_s.arg(n);
        const QString first = u"dev-a%1"_s.arg(n);
        const QString second = u"dev-b%1"_s.arg(n);
        const double start = 60;
        std::vector<ProductLot> lots;
        // The two lots add up to the starting 60, so lots and balance agree from the outset. L1
        // expires first and its 20 units cover even the larger lot case, 3 x 6 = 18.
        if (c.lots)
            lots = {lot(kWarehouse, u"L1"_s, 20, 1, DateTime::local(2025, 7, 1)),
                    lot(kWarehouse, u"L2"_s, 40, 1, DateTime::local(2025, 9, 1))};
        putProduct(item, u"Jabón"_s, {{kWarehouse, start}}, c.lots, c.lots, lots);
        const auto balance = [&] { return product(item).getStockForWarehouse(kWarehouse); };
        m_repo->saveSale(saleTicket(sale, {saleLine(item, 3, c.factor)}));
        const double sold = 3 * c.factor;
        const double afterSale = balance();
        ASSERT_EQ(afterSale, start - sold);

        // Returns are counted in base units, not in boxes. With the factor 12 the sale takes 36
        // and leaves 24; returning 2 and then 1 brings the balance to 27.
        m_repo->returnSaleItems(sale, {{item, 2}});
        // Must run before the next return: marking both at once would give them one uid, and they
        // could no longer be cancelled apart.
        markPushed(sale, first);
        m_repo->returnSaleItems(sale, {{item, 1}});
        markPushed(sale, second);
        ASSERT_EQ(balance(), afterSale + 3);

        // The first of two returns is cancelled: only its units leave again.
        m_repo->deleteSaleReturn(first);
        // For boxes of 12 this is 27 - 2 = 25. The movements then sum to -36 + 2 + 1 - 2 = -35,
        // and 60 - 35 gives 25 as well.
        EXPECT_EQ(balance(), afterSale + 1);
        EXPECT_EQ(balance(), start + ledgerOf(item));
        if (c.lots) {
            EXPECT_EQ(lotsOf(item), balance());
        }
        EXPECT_EQ(m_repo->getReturnedQuantitiesBySale(sale), (ProductQuantities{{item, 1}}));

        m_repo->deleteSaleReturn(second);
        EXPECT_EQ(balance(), afterSale);
        EXPECT_EQ(balance(), start + ledgerOf(item));
        if (c.lots) {
            EXPECT_EQ(lotsOf(item), afterSale);
        }
        EXPECT_TRUE(m_repo->getReturnedQuantitiesBySale(sale).isEmpty());
        // Everything sold can be returned again, and not a unit more.
        expectRefused(
            [&] {
                m_repo->returnSaleItems(sale, {{item, sold + 1}});
            },
            u"La cantidad de devolución excede lo disponible."_s);
        // If cancelled returns still counted as returned, 33 of the 36 would be the limit here and
        // this call would be refused.
        m_repo->returnSaleItems(sale, {{item, sold}});
        EXPECT_EQ(balance(), start);
        if (c.lots) {
            EXPECT_EQ(lotsOf(item), start);
        }
        // The sale's cancellation has nothing more to give back after that.
        m_repo->cancelSale(sale, u"x"_s);
        // A cancellation that ignored the return would add the sold units a second time: 60 + 36 =
        // 96.
        EXPECT_EQ(balance(), start);
        EXPECT_EQ(balance(), start + ledgerOf(item));
    }
}

TEST_F(SaleHistoryStore, CancellingAPulledReturnLeavesTheServersStockAlone)
{
    putProduct(u"p1"_s, u"Jabón"_s, {{kWarehouse, 30}});
    m_repo->saveSale(saleTicket(u"v1"_s, {saleLine(u"p1"_s, 4)}));
    // As the synchronisation writes a return made on another device: a movement only.
    StockMovement pulled(
        StockMovement::Args{.productId = u"p1"_s,
                            .warehouseId = kWarehouse,
                            .type = MovementType::adjustment,
                            .quantity = 2,
                            .balanceAfter = 26,
                            .referenceId = u"v1"_s,
                            .reason = StockMovement::kRemoteReturnReasonPrefix + u"r9"_s,
                            .date = stocktest::fixedNow(),
                            .returnUid = u"r9"_s,
                            .returnSynced = true});
    // Writing the movement leaves the product untouched: the balance stays at 30 - 4 = 26 while
    // the ledger reads -4 + 2 = -2. Deleting the return must bring the ledger back to -4 without
    // taking out 2 units that never came into this stock.
    stockMovements(db()).put(pulled);
    m_repo->deleteSaleReturn(u"r9"_s);
    EXPECT_EQ(product(u"p1"_s).getStockForWarehouse(kWarehouse), 26);
    EXPECT_EQ(26, 30 + ledgerOf(u"p1"_s));
    EXPECT_TRUE(m_repo->getReturnedQuantitiesBySale(u"v1"_s).isEmpty());
}

TEST_F(SaleHistoryStore, ReturnMovementsAreEveryKindOfReturnAndNothingElse)
{
    putProduct(u"p1"_s, u"Jabón"_s, {{kWarehouse, 50}});
    m_repo->saveSale(saleTicket(u"v1"_s, {saleLine(u"p1"_s, 10)}));
    m_repo->returnSaleItems(u"v1"_s, {{u"p1"_s, 1}});
    markPushed(u"v1"_s, u"dev-1"_s);
    m_repo->returnSaleItems(u"v1"_s, {{u"p1"_s, 3}}); // not pushed yet
    StockMovement pulled(
        StockMovement::Args{.productId = u"p1"_s,
                            .warehouseId = kWarehouse,
                            .type = MovementType::adjustment,
                            .quantity = 1,
                            .referenceId = u"v1"_s,
                            .reason = StockMovement::kRemoteReturnReasonPrefix + u"r9"_s,
                            .date = stocktest::fixedNow(),
                            .returnUid = u"r9"_s,
                            .returnSynced = true});
    stockMovements(db()).put(pulled);
    // Not returns: a negative adjustment with the prefix, and an adjustment of another reason.
    StockMovement negative = pulled;
    // Asks for a new id, so that the copy is stored beside the pulled return and not over it.
    negative.id = store::kAutoIncrement;
    negative.quantity = -1;
    negative.returnUid = u"r10"_s;
    stockMovements(db()).put(negative);
    StockMovement other = pulled;
    other.id = store::kAutoIncrement;
    other.reason = u"Ajuste: conteo"_s;
    other.returnUid.reset();
    other.returnSynced = false;
    stockMovements(db()).put(other);

    const std::vector<StockMovement> returns = m_repo->getSaleReturnMovements();
    std::vector<double> quantities;
    for (const StockMovement &m : returns)
        quantities.push_back(m.quantity);
    // The order is that of writing: the pushed return, the one still without a uid, then the
    // pulled one. The sale's own movement of -10 is absent too.
    EXPECT_EQ(quantities, (std::vector<double>{1, 3, 1}));
    EXPECT_EQ(LocalSaleRepository::saleReturnMovements(db()), returns);
}

TEST_F(SaleHistoryStore, CreditSalesOfACustomerAreTheActiveOnesNewestFirst)
{
    putProduct(u"p1"_s, u"Jabón"_s, {{kWarehouse, 50}});
    const auto credit = [](const QString &uid, const QString &customer, const int day) {
        Sale sale = saleTicket(uid, {saleLine(u"p1"_s, 1)});
        sale.customerId = customer;
        // An empty CreditDetails is enough to make a credit sale; what counts is that it is
        // present.
        sale.creditDetails = CreditDetails{};
        sale.date = DateTime::local(2025, 6, day, 9, 0);
        return sale;
    };
    m_repo->saveSale(credit(u"old"_s, u"ana"_s, 1));
    m_repo->saveSale(credit(u"new"_s, u"ana"_s, 5));
    m_repo->saveSale(credit(u"gone"_s, u"ana"_s, 3));
    m_repo->cancelSale(u"gone"_s, u"x"_s);
    m_repo->saveSale(credit(u"beto"_s, u"beto"_s, 4));
    Sale cash = credit(u"cash"_s, u"ana"_s, 6);
    // Dated last and for the same customer, this sale would head the list if the credit details
    // were not looked at.
    cash.creditDetails.reset();
    m_repo->saveSale(cash);
    EXPECT_EQ(local_store_test::uidsOf(m_repo->getCreditSalesForCustomer(u"ana"_s)),
              (QStringList{u"new"_s, u"old"_s}));
    EXPECT_TRUE(m_repo->getCreditSalesForCustomer(u"nadie"_s).empty());
}
