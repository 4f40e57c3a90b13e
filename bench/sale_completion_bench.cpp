#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <sqlite3.h>

#include <QApplication>
#include <QCoreApplication>
#include <QVBoxLayout>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QPointer>
#include <QTemporaryDir>
#include <QTimer>

#include "app/models/branch_schema.h"
#include "app/models/customer_schema.h"
#include "app/models/cash_cut_schema.h"
#include "app/models/cash_register_schema.h"
#include "app/models/product_presentation_schema.h"
#include "app/models/product_schema.h"
#include "app/models/sale_schema.h"
#include "app/models/tax_schema.h"
#include "app/models/warehouse_schema.h"
#include "app/providers/app_state.h"
#include "app/providers/auth_provider.h"
#include "app/providers/branch_provider.h"
#include "app/providers/cart_provider.h"
#include "app/providers/customer_provider.h"
#include "app/providers/enterprise_provider.h"
#include "app/providers/pos/sale_completion.h"
#include "app/providers/product_provider.h"
#include "app/providers/stock_alert_provider.h"
#include "app/screens/pos/pos_screen.h"
#include "app/widgets/pos/catalogue_grid.h"
#include "bench/bench_busy.h"
#include "bench/bench_frame.h"
#include "app/repositories/auth_repository.h"
#include "app/repositories/local_store_service.h"
#include "app/services/api_service.h"
#include "app/services/connectivity_service.h"
#include "app/services/sync/sync_service.h"
#include "app/theme/app_theme.h"
#include "app/utils/app_transitions.h"
#include "app/widgets/common/text_warm_up.h"
#include "platform/core/background_threads.h"
#include "platform/preferences/preferences.h"
#include "platform/secure_store/file_secure_store.h"
#include "platform/store/database.h"
#include "tests/support/fake_vendor_server.h"
#include "tests/support/run_task.h"
#include "tests/support/sqlite_file_layer.h"

// A sale as the cashier feels it: "Cobrar" on a ticket of five lines until the outcome (the
// receipt's values) is in hand and the sale screen, shown and exposed behind the checkout, has
// painted its frame after the sale (its ticket emptied, as the checkout leaves it), with the
// event loop running: the checks, the one write, the catalogue brought up to date, the screen
// following it and the upload started. Measured in a small shop (1,000 products) and a large one
// (100,000 products with three presentations each, 200,000 stored sales and 20,000 customers),
// the first sale after the screen opened included, beside a raw baseline in every round: one
// sqlite3 transaction on a copy of the same database (WAL, synchronous=FULL, as the store opens
// it) writing the rows the sale writes (five products, five stock movements, the sale). The
// target: every sale within 10 times the raw transaction (20 times beside a busy machine).
// Online, the longest stall of the event loop from "Cobrar" until the synchronisation the sale
// starts has ended and every state object has taken in what it wrote.
namespace {

// Where a sale's time goes on the disk, for the breakdown of the slow rounds: every sync and
// every log write of the benchmark's own thread timed, by database (the shop's or the raw
// baseline's copy), and whether a write made the log longer (its sync then also writes the
// file's size). A file layer over the real one, installed before the shops open.
namespace diskclock {

struct Totals
{
    qint64 syncNs = 0;
    qint64 longestSyncNs = 0;
    int syncs = 0;
    qint64 logWriteNs = 0;
    qint64 logBytes = 0;
    int logGrew = 0;    // writes past the log's end
    int otherSyncs = 0; // syncs of another thread (the log's copy, a reader) meanwhile
};

sqlite3_vfs *g_real = nullptr;
sqlite3_vfs g_vfs{};
std::thread::id g_thread;
std::mutex g_mutex;
Totals g_sale;
Totals g_raw;

struct File
{
    sqlite_file_layer::PassFile pass;
    bool log;
    bool raw;
};

using sqlite_file_layer::real;

Totals &totalsOf(sqlite3_file *f)
{
    return reinterpret_cast<File *>(f)->raw ? g_raw : g_sale;
}
qint64 nowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

int xWrite(sqlite3_file *f, const void *data, int amount, sqlite3_int64 offset)
{
    const File *file = reinterpret_cast<File *>(f);
    if (!file->log || std::this_thread::get_id() != g_thread)
        return real(f)->pMethods->xWrite(real(f), data, amount, offset);
    sqlite3_int64 size = 0;
    real(f)->pMethods->xFileSize(real(f), &size);
    const qint64 start = nowNs();
    const int rc = real(f)->pMethods->xWrite(real(f), data, amount, offset);
    const qint64 took = nowNs() - start;
    const std::lock_guard lock(g_mutex);
    Totals &t = totalsOf(f);
    t.logWriteNs += took;
    t.logBytes += amount;
    t.logGrew += offset + amount > size ? 1 : 0;
    return rc;
}
int xSync(sqlite3_file *f, int flags)
{
    const qint64 start = nowNs();
    const int rc = real(f)->pMethods->xSync(real(f), flags);
    const qint64 took = nowNs() - start;
    const std::lock_guard lock(g_mutex);
    Totals &t = totalsOf(f);
    if (std::this_thread::get_id() != g_thread) {
        ++t.otherSyncs;
        return rc;
    }
    t.syncNs += took;
    t.longestSyncNs = std::max(t.longestSyncNs, took);
    ++t.syncs;
    return rc;
}

const sqlite3_io_methods &methods()
{
    static const sqlite3_io_methods timed = [] {
        sqlite3_io_methods m = sqlite_file_layer::passThrough();
        m.xWrite = &xWrite;
        m.xSync = &xSync;
        return m;
    }();
    return timed;
}

int xOpen(sqlite3_vfs *, sqlite3_filename name, sqlite3_file *f, int flags, int *outFlags)
{
    auto *file = reinterpret_cast<File *>(f);
    file->log = (flags & SQLITE_OPEN_WAL) != 0;
    file->raw = name && std::string(name).find("raw.sqlite") != std::string::npos;
    return sqlite_file_layer::open(g_real, name, f, sizeof(File), flags, outFlags, &methods());
}

// Every database opened from now on goes through the clock.
void install()
{
    // As the store configures the engine at its first open, which has to come before the
    // engine's first use (finding the file layer is one).
    sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
    g_thread = std::this_thread::get_id();
    g_real = sqlite3_vfs_find(nullptr);
    g_vfs = *g_real;
    g_vfs.pNext = nullptr;
    g_vfs.zName = "bench-disk-clock";
    g_vfs.szOsFile = int(sizeof(File)) + g_real->szOsFile;
    g_vfs.xOpen = &xOpen;
    sqlite3_vfs_register(&g_vfs, 1);
}

// What the shop's database and the raw copy took since the last call.
std::pair<Totals, Totals> take()
{
    const std::lock_guard lock(g_mutex);
    return {std::exchange(g_sale, {}), std::exchange(g_raw, {})};
}

} // namespace diskclock

constexpr int kLines = 5;
constexpr const char *kWarehouse = "alm-1";

class AlwaysOnline final : public ConnectivitySource
{
public:
    QCoro::Task<QList<ConnectionKind>> checkConnectivity() override
    {
        co_return QList<ConnectionKind>{ConnectionKind::ethernet};
    }
};

void check(sqlite3 *db, const int rc, const char *what)
{
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW)
        throw std::runtime_error(std::string(what) + ": " + sqlite3_errmsg(db));
}

