/*
 * Runs one long seeded simulation of ticket sales through the sale repository and then audits the
 * database it leaves behind. The test remembers the opening balance of each product in `start` and
 * drives saves, cancellations and returns in one loop. Nothing is checked inside that loop:
 * afterwards the ledger is summed per product and set against the balances, the lots and the
 * serial numbers of each register.
 */
#include <gtest/gtest.h>

#include <map>
#include <random>

#include "app/models/sale_schema.h"
#include "app/repositories/sale_repository.h"
#include "platform/store/local_store_error.h"
#include "stock_repo_helpers.h"

using namespace Qt::StringLiterals;
using stocktest::kBranch;
using stocktest::kWarehouse;
using stocktest::lot;

namespace {

using StockInvariant = stocktest::SaleStoreTest;

} // namespace

// Many sales with cancellations, returns and refused tickets between them: every balance must
// still be its start plus its movements, and lots that started equal to the balance stay so.
TEST_F(StockInvariant, ThousandSalesKeepBalancesLotsAndLedgerInStep)
{
    putWarehouse(u"alm-2"_s, kBranch);
    LocalSaleRepository &repo = *m_repo;

    constexpr int kProducts = 24;
    std::map<QString, double> start;
    std::vector<QString> uids;
    for (int i = 0; i < kProducts; ++i) {
        const QString uid = u"p%1"_s.arg(i);
        const bool lots = i % 2 == 0;
        std::vector<ProductLot> productLots;
        double balance = 50 + i;
        // Four lots of 150, 160, 170 and 180 make a balance of 660, while products without lots
        // start between 51 and 73.
        if (lots) {
            balance = 0;
            for (int l = 0; l < 4; ++l) {
                const double quantity = 150 + 10 * l;
                std::optional<DateTime> expiry;
                if (l != 2)
                    expiry = DateTime::local(2026, 1 + l, 1 + i % 20);
                productLots.push_back(lot(kWarehouse, l == 3 ? u" l%1 "_s.arg(l) : u"L%1"_s.arg(l),
                                          quantity, 1 + l, expiry,
                                          DateTime::local(2025, 1, 1 + l)));
                balance += quantity;
            }
            // Lots of another warehouse never take part.
            productLots.push_back(lot(u"alm-2"_s, u"L0"_s, 7));
        }
        putProduct(uid, u"Producto %1"_s.arg(i), {{kWarehouse, balance}, {u"alm-2"_s, 7}}, lots,
                   i % 4 == 0, productLots);
        start[uid] = balance;
        uids.push_back(uid);
    }

    // The seed repeats the draws from run to run, though another standard library may map them
    // differently, so the counts expected below depend on `n` and not on what was drawn.
    std::mt19937 random(20250610);
    std::uniform_int_distribution<int> productPick(0, kProducts - 1);
    std::uniform_int_distribution<int> lineCount(1, 4);
    std::uniform_int_distribution<int> quantityPick(1, 3);
    int refused = 0;
    std::vector<QString> stored;
    for (int n = 0; n < 1000; ++n) {
        Sale sale;
        sale.uid = u"v%1"_s.arg(n);
        sale.date = DateTime::local(2025, 6, 1).addMicroseconds(qint64(n) * 60'000'000);
        sale.branchId = kBranch;
        sale.registerId = n % 3 == 0 ? u"caja-2"_s : u"caja-1"_s;
        const int lines = lineCount(random);
        for (int l = 0; l < lines; ++l) {
            CartItem item;
            item.productId = uids[std::size_t(productPick(random))];
            item.quantity = quantityPick(random);
            // The second line sells presentations of two base units: a quantity of 3 takes 6 from
            // stock.
            item.factorConversion = l == 1 ? 2 : 1;
            sale.items.push_back(item);
        }
        // Falls on n = 0, 97, ... 970, which is 11 tickets. The unknown product comes last, after
        // valid lines, so a save that fails must leave no trace of those earlier lines.
        if (n % 97 == 0) {
            CartItem gone;
            gone.productId = u"borrado"_s;
            sale.items.push_back(gone);
        }
        try {
            const Sale saved = repo.saveSale(sale);
            stored.push_back(saved.uid);
        } catch (const LocalStoreError &) {
            ++refused;
        }
        // Cancels the sale before the newest. Some sales meet both ways of undoing: v48 has one
        // unit returned at n = 48 and is cancelled at n = 49.
        if (n % 10 == 9 && stored.size() > 2)
            repo.cancelSale(stored[stored.size() - 2], u"prueba"_s);
        if (n % 7 == 6 && !stored.empty()) {
            const Sale last = repo.getSaleById(stored.back()).value();
            if (last.status == TransactionStatus::active)
                repo.returnSaleItems(last.uid, {{*last.items.front().productId, 1}});
        }
    }
    // Just the tickets with the unknown product are refused, so running out of stock refuses none;
    // 989 sales are stored.
    EXPECT_EQ(refused, 11);
    EXPECT_EQ(sales(db()).count(), 1000 - refused);

    std::map<QString, double> moved;
    for (const StockMovement &movement : movements()) {
        EXPECT_EQ(movement.warehouseId, kWarehouse);
        moved[movement.productId] += movement.quantity;
    }
    for (const QString &uid : uids) {
        const Product p = product(uid);
        const double balance = p.getStockForWarehouse(kWarehouse);
        EXPECT_DOUBLE_EQ(balance, start[uid] + moved[uid]) << uid.toStdString();
        EXPECT_EQ(p.getStockForWarehouse(u"alm-2"_s), 7);
        if (!p.trackLots)
            continue;
        double lots = 0;
        double elsewhere = 0;
        for (const ProductLot &l : p.lots)
            (l.warehouseId == kWarehouse ? lots : elsewhere) += l.quantity;
        EXPECT_DOUBLE_EQ(lots, balance) << uid.toStdString();
        EXPECT_EQ(elsewhere, 7);
    }

    // Serials count the stored sales of each register, one after another.
    for (const QString &registerId : {u"caja-1"_s, u"caja-2"_s}) {
        // A refused ticket uses up no number: v0 of caja-2 is refused, so v3 is the first sale of
        // that register and has serial 1. Cancelled sales keep theirs.
        qint64 expected = 0;
        for (const Sale &sale : sales(db()).query().findAll()) {
            if (sale.registerId != registerId)
                continue;
            EXPECT_EQ(sale.serialNumber, ++expected);
        }
    }
}
