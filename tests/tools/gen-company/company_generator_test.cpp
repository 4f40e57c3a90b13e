/*
 * Checks the company generator at three levels: the check digit of a barcode, the size of the
 * SQLite write-ahead log left beside the database, and a whole program start on generated files.
 * Both database tests work in a temporary folder of their own and run the generator on an
 * initialised LocalStoreService. The start test then closes that store, opens the same paths
 * through the application and waits for the sale screen before reading any state. After that it
 * compares the providers with the raw store records, so sales, stock movements and product stock
 * have to agree.
 */
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>

#include <sqlite3.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include "app/models/customer_schema.h"
#include "app/models/product_presentation.h"
#include "app/models/sale_schema.h"
#include "app/models/stock_movement_schema.h"
#include "app/providers/app_state.h"
#include "app/providers/auth_provider.h"
#include "app/providers/branch_provider.h"
#include "app/providers/cash_provider.h"
#include "app/providers/product_provider.h"
#include "app/repositories/local_store_service.h"
#include "app/routes/app_startup.h"
#include "app/routes/my_app.h"
#include "app/routes/session_gate.h"
#include "app/screens/pos/pos_screen.h"
#include "platform/core/date_time.h"
#include "platform/preferences/preferences.h"
#include "platform/store/database.h"
#include "tests/support/run_task.h"
#include "tools/gen-company/company_generator.h"

namespace {

TEST(CompanyGenerator, BarcodesCarryTheirCheckDigit)
{
    // Weights run 1, 3, 1, 3 from the left: the odd places add up to 20, the even ones to 23 × 3 =
    // 69, and 89 needs 1 to reach the next ten.
    EXPECT_EQ(CompanyGenerator::ean13(400638133393), QStringLiteral("4006381333931"));
    // Here 7 + 5 × 3 = 22, so the check digit is 8.
    EXPECT_EQ(CompanyGenerator::ean13(750000000000), QStringLiteral("7500000000008"));
}

// What the start benchmark relies on: the program's own start opens the generated company on
// the sale screen with nobody at the keyboard, the cashier's register open, and the whole
// catalogue and history as generated.
// The generator writes without a pause, when the store would copy its log back: it does so
// after each batch, so the log holds about one batch, not the whole shop again.
TEST(CompanyGenerator, TheLogHoldsAboutOneBatch)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("db"));
    QDir().mkpath(folder);
    Preferences preferences(dir.filePath(QStringLiteral("preferences.json")));
    LocalStoreService localStore(preferences, folder);
    localStore.init();
    // Products and sales each fill three batches, so the log of a single batch stays small beside
    // the finished database.
    CompanyGenerator(preferences, localStore)
        .generate({.products = 3 * CompanyGenerator::kBatch,
                   .presentations = 1,
                   .sales = 3 * CompanyGenerator::kBatch,
                   .customers = 0});
    // The path comes from SQLite itself, so the test does not depend on how the store names its
    // file.
    const QString file =
        QString::fromUtf8(sqlite3_db_filename(localStore.store()->handle(), "main"));
    const qint64 stored = QFileInfo(file).size();
    // The log has to be measured while localStore is still open, because SQLite normally copies it
    // back and removes it when the last connection closes. A log file that does not exist counts
    // as 0 bytes.
    const qint64 log = QFileInfo(file + QStringLiteral("-wal")).size();
    ASSERT_GT(stored, 0);
    EXPECT_LT(log, stored / 2) << log << " bytes of log beside " << stored;
}