// The baseline's connection, on a copy of the shop's database taken after one sale, so that it
// has rows of every kind to copy and the same tables and indexes.
class RawSale
{
public:
    RawSale(store::Database &source, const QString &path)
    {
        const QByteArray into = "VACUUM INTO '" + path.toUtf8() + "'";
        check(source.handle(),
              sqlite3_exec(source.handle(), into.constData(), nullptr, nullptr, nullptr), "copy");
        check(m_db, sqlite3_open(path.toUtf8().constData(), &m_db), "open");
        exec("PRAGMA journal_mode = WAL");
        exec("PRAGMA synchronous = FULL");
        m_product = prepare("UPDATE \"Product\" SET \"stockBalances\" = ?, \"totalStock\" = ? "
                            "WHERE \"uid\" = ?");
        m_movement = prepare(copyRow("StockMovement", {}));
        m_sale = prepare(copyRow("Sale", {"uid", "serialNumber", "folio"}));
        m_movementTemplate = lastId("StockMovement");
        m_saleTemplate = lastId("Sale");
    }
    ~RawSale()
    {
        for (sqlite3_stmt *s : {m_product, m_movement, m_sale})
            sqlite3_finalize(s);
        sqlite3_close(m_db);
    }

    // One transaction: the five products' balances, five movements and the sale. `commitMs`,
    // when given, receives the time of the COMMIT alone.
    void write(const QStringList &productUids, const qint64 serial, double *commitMs = nullptr)
    {
        exec("BEGIN IMMEDIATE");
        for (const QString &uid : productUids) {
            const QByteArray balances =
                "[{\"warehouseId\":\"alm-1\",\"quantity\":" + QByteArray::number(serial % 1000) +
                "}]";
            const QByteArray u = uid.toUtf8();
            sqlite3_bind_text(m_product, 1, balances.constData(), int(balances.size()),
                              SQLITE_TRANSIENT);
            sqlite3_bind_double(m_product, 2, double(serial % 1000));
            sqlite3_bind_text(m_product, 3, u.constData(), int(u.size()), SQLITE_TRANSIENT);
            step(m_product);
            sqlite3_bind_int64(m_movement, 1, m_movementTemplate);
            step(m_movement);
        }
        const QByteArray uid = "raw-" + QByteArray::number(serial);
        const QByteArray folio = "RAW-" + QByteArray::number(serial);
        sqlite3_bind_text(m_sale, 1, uid.constData(), int(uid.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int64(m_sale, 2, 1'000'000 + serial);
        sqlite3_bind_text(m_sale, 3, folio.constData(), int(folio.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int64(m_sale, 4, m_saleTemplate);
        step(m_sale);
        const auto committing = std::chrono::steady_clock::now();
        exec("COMMIT");
        if (commitMs)
            *commitMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() -
                                                                  committing)
                            .count();
    }

private:
    void exec(const char *sql)
    {
        check(m_db, sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr), sql);
    }
    sqlite3_stmt *prepare(const QByteArray &sql)
    {
        sqlite3_stmt *s = nullptr;
        check(m_db, sqlite3_prepare_v2(m_db, sql.constData(), -1, &s, nullptr), sql.constData());
        return s;
    }
    void step(sqlite3_stmt *s)
    {
        check(m_db, sqlite3_step(s), "step");
        sqlite3_reset(s);
    }
    qint64 lastId(const char *table)
    {
        sqlite3_stmt *s = prepare(QByteArray("SELECT max(\"id\") FROM \"") + table + '"');
        sqlite3_step(s);
        const qint64 id = sqlite3_column_int64(s, 0);
        sqlite3_finalize(s);
        return id;
    }
    // INSERT of a copy of one row (its id the last parameter), the named columns bound first.
    QByteArray copyRow(const char *table, const std::vector<const char *> &bound)
    {
        sqlite3_stmt *info = prepare(QByteArray("PRAGMA table_info(\"") + table + "\")");
        QByteArrayList columns;
        while (sqlite3_step(info) == SQLITE_ROW) {
            const QByteArray name(reinterpret_cast<const char *>(sqlite3_column_text(info, 1)));
            if (name != "id")
                columns.append(name);
        }
        sqlite3_finalize(info);
        QByteArrayList names;
        QByteArrayList values;
        for (const char *name : bound) {
            names.append('"' + QByteArray(name) + '"');
            values.append("?");
        }
        for (const QByteArray &column : columns) {
            if (std::find(bound.begin(), bound.end(), column) != bound.end())
                continue;
            names.append('"' + column + '"');
            values.append('"' + column + '"');
        }
        return QByteArray("INSERT INTO \"") + table + "\" (" + names.join(", ") + ") SELECT " +
               values.join(", ") + " FROM \"" + table + "\" WHERE \"id\" = ?";
    }

    sqlite3 *m_db = nullptr;
    sqlite3_stmt *m_product = nullptr;
    sqlite3_stmt *m_movement = nullptr;
    sqlite3_stmt *m_sale = nullptr;
    qint64 m_movementTemplate = 0;
    qint64 m_saleTemplate = 0;
};

class Shop
{
public:
    // `online`: a fake vendor server answers every synchronisation step, and the network is up.
    Shop(const int products, const int presentations, const int sales, const int customers,
         const bool online = false)
        : m_products(products), m_customers(customers)
    {
        QElapsedTimer clock;
        clock.start();
        preferences = std::make_unique<Preferences>(dir.filePath(QStringLiteral("p.json")));
        secure = std::make_unique<FileSecureStore>(dir.filePath(QStringLiteral("s.json")));
        localStore = std::make_unique<LocalStoreService>(*preferences, dir.path());
        localStore->init();
        stockAlerts = std::make_unique<StockAlertProvider>(*preferences, *localStore);
        QString url = QStringLiteral("http://127.0.0.1:9");
        if (online) {
            server = std::make_unique<FakeVendorServer>();
            if (!server->listen())
                throw std::runtime_error("the fake server cannot listen");
            server->setAuthRequired(false);
            server->serveSync();
            url = server->baseUrl();
        }
        api = std::make_unique<ApiService>(url, *secure, *preferences);
        if (online)
            runTask(secure->write(ApiService::kAccessTokenKey, QStringLiteral("token")));
        seed(presentations, sales, customers);
        AppServices services;
        services.preferences = preferences.get();
        services.localStore = localStore.get();
        services.api = api.get();
        services.stockAlerts = stockAlerts.get();
        if (online)
            services.connectivitySource = [] { return new AlwaysOnline(); };
        state = std::make_unique<AppState>(services, 0);
        state->cart().setSelectedRegister(QStringLiteral("caja-1"));
        benchframe::spinUntil([this] {
            return state->auth().currentUser().has_value() && !state->enterprise().isLoading() &&
                   state->branches().currentBranch().has_value() &&
                   !state->products().isLoading() &&
                   state->products().products().size() == std::size_t(m_products) &&
                   !state->customers().isLoading();
        });
        if (online) {
            // The first run (nothing to send, nothing to bring) before the clock.
            runTask(state->sync().sincronizarTodo(), std::chrono::minutes(5));
            benchframe::spinUntil([this] { return idle(); });
        }
        // One sale before the clock: the lookups are built and the baseline has rows to copy.
        sell(0);
        if (online)
            benchframe::spinUntil([this] { return idle(); });
        raw = std::make_unique<RawSale>(*localStore->store(),
                                        dir.filePath(QStringLiteral("raw.sqlite")));
        setupSeconds = clock.elapsed() / 1000.0;
    }

    static QString productUid(const int i) { return QStringLiteral("p%1").arg(i); }

    // The ticket of round `round`: five products that track no lots, spread over the catalogue.
    QStringList ticket(const qint64 round) const
    {
        QStringList uids;
        for (int k = 0; k < kLines; ++k) {
            int i = int((round * 7919 + k * (m_products / kLines + 1)) % m_products);
            if (i % 10 == 0)
                i = (i + 1) % m_products;
            uids.append(productUid(i));
        }
        return uids;
    }

    void fill(const QStringList &uids)
    {
        CartProvider &cart = state->cart();
        cart.clear();
        const ProductProvider &catalogue = state->products();
        for (const QString &uid : uids) {
            const Product *product = catalogue.productByUid(uid);
            const ProductPresentation &presentation = catalogue.cachedPresentationsFor(uid).front();
            CartProvider::AddItemOptions options;
            options.quantityToAdd = 2;
            options.taxAmount = presentation.precio.value_or(0) * 0.16;
            cart.addItem(*product, presentation, presentation.precio.value_or(0), options);
        }
    }

    // "Cobrar" until the outcome; answers false when the sale was refused.
    bool sell(const qint64 round)
    {
        fill(ticket(round));
        return cobrar(round);
    }

    // When "Cobrar" reached each step, for the breakdown of the slow rounds.
    struct Steps
    {
        using Clock = std::chrono::steady_clock;
        Clock::time_point start;
        Clock::time_point prepared;  // the sale priced and built, the register checked
        Clock::time_point committed; // its transaction committed (synced)
        Clock::time_point listed;    // the history took it in
        Clock::time_point outcome;   // the catalogue followed it, the upload started
    };

    bool cobrar(const qint64 round, Steps *steps = nullptr)
    {
        if (steps)
            steps->start = Steps::Clock::now();
        const SaleCompletion completion(*state);
        CheckoutInputs inputs;
        inputs.received = QStringLiteral("100000");
        auto prepared = completion.prepare(inputs, QString::number(1800000000000LL + round));
        if (!std::holds_alternative<SaleCompletion::Prepared>(prepared))
            return false;
        bool done = false;
        bool stored = false;
        QMetaObject::Connection commit;
        if (steps) {
            steps->prepared = steps->committed = steps->listed = Steps::Clock::now();
            commit = QObject::connect(localStore->store(), &store::Database::collectionChanged,
                                      [steps, &commit] {
                                          steps->committed = Steps::Clock::now();
                                          QObject::disconnect(commit);
                                      });
            SaleCompletion::setAfterStoreForTesting(
                [steps](const Sale &) { steps->listed = Steps::Clock::now(); });
        }
        QCoro::Task<void> run = complete(
            state.get(), std::get<SaleCompletion::Prepared>(std::move(prepared)), done, stored);
        benchframe::spinUntil([&done] { return done; });
        if (steps) {
            steps->outcome = Steps::Clock::now();
            QObject::disconnect(commit);
            SaleCompletion::setAfterStoreForTesting({});
        }
        return stored;
    }

    int products() const { return m_products; }

    // No synchronisation runs and no state object is reading.
    bool idle()
    {
        return !state->sync().sincronizando() && !state->products().isLoading() &&
               !state->customers().isLoading();
    }

    QTemporaryDir dir;
    std::unique_ptr<Preferences> preferences;
    std::unique_ptr<FileSecureStore> secure;
    std::unique_ptr<LocalStoreService> localStore;
    std::unique_ptr<StockAlertProvider> stockAlerts;
    std::unique_ptr<FakeVendorServer> server;
    std::unique_ptr<ApiService> api;
    std::unique_ptr<AppState> state;
    std::unique_ptr<RawSale> raw;
    double setupSeconds = 0;
    qint64 nextRound = 1; // every round sells under a new uid

private:
    static QCoro::Task<void> complete(QPointer<AppState> state, SaleCompletion::Prepared prepared,
                                      bool &done, bool &stored)
    {
        try {
            SaleCompletion::Outcome outcome =
                co_await SaleCompletion::complete(state, std::move(prepared));
            stored = !outcome.receipt.folio.isEmpty();
        } catch (const std::exception &) {
            stored = false;
        }
        done = true;
    }

    void seed(const int presentations, const int salesCount, const int customerCount)
    {
        store::Database &db = *localStore->store();
        User admin;
        admin.uid = QStringLiteral("admin");
        admin.name = QStringLiteral("Ana");
        admin.email = QStringLiteral("ana@tienda.mx");
        admin.role = UserRole::admin;
        db.writeTxn([&] {
            Branch branch;
            branch.uid = QStringLiteral("suc-1");
            branch.name = QStringLiteral("Centro");
            branch.defaultWarehouseId = QString::fromLatin1(kWarehouse);
            branchs(db).put(branch);
            Warehouse warehouse;
            warehouse.uid = QString::fromLatin1(kWarehouse);
            warehouse.name = QStringLiteral("Almacén");
            warehouse.branchId = branch.uid;
            warehouses(db).put(warehouse);
            CashRegister caja;
            caja.uid = QStringLiteral("caja-1");
            caja.name = QStringLiteral("Caja 1");
            caja.branchId = branch.uid;
            caja.isActive = true;
            caja.currentCutId = QStringLiteral("corte-1");
            cashRegisters(db).put(caja);
            CashCut cut;
            cut.uid = QStringLiteral("corte-1");
            cut.registerId = caja.uid;
            cut.branchId = branch.uid;
            cut.openedAt = DateTime::now().addDays(-1);
            cut.openedByUserId = admin.uid;
            cut.status = CashCutStatus::open;
            cashCuts(db).put(cut);
            Tax iva;
            iva.uid = QStringLiteral("iva-16");
            iva.name = QStringLiteral("IVA");
            iva.percentage = 16;
            taxs(db).put(iva);

            for (int i = 0; i < m_products; ++i) {
                Product p;
                p.uid = productUid(i);
                p.name = QStringLiteral("Producto de prueba %1").arg(i);
                p.category = QStringLiteral("Categoría %1").arg(i % 40);
                p.taxId = iva.uid;
                p.stockBalances = {{QString::fromLatin1(kWarehouse), 1e6 + i % 50},
                                   {QStringLiteral("alm-2"), 3.5}};
                p.detail.edit().minStock = i % 7 == 0 ? std::optional<double>(10) : std::nullopt;
                if (i % 10 == 0) {
                    p.trackLots = p.trackExpiry = true;
                    for (int k = 0; k < 3; ++k) {
                        ProductLot lot;
                        lot.warehouseId = QString::fromLatin1(kWarehouse);
                        lot.lotCode = QStringLiteral("L-%1-%2").arg(i).arg(k);
                        lot.quantity = 4;
                        lot.expirationDate = DateTime::now().addDays((i / 10 + k * 20) % 90 - 10);
                        p.lots.push_back(lot);
                    }
                }
                p.syncStatus = QStringLiteral("sincronizado");
                ::products(db).put(p);
                for (int k = 0; k < presentations; ++k) {
                    ProductPresentation r;
                    r.uid = p.uid + QStringLiteral("-%1").arg(k);
                    r.productUid = p.uid;
                    r.nombre =
                        k == 0 ? QStringLiteral("Pieza") : QStringLiteral("Caja con %1").arg(6 * k);
                    r.factorConversion = k == 0 ? 1 : 6 * k;
                    r.barcode = QStringLiteral("750%1%2").arg(1000000 + i).arg(k);
                    r.precio = 10.5 + i % 90;
                    r.esPredeterminada = k == 0;
                    r.syncStatus = QStringLiteral("sincronizado");
                    productPresentations(db).put(r);
                }
            }
            const qint64 start = DateTime::local(2021, 1, 1).microsecondsSinceEpoch();
            for (int i = 0; i < salesCount; ++i) {
                Sale s;
                s.uid = QString::number(1600000000000LL + i);
                s.date = DateTime::fromMicrosecondsSinceEpoch(start + qint64(i) * 600'000'000);
                for (int l = 0; l < 3; ++l) {
                    const int product = (i * 7 + l * 13) % m_products;
                    CartItem line;
                    line.productId = productUid(product);
                    line.productName = QStringLiteral("Producto de prueba %1").arg(product);
                    line.productPrice = 10.5 + product % 90;
                    line.quantity = 1 + l;
                    line.presentationId = productUid(product) + QStringLiteral("-0");
                    s.items.push_back(line);
                    s.subtotal += *line.productPrice * line.quantity;
                }
                s.total = s.subtotal;
                s.branchId = QStringLiteral("suc-1");
                s.registerId = QStringLiteral("caja-old");
                s.serialNumber = i + 1;
                s.folio = QStringLiteral("SUC1-CAJAOLD-%1").arg(i + 1, 6, 10, QLatin1Char('0'));
                s.syncStatus = QStringLiteral("sincronizado");
                sales(db).put(s);
            }
            for (int i = 0; i < customerCount; ++i) {
                Customer c;
                c.uid = QStringLiteral("cli-%1").arg(i);
                c.name = QStringLiteral("Cliente %1").arg(i);
                c.phone = QStringLiteral("55%1").arg(10000000 + i);
                c.syncStatus = QStringLiteral("sincronizado");
                ::customers(db).put(c);
            }
        });
        preferences->setString(BranchProvider::kSelectedBranchKey, QStringLiteral("suc-1"));
        preferences->setBool(EnterpriseProvider::kPricesIncludeTaxKey, false);
        preferences->setBool(EnterpriseProvider::kAllowSaleWithoutStockKey, false);
        LocalAuthRepository users(db, *preferences);
        users.saveUser(admin);
        users.setLoggedUser(admin.uid);
    }

    int m_products;
    int m_customers;
};

Shop &smallShop()
{
    static Shop shop(1'000, 3, 0, 0);
    return shop;
}

Shop &largeShop()
{
    static Shop shop(100'000, 3, 200'000, 20'000);
    return shop;
}

Shop &largeOnlineShop()
{
    static Shop shop(100'000, 3, 200'000, 20'000, true);
    return shop;
}

// The sale screen as the cashier has it: shown, exposed and painted with its cards.
class ShownScreen
{
public:
    explicit ShownScreen(AppState &state)
    {
        auto *layout = new QVBoxLayout(&m_window);
        layout->setContentsMargins(0, 0, 0, 0);
        m_screen = new PosScreen(state, PosSheets{}, &m_window);
        layout->addWidget(m_screen);
        m_window.resize(1280, 800);
        // As the program does once its first frame is painted: the cashier sells after the
        // program has shown itself, with the type scale's fonts used once.
        TextWarmUp::afterFirstPaint(&m_window);
        benchframe::showExposed(m_window);
        benchframe::spinUntil(&TextWarmUp::done);
        CatalogueGrid *grid = m_screen->productsGrid();
        benchframe::spinUntil([grid] { return grid->isVisible() && !grid->builtCells().empty(); });
        frames = std::make_unique<benchframe::PaintCounter>(&m_window);
    }
    PosScreen *screen() const { return m_screen; }

    std::unique_ptr<benchframe::PaintCounter> frames;

private:
    QWidget m_window;
    PosScreen *m_screen = nullptr;
};

// Each round a sale and the raw transaction side by side, so that the load of a shared machine
// weighs on both alike; the sale screen opens just before the first (which is measured too).
// `hold`: a screen holds the catalogue list across the sale (the reload then edits a copy).
// One round's breakdown: the sale's steps and what its disk took, the raw's commit and disk.
struct RoundPhases
{
    double prepare = 0, store = 0, listing = 0, reload = 0, screen = 0;
    double cpu = 0; // the processor time of the event loop's thread through the whole sale
    // Off the processor: runnable but waiting for a core (pre-empted by other threads), and
    // blocked (a sync, a lock, a wait for an event): the wall time less both others.
    double runnable = 0, blocked = 0;
    double at = 0; // when "Cobrar" was pressed, on the monotonic clock (s): to find it in a trace
    diskclock::Totals saleDisk;
    double rawCommit = 0;
    diskclock::Totals rawDisk;
};

// The processor time this thread used so far: beside the wall time, what the sale itself
// computed, whatever the machine's load and the disk.
double threadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// The time this thread spent runnable but waiting for a core so far, as the scheduler counts it
// (0 where the system does not say).
double threadRunnableMs()
{
    QFile stat(QStringLiteral("/proc/thread-self/schedstat"));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = stat.readAll().split(' ');
    return fields.size() >= 2 ? fields[1].toDouble() / 1e6 : 0;
}

double nsToMs(const qint64 ns)
{
    return double(ns) / 1e6;
}

void printRound(const char *what, const std::size_t round, const double ms, const double ratio,
                const RoundPhases &p, const double rawMs)
{
    std::printf(
        "  %s round %zu at %.6f s: %.1f ms (%.1fx; processor %.2f ms, waiting for a core %.2f, "
        "blocked %.2f): prepare %.2f, transaction "
        "%.2f (log writes %.2f "
        "ms, %lld bytes, %d past its end; sync %.2f ms in %d), history %.2f, catalogue "
        "and upload %.2f, screen %.2f; other threads' syncs %d | raw %.2f ms: commit "
        "%.2f (log %.2f ms, %lld bytes, %d past its end; sync %.2f ms)\n",
        what, round, p.at, ms, ratio, p.cpu, p.runnable, p.blocked, p.prepare, p.store,
        nsToMs(p.saleDisk.logWriteNs), static_cast<long long>(p.saleDisk.logBytes),
        p.saleDisk.logGrew, nsToMs(p.saleDisk.syncNs), p.saleDisk.syncs, p.listing, p.reload,
        p.screen, p.saleDisk.otherSyncs + p.rawDisk.otherSyncs, rawMs, p.rawCommit,
        nsToMs(p.rawDisk.logWriteNs), static_cast<long long>(p.rawDisk.logBytes), p.rawDisk.logGrew,
        nsToMs(p.rawDisk.syncNs));
}

void runSales(benchmark::State &state, Shop &shop, const bool hold)
{
    std::vector<double> saleMs;
    std::vector<double> rawMs;
    std::vector<RoundPhases> phases;
    ProductProvider::ProductList held;
    ShownScreen shown(*shop.state);
    benchframe::StallProbe probe;
    probe.start();
    for (auto _ : state) {
        const qint64 round = shop.nextRound++;
        if (hold)
            held = shop.state->products().sharedProducts();
        // The ticket is filled before "Cobrar": not measured.
        shop.fill(shop.ticket(round));
        QCoreApplication::processEvents();
        diskclock::take();
        const double cpuBefore = threadCpuMs();
        const double runnableBefore = threadRunnableMs();
        auto start = std::chrono::steady_clock::now();
        const int frame = shown.frames->count();
        Shop::Steps steps;
        const bool stored = shop.cobrar(round, &steps);
        // As the checkout does once the outcome is in hand: the screen shows the ticket emptied.
        shop.state->cart().clear();
        // The screen behind took in the sale: its frame is painted.
        benchframe::spinUntil([&] { return shown.frames->count() > frame; });
        QCoreApplication::processEvents();
        saleMs.push_back(benchframe::millisSince(start));
        if (!stored) {
            state.SkipWithError("the sale was refused");
            break;
        }
        RoundPhases p;
        p.cpu = threadCpuMs() - cpuBefore;
        p.at = std::chrono::duration<double>(start.time_since_epoch()).count();
        p.runnable = threadRunnableMs() - runnableBefore;
        p.blocked = std::max(0.0, saleMs.back() - p.cpu - p.runnable);
        const auto ms = [](const auto from, const auto to) {
            return std::chrono::duration<double, std::milli>(to - from).count();
        };
        p.prepare = ms(steps.start, steps.prepared);
        p.store = ms(steps.prepared, steps.committed);
        p.listing = ms(steps.committed, steps.listed);
        p.reload = ms(steps.listed, steps.outcome);
        p.screen = ms(steps.outcome, std::chrono::steady_clock::now());
        p.saleDisk = diskclock::take().first;
        start = std::chrono::steady_clock::now();
        shop.raw->write(shop.ticket(round), round, &p.rawCommit);
        rawMs.push_back(benchframe::millisSince(start));
        p.rawDisk = diskclock::take().second;
        phases.push_back(p);
    }
    const double raw = std::max(benchframe::median(rawMs), 1e-9);
    state.counters["products"] = shop.products();
    state.counters["sale_ms"] = benchframe::median(saleMs);
    state.counters["first_sale_ms"] = saleMs.empty() ? 0 : saleMs.front();
    state.counters["raw_ms"] = benchframe::median(rawMs);
    state.counters["ratio"] = benchframe::median(saleMs) / raw;
    state.counters["first_ratio"] = saleMs.empty() ? 0 : saleMs.front() / raw;
    state.counters["max_ratio"] =
        saleMs.empty() ? 0 : *std::max_element(saleMs.begin(), saleMs.end()) / raw;
    // A disk spike (a sync that waits behind other writes of the machine) hits the sale and the
    // raw transaction alike: the worst sale is also put beside the raw's own worst of this run.
    const double rawWorst = rawMs.empty() ? 0 : *std::max_element(rawMs.begin(), rawMs.end());
    state.counters["raw_max_ms"] = rawWorst;
    state.counters["max_over_raw_max"] =
        rawWorst > 0 ? *std::max_element(saleMs.begin(), saleMs.end()) / rawWorst : 0;
    state.counters["target_ratio"] = benchbusy::target(10);
    state.counters["longest_stall_ms"] = probe.longestMs();
    state.counters["setup_s"] = shop.setupSeconds;
    if (saleMs.empty())
        return;
    const double worst = *std::max_element(saleMs.begin(), saleMs.end());
    std::printf("%s, sale at %d products%s: median %.1f ms (%.2fx the raw %.2f ms), first %.1f "
                "ms (%.2fx), worst %.1f ms (%.2fx; %.2fx the raw's own worst %.2f ms); every "
                "sale within %.0fx the raw median: %s\n",
                benchbusy::machine(), shop.products(), hold ? " (list held)" : "",
                benchframe::median(saleMs), benchframe::median(saleMs) / raw, raw, saleMs.front(),
                saleMs.front() / raw, worst, worst / raw, rawWorst > 0 ? worst / rawWorst : 0.0,
                rawWorst, benchbusy::target(10),
                worst <= benchbusy::target(10) * raw ? "met" : "MISSED");
    // Where the time went: the median round's steps, then every round over the target
    // and every raw transaction over 3x its own median, step by step.
    const auto medianOf = [&phases](const auto field) {
        std::vector<double> values;
        for (const RoundPhases &p : phases)
            values.push_back(field(p));
        return benchframe::median(values);
    };
    std::vector<double> cpu;
    for (const RoundPhases &p : phases)
        cpu.push_back(p.cpu);
    std::printf("  processor time of the event loop per sale: median %.2f ms, most %.2f ms; off "
                "the processor: waiting for a core median %.2f ms, blocked median %.2f ms\n",
                benchframe::median(cpu), *std::max_element(cpu.begin(), cpu.end()),
                medianOf([](const RoundPhases &p) { return p.runnable; }),
                medianOf([](const RoundPhases &p) { return p.blocked; }));
    state.counters["sale_cpu_ms"] = benchframe::median(cpu);
    state.counters["max_sale_cpu_ms"] = *std::max_element(cpu.begin(), cpu.end());
    std::printf("  median steps: prepare %.2f, transaction %.2f (sync %.2f), history %.2f, "
                "catalogue and upload %.2f, screen %.2f | raw commit %.2f (sync %.2f)\n",
                medianOf([](const RoundPhases &p) { return p.prepare; }),
                medianOf([](const RoundPhases &p) { return p.store; }),
                medianOf([](const RoundPhases &p) { return nsToMs(p.saleDisk.syncNs); }),
                medianOf([](const RoundPhases &p) { return p.listing; }),
                medianOf([](const RoundPhases &p) { return p.reload; }),
                medianOf([](const RoundPhases &p) { return p.screen; }),
                medianOf([](const RoundPhases &p) { return p.rawCommit; }),
                medianOf([](const RoundPhases &p) { return nsToMs(p.rawDisk.syncNs); }));
    for (std::size_t k = 0; k < phases.size(); ++k) {
        if (saleMs[k] > benchbusy::target(10) * raw)
            printRound("slow sale", k, saleMs[k], saleMs[k] / raw, phases[k], rawMs[k]);
        else if (rawMs[k] > 3 * raw)
            printRound("slow raw", k, saleMs[k], saleMs[k] / raw, phases[k], rawMs[k]);
    }
    std::fflush(stdout);
}

void BM_Sale_1000Products(benchmark::State &state)
{
    runSales(state, smallShop(), false);
}
BENCHMARK(BM_Sale_1000Products)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(60);

void BM_Sale_100000x3Products_200000Sales(benchmark::State &state)
{
    runSales(state, largeShop(), false);
}
BENCHMARK(BM_Sale_100000x3Products_200000Sales)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(60);

// The same with a screen holding the catalogue list (the inventory's stock tab does).
void BM_Sale_100000x3Products_ListHeld(benchmark::State &state)
{
    runSales(state, largeShop(), true);
}
BENCHMARK(BM_Sale_100000x3Products_ListHeld)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(30);

// Online: "Cobrar" starts the upload; the run pushes the sale, pulls what the server holds
// (the sale among it) and the state objects read again what the run wrote. The longest gap
// between two turns of the event loop over that whole time.
void BM_OnlineSale_100000x3Products_200000Sales_LongestStall(benchmark::State &state)
{
    Shop &shop = largeOnlineShop();
    std::vector<double> stalls;
    std::vector<double> totals;
    for (auto _ : state) {
        const qint64 round = shop.nextRound++;
        shop.fill(shop.ticket(round));
        QElapsedTimer clock;
        clock.start();
        benchframe::StallProbe probe;
        probe.start();
        const bool stored = shop.cobrar(round);
        benchframe::spinUntil([&shop] { return shop.idle(); });
        totals.push_back(double(clock.nsecsElapsed()) / 1e6);
        // The gap up to the end counts as well.
        stalls.push_back(probe.stop());
        if (!stored) {
            state.SkipWithError("the sale was refused");
            break;
        }
    }
    const FakeSyncStore::Collection *kept =
        shop.server->store().collection(QStringLiteral("ventas"));
    if (!kept || kept->byUid.size() < std::size_t(state.iterations()))
        state.SkipWithError("the sales did not reach the server");
    state.counters["longest_stall_ms"] = *std::max_element(stalls.begin(), stalls.end());
    state.counters["median_stall_ms"] = benchframe::median(stalls);
    state.counters["sale_and_sync_ms"] = benchframe::median(totals);
    const double longest = state.counters["longest_stall_ms"];
    std::printf("%s, online sale and its synchronisation (20,000 customers): longest stall %.1f "
                "ms (median %.1f), target <= %.0f ms: %s\n",
                benchbusy::machine(), longest, benchframe::median(stalls), benchbusy::target(50),
                longest <= benchbusy::target(50) ? "met" : "MISSED");
    std::fflush(stdout);
}
BENCHMARK(BM_OnlineSale_100000x3Products_200000Sales_LongestStall)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(20);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    AppTheme::apply(AppTheme::light());
    AppTransitions::setAnimationsDisabled(true);
    diskclock::install();
    // As the program starts: the shared pool, where the painting splits its large fills, keeps
    // a core free and its threads made.
    background_threads::configureSharedPool();
    return benchbusy::runMain(argc, argv);
}
