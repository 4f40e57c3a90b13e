/*
 * Times saving, cancelling and returning a sale through LocalSaleRepository against a large
 * prebuilt database. Each benchmark asks company() for a fixture, which is built on first request
 * and kept for the rest of the process, so sales written by one benchmark stay there for the next
 * one that uses the same fixture. ticket() draws a fresh sale from a counter in that fixture, and
 * the repository call is what runs while the clock is on. Cancel and return first save a ticket
 * with the timer paused, since they need a stored sale to work on.
 */
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include <QTemporaryDir>

#include "app/models/branch_schema.h"
#include "app/models/cash_cut_schema.h"
#include "app/models/product_schema.h"
#include "app/models/sale_schema.h"
#include "app/models/stock_movement_schema.h"
#include "app/models/warehouse_schema.h"
#include "app/repositories/local_store_service.h"
#include "app/repositories/sale_repository.h"
#include "bench/bench_busy.h"
#include "platform/preferences/preferences.h"

// The sale repository on a company database at scale: 100,000 products (every tenth tracked by
// lots), 1,000,000 stock movements and a given number of stored sales. The sales lie either
// spread over 50 branches with 4 registers each, or all on the one register the benchmark sells
// on (the worst case for the serial, which counts that register's sales). The fixture is written
// with raw puts of prepared rows in one transaction.
namespace {

using namespace Qt::StringLiterals;

constexpr int kProducts = 100'000;
constexpr int kMovements = 1'000'000;
constexpr int kBranches = 50;
constexpr int kRegistersPerBranch = 4;
constexpr int kTicketLines = 20;

// The underlying type is int64_t because benchmark arguments are int64_t: the enumerators go into
// Args() as they are, and BM_SaveSale casts state.range(1) back.
enum Layout : int64_t { kSpread = 0, kOneRegister = 1 };

// Pads to six digits, so 42 gives prod-000042 and the last product, 99999, still fits. Fixture
// rows and tickets both build their ids here and must keep doing so, or tickets would name
// products that are not stored.
QString productUid(const int i)
{
    return u"prod-%1"_s.arg(i, 6, 10, QLatin1Char('0'));
}

struct Company
{
    // Members are destroyed in reverse order: the repository goes before the preferences and
    // database it was built from, and the temporary directory is removed last, after the database
    // in it is closed.
    QTemporaryDir dir;
    std::unique_ptr<store::Database> db;
    std::unique_ptr<Preferences> preferences;
    std::unique_ptr<LocalSaleRepository> repo;
    // Number of the next ticket. It lives with the database rather than in a benchmark, so sale
    // uids stay unique when several benchmarks, or repeated runs of one, share this company.
    int nextTicket = 0;
};

void writeBranches(store::Database &db)
{
    for (int b = 0; b < kBranches; ++b) {
        Branch branch;
        branch.uid = u"suc-%1"_s.arg(b);
        branch.name = branch.uid;
        branch.defaultWarehouseId = u"alm-%1"_s.arg(b);
        branchs(db).put(branch);
        Warehouse warehouse;
        warehouse.uid = u"alm-%1"_s.arg(b);
        warehouse.name = warehouse.uid;
        warehouse.branchId = branch.uid;
        warehouses(db).put(warehouse);
        for (int r = 0; r < kRegistersPerBranch; ++r) {
            // One cut per register, 200 in all. They open on 1 January 2025, ahead of the June
            // 2025 date that ticket() puts on its sales.
            CashCut cut;
            cut.uid = u"corte-%1-%2"_s.arg(b).arg(r);
            cut.registerId = u"caja-%1-%2"_s.arg(b).arg(r);
            cut.branchId = branch.uid;
            cut.openedAt = DateTime::local(2025, 1, 1);
            cashCuts(db).put(cut);
        }
    }
}

void writeProducts(store::Database &db)
{
    Product plain;
    plain.name = u"Producto"_s;
    // Tickets sell from branch suc-0, whose default warehouse is alm-0, so that balance is huge:
    // two units per line never come near using it up, however many iterations run.
    plain.stockBalances = {{u"alm-0"_s, 1e9}, {u"alm-1"_s, 50}};
    Product tracked = plain;
    tracked.trackLots = true;
    tracked.trackExpiry = true;
    // Three lots of a third each add up to the 1e9 balance in alm-0. Their receipt dates are one
    // day apart and their expiry dates one month apart, L0 first in both, and all expire well
    // after the ticket date.
    for (int l = 0; l < 3; ++l)
        tracked.lots.push_back(ProductLot{.warehouseId = u"alm-0"_s,
                                          .lotCode = u"L%1"_s.arg(l),
                                          .quantity = 1e9 / 3,
                                          .unitCost = 4,
                                          .receivedAt = DateTime::local(2025, 1, 1 + l),
                                          .expirationDate = DateTime::local(2027, 1 + l, 1)});
    // Each kind of product is serialized once and its row reused with only the uid replaced, which
    // keeps model conversion out of the 100,000 puts. Products therefore differ only in uid and in
    // whether they track lots.
    store::Row plainRow(store::StoreAdapter<Product>::schema());
    store::StoreAdapter<Product>::serialize(plain, plainRow);
    store::Row trackedRow(store::StoreAdapter<Product>::schema());
    store::StoreAdapter<Product>::serialize(tracked, trackedRow);
    store::CollectionStore productStore = products(db).raw();
    for (int i = 0; i < kProducts; ++i) {
        store::Row &row = i % 10 == 0 ? trackedRow : plainRow;
        row.setText(u"uid", productUid(i));
        productStore.put(store::kAutoIncrement, row);
    }
}

// Stored sale i: its branch and register.
std::pair<int, int> placeOf(const int i, const Layout layout)
{
    if (layout == kOneRegister)
        return {0, 0};
    // Branches advance fastest: sales 0 to 49 go to register 0 of each branch, sale 50 to branch 0
    // register 1, and sale 200 is back at branch 0 register 0. With 200,000 sales every register
    // holds 1,000; with 1,000 sales, five.
    return {i % kBranches, (i / kBranches) % kRegistersPerBranch};
}

void writeSales(store::Database &db, const int storedSales, const Layout layout)
{
    Sale sale;
    sale.date = DateTime::local(2024, 1, 1);
    for (int l = 0; l < 5; ++l) {
        CartItem item;
        item.productId = productUid(l);
        item.productName = u"Producto"_s;
        item.productPrice = 12.5;
        item.quantity = 1;
        sale.items.push_back(item);
    }
    sale.total = 62.5;
    sale.syncStatus = u"sincronizado"_s;
    store::Row saleRow(store::StoreAdapter<Sale>::schema());
    store::StoreAdapter<Sale>::serialize(sale, saleRow);
    store::CollectionStore saleStore = sales(db).raw();
    // Last serial given out per register. A missing key starts at zero, so the pre-increment below
    // numbers each register's sales 1, 2, 3 without gaps in either layout.
    std::map<std::pair<int, int>, qint64> serials;
    for (int i = 0; i < storedSales; ++i) {
        const auto [branch, reg] = placeOf(i, layout);
        saleRow.setText(u"uid", u"hist-%1"_s.arg(i));
        saleRow.setText(u"branchId", u"suc-%1"_s.arg(branch));
        saleRow.setText(u"registerId", u"caja-%1-%2"_s.arg(branch).arg(reg));
        saleRow.setInt(u"serialNumber", ++serials[{branch, reg}]);
        saleRow.setText(u"folio", u"F-%1"_s.arg(i));
        // Sales lie one minute apart, as 60,000,000 microseconds is a minute. Even 200,000 of them
        // span about 139 days, so the history ends in 2024, before the cuts open.
        saleRow.setDateTime(u"date",
                            DateTime::local(2024, 1, 1).addMicroseconds(qint64(i) * 60'000'000));
        saleStore.put(store::kAutoIncrement, saleRow);
    }
}

// The kardex of earlier sales, purchases and adjustments: five lines per document.
void writeMovements(store::Database &db)
{
    StockMovement movement({.type = MovementType::sale, .quantity = -1, .returnSynced = true});
    store::Row movementRow(store::StoreAdapter<StockMovement>::schema());
    store::StoreAdapter<StockMovement>::serialize(movement, movementRow);
    store::CollectionStore movementStore = stockMovements(db).raw();
    for (int m = 0; m < kMovements; ++m) {
        // A million lines at five per document make 200,000 documents, whatever number of sales is
        // stored, so the fixtures differ in sales and not in kardex size. Document d carries the
        // uid and date of stored sale d, and the branch number it has in the spread layout.
        const int document = m / 5;
        // Products are taken in turn, so each one ends up with ten movements.
        movementRow.setText(u"productId", productUid(m % kProducts));
        movementRow.setText(u"warehouseId", u"alm-%1"_s.arg(document % kBranches));
        movementRow.setText(u"referenceId", u"hist-%1"_s.arg(document));
        movementRow.setText(u"reason", u"Venta: F-%1"_s.arg(document));
        movementRow.setDateTime(
            u"date", DateTime::local(2024, 1, 1).addMicroseconds(qint64(document) * 60'000'000));
        movementStore.put(store::kAutoIncrement, movementRow);
    }
}

// Returns the fixture for this size and layout, building it on the first call. The library may
// call a benchmark function several times while it settles the iteration count, and without the
// cache each call would write over a million rows again. The companies sit behind unique_ptr, so a
// returned reference stays valid as the map grows.
Company &company(const int storedSales, const Layout layout)
{
    static std::map<std::pair<int, int>, std::unique_ptr<Company>> companies;
    std::unique_ptr<Company> &slot = companies[{storedSales, int(layout)}];
    if (slot)
        return *slot;
    slot = std::make_unique<Company>();
    const auto start = std::chrono::steady_clock::now();
    slot->db = store::Database::open(slot->dir.path(), u"empresa"_s, LocalStoreService::_schemas());
    slot->db->writeTxn([&] {
        writeBranches(*slot->db);
        writeProducts(*slot->db);
        writeSales(*slot->db, storedSales, layout);
        writeMovements(*slot->db);
    });
    slot->preferences = std::make_unique<Preferences>(slot->dir.filePath(u"preferences.json"_s));
    slot->repo = std::make_unique<LocalSaleRepository>(*slot->db, *slot->preferences);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Goes to stderr to keep it out of the benchmark report on stdout.
    std::fprintf(stderr, "fixture of %d sales (%s) built in %.1f s\n", storedSales,
                 layout == kSpread ? "spread" : "one register", seconds);
    return *slot;
}

// A 20-line ticket of branch suc-0 on register caja-0-0; two of its products track lots.
Sale ticket(Company &c)
{
    const int n = c.nextTicket++;
    Sale sale;
    sale.uid = u"bench-%1"_s.arg(n);
    sale.date = DateTime::local(2025, 6, 10, 12, 0);
    sale.branchId = u"suc-0"_s;
    sale.registerId = u"caja-0-0"_s;
    sale.syncStatus = u"pendiente"_s;
    // The step of 211 moves each ticket to other products. The modulus leaves room for the offsets
    // below: base is at most 99,699, so the highest index is 99,699 + 100 + 57 = 99,856, still a
    // stored product.
    const int base = (n * 211) % (kProducts - 300);
    for (int l = 0; l < kTicketLines; ++l) {
        int index = base + 100 + l * 3;
        // Multiples of ten track lots, so the first two lines are rounded to them and the others
        // step past them. Ticket 0 gets products 0 and 10, then 106, 109, 112 and so on, with 130
        // moved to 131. The ranges do not meet and the step is three, so no product appears twice.
        if (l < 2)
            index = (base / 10 + l) * 10;
        else if (index % 10 == 0)
            ++index;
        CartItem item;
        item.productId = productUid(index);
        item.productName = u"Producto"_s;
        item.productPrice = 10;
        item.quantity = 2;
        sale.items.push_back(item);
    }
    return sale;
}

void BM_SaveSale(benchmark::State &state)
{
    // Fetched before the loop, so building the fixture is not timed.
    Company &c = company(int(state.range(0)), Layout(state.range(1)));
    for (auto _ : state) {
        state.PauseTiming();
        const Sale sale = ticket(c);
        state.ResumeTiming();
        benchmark::DoNotOptimize(c.repo->saveSale(sale));
    }
}
BENCHMARK(BM_SaveSale)
    ->ArgNames({"stored_sales", "one_register"})
    ->Args({1000, kSpread})
    ->Args({200'000, kSpread})
    ->Args({1000, kOneRegister})
    ->Args({200'000, kOneRegister})
    ->Unit(benchmark::kMillisecond)
    ->MinTime(3);

void BM_CancelSale(benchmark::State &state)
{
    // Uses the same company as the 200,000-sale spread case of BM_SaveSale, including the tickets
    // already saved there.
    Company &c = company(int(state.range(0)), kSpread);
    for (auto _ : state) {
        state.PauseTiming();
        const Sale stored = c.repo->saveSale(ticket(c));
        state.ResumeTiming();
        c.repo->cancelSale(stored.uid, u"bench"_s);
    }
}
BENCHMARK(BM_CancelSale)
    ->ArgName("stored_sales")
    ->Arg(200'000)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(3);

void BM_ReturnSaleItems(benchmark::State &state)
{
    Company &c = company(int(state.range(0)), kSpread);
    for (auto _ : state) {
        state.PauseTiming();
        const Sale stored = c.repo->saveSale(ticket(c));
        ProductQuantities request;
        // Asks for one of the two units sold on each line, which makes it a partial return
        // touching all 20 products. The dereference relies on ticket() having set productId on
        // every line.
        for (const CartItem &item : stored.items)
            request.set(*item.productId, 1);
        state.ResumeTiming();
        c.repo->returnSaleItems(stored.uid, request);
    }
}
BENCHMARK(BM_ReturnSaleItems)
    ->ArgName("stored_sales")
    ->Arg(200'000)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(3);

} // namespace

int main(int argc, char **argv)
{
    return benchbusy::runMain(argc, argv);
}