TEST(CompanyGenerator, TheProgramStartsOnItsSaleScreen)
{
    QTemporaryDir dir;
    StartupOptions options;
    options.preferencesPath = dir.filePath(QStringLiteral("preferences.json"));
    options.databaseFolder = dir.filePath(QStringLiteral("db"));
    options.secureStoreFolder = dir.filePath(QStringLiteral("secure"));
    options.apiBaseUrl = QStringLiteral("http://127.0.0.1:1");
    QDir().mkpath(options.databaseFolder);
    {
        // The inner scope destroys the store and the preferences before the application opens the
        // same files.
        Preferences preferences(options.preferencesPath);
        LocalStoreService localStore(preferences, options.databaseFolder);
        localStore.init();
        CompanyGenerator(preferences, localStore)
            .generate({.products = 10, .presentations = 3, .sales = 200, .customers = 30});
    }

    const std::unique_ptr<QWidget> root(startApplication(options));
    ASSERT_NE(qobject_cast<MyApp *>(root.get()), nullptr);
    root->resize(1280, 800);
    root->show();
    AppState &state = *static_cast<MyApp *>(root.get())->state();
    // Products and the cash register may still be loading when the screen appears, so the wait
    // covers both; reading earlier could find empty lists.
    ASSERT_TRUE(waitUntil([&] {
        const auto *screen = root->findChild<PosScreen *>();
        return screen && screen->isVisible() && !state.products().isLoading() &&
               !state.cash().isLoading();
    }));
    const auto *gate = root->findChild<SessionGate *>();
    ASSERT_NE(gate, nullptr);
    EXPECT_EQ(gate->shown(), QStringLiteral("home:/pos"));
    ASSERT_TRUE(state.auth().currentUser());
    EXPECT_EQ(state.auth().currentUser()->uid, CompanyGenerator::kCashierUid);

    ASSERT_EQ(state.products().products().size(), 10u);
    // Ten products with three presentations each must give 30 different barcodes. A duplicate
    // shrinks the set, and so do several missing barcodes, which all become the same empty string.
    std::set<QString> barcodes;
    for (const Product &product : state.products().products()) {
        for (const ProductPresentation &presentation :
             state.products().cachedPresentationsFor(product.uid))
            barcodes.insert(presentation.barcode.value_or(QString()));
    }
    EXPECT_EQ(barcodes.size(), 30u);

    const std::optional<Branch> &branch = state.branches().currentBranch();
    ASSERT_TRUE(branch);
    const std::optional<CashRegister> open =
        state.cash().openRegisterFor(branch->uid, state.auth(), std::nullopt);
    ASSERT_TRUE(open);
    EXPECT_EQ(open->uid, CompanyGenerator::kRegisterUid);

    // Two years of sales up to now, a few cancelled, the newest not yet synchronised.
    const std::vector<Sale> sales =
        state.services().localStore->store()->collection<Sale>().query().findAll();
    ASSERT_EQ(sales.size(), 200u);
    const DateTime now = DateTime::now();
    int cancelled = 0;
    int pending = 0;
    std::set<PaymentMethod> methods;
    for (const Sale &sale : sales) {
        EXPECT_LE(sale.date.microsecondsSinceEpoch(), now.microsecondsSinceEpoch());
        // Two calendar years hold at most one leap day, so 366 + 365 = 731 days is the widest span
        // allowed.
        EXPECT_GE(sale.date.microsecondsSinceEpoch(), now.addDays(-731).microsecondsSinceEpoch());
        EXPECT_FALSE(sale.items.empty());
        cancelled += sale.status == TransactionStatus::cancelled;
        pending += sale.syncStatus == QStringLiteral("pendiente");
        methods.insert(sale.paymentMethod);
    }
    EXPECT_GT(cancelled, 0);
    EXPECT_EQ(pending, 2);
    EXPECT_EQ(methods.size(), 3u);

    // Every sale line left its movement (a cancelled one also the one that gave the stock back),
    // and each product's ledger ends at the stock it holds.
    store::Database &db = *state.services().localStore->store();
    const std::vector<StockMovement> movements = db.collection<StockMovement>().query().findAll();
    size_t expected = 0;
    // A sale of three lines counts 3 movements, or 6 when it was cancelled.
    for (const Sale &sale : sales)
        expected += sale.items.size() * (sale.status == TransactionStatus::cancelled ? 2 : 1);
    EXPECT_EQ(movements.size(), expected);
    std::map<QString, double> sum;
    // The pointers refer to elements of `movements`, which is const and outlives the map, so they
    // stay valid.
    std::map<QString, const StockMovement *> lastOf;
    for (const StockMovement &movement : movements) {
        sum[movement.productId] += movement.quantity;
        // Later movements overwrite earlier ones, so this counts on findAll returning the
        // movements of a product in the order they were made.
        lastOf[movement.productId] = &movement;
    }
    for (const Product &product : state.products().products()) {
        // A product that was never sold has no ledger to compare.
        if (!lastOf.count(product.uid))
            continue;
        const double stock = product.getStockForWarehouse(CompanyGenerator::kWarehouseUid);
        EXPECT_DOUBLE_EQ(lastOf[product.uid]->balanceAfter, stock) << product.uid.toStdString();
        // Taking the signed movements away from the final stock gives the opening stock: a product
        // that ends at 40 after movements of -60 in total began with 100, and a negative start
        // would be impossible.
        EXPECT_GE(stock - sum[product.uid], 0) << "stock before the first sale";
    }

    // The open turn holds the newest hundredth; customers are named on some sales.
    int inTurn = 0;
    int withCustomer = 0;
    for (const Sale &sale : sales) {
        inTurn += sale.corteUid == QStringLiteral("corte-1");
        withCustomer += sale.customerId.has_value();
    }
    // A hundredth of 200 sales is 2.
    EXPECT_EQ(inTurn, 2);
    EXPECT_GT(withCustomer, 0);
    EXPECT_EQ(db.collection<Customer>().query().count(), 30);
}

} // namespace
