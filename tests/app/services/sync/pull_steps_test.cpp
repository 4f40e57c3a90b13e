// The pull steps against the fake server's store: the cursor they send, which local records
// they leave alone, and their own rules (turns, warehouses, promotions, adjustments, returns).

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>

#include <QDir>
#include <QFile>

#include <QThreadPool>

#include "app/models/branch_schema.h"
#include "app/models/cash_cut_schema.h"
#include "app/models/cash_register_schema.h"
#include "app/models/category_schema.h"
#include "app/models/customer_schema.h"
#include "app/models/inventory_adjustment_schema.h"
#include "app/models/product_presentation_schema.h"
#include "app/models/product_schema.h"
#include "app/models/purchase_schema.h"
#include "app/models/sale_schema.h"
#include "app/models/stock_movement.h"
#include "app/models/stock_movement_schema.h"
#include "app/models/supplier_schema.h"
#include "app/models/tax_schema.h"
#include "app/models/warehouse_schema.h"
#include "app/providers/product_provider.h"
#include "app/providers/promotion_provider.h"
#include "app/providers/stock_alert_provider.h"
#include "app/services/sync/hilo_del_pull.h"
#include "platform/core/background_threads.h"
#include "platform/core/shown_text.h"
#include "sync_test_helpers.h"
#include "tests/support/catalogue_match.h"
#include "tests/support/log_sync_watch.h"
#include "tests/support/run_task.h"

using namespace Qt::StringLiterals;

namespace {

template <class T> std::optional<T> stored(store::Database &db, const QString &uid)
{
    auto query = db.collection<T>().query();
    return query.equalTo(u"uid", uid).findFirst();
}

// A pull's answer of `count` products "p-0000", "p-0001"…, named "Producto N" and `tail`, each
// with one presentation per name given ("-a", "-b"… after its uid).
Json productsAnswer(const int count, const std::vector<std::string> &presentations = {},
                    const std::string &tail = {})
{
    Json list = Json::array();
    for (int i = 0; i < count; ++i) {
        const std::string uid =
            QStringLiteral("p-%1").arg(i, 4, 10, QLatin1Char('0')).toStdString();
        Json product = {{"uid", uid}, {"nombre", "Producto " + std::to_string(i) + tail}};
        if (!presentations.empty()) {
            Json shown = Json::array();
            char suffix = 'a';
            for (const std::string &name : presentations)
                shown.push_back({{"uid", uid + '-' + suffix++}, {"nombre", name}});
            product["presentaciones"] = shown;
        }
        list.push_back(product);
    }
    return {{"productos", list}, {"sync_timestamp", "2025-06-10T10:00:00.000Z"}};
}

// The nice value in a thread's /proc stat line: the 19th field, the 17th after the name in
// parentheses (which may hold spaces).
int niceInStat(const QByteArray &stat)
{
    return stat.mid(stat.lastIndexOf(')') + 2).split(' ').value(16).toInt();
}

// The nice values of this process's threads that go by `name`, as the system lists them.
std::vector<int> niceOfThreadsNamed(const QByteArray &name)
{
    std::vector<int> nices;
    const QDir tasks(u"/proc/self/task"_s);
    for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(task + u"/comm"_s));
        QFile stat(tasks.filePath(task + u"/stat"_s));
        if (comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed() == name &&
            stat.open(QIODevice::ReadOnly))
            nices.push_back(niceInStat(stat.readAll()));
    }
    return nices;
}

class PullSteps : public synctest::SyncTest
{
protected:
    void SetUp() override
    {
        SyncTest::SetUp();
        login();
    }
};

TEST_F(PullSteps, TheFirstRunSendsNoCursorAndTheFirstAdjustmentsPullNeverDoes)
{
    runSync();
    for (const FakeRequest &request : server.requests()) {
        if (request.method == "GET") {
            EXPECT_FALSE(request.query.hasQueryItem(u"desde"_s)) << request.path.toStdString();
        }
    }
    ASSERT_TRUE(sync().ultimaSync());

    // A company whose adjustments were never read again: its first adjustments pull is whole.
    prefs->remove(u"sync_ajustes_sin_produccion_v1"_s);
    server.clearRequests();
    runSync();
    const QString cursor = sync().ultimaSync()->toIso8601String();
    int withCursor = 0;
    for (const FakeRequest &request : server.requests()) {
        if (request.method != "GET" || !request.path.endsWith(u"/pull/"_s))
            continue;
        const bool whole = request.path == u"/api/sucursales/sync/pull/"_s ||
                           request.path == u"/api/inventario/ajustes/pull/"_s;
        EXPECT_EQ(request.query.hasQueryItem(u"desde"_s), !whole) << request.path.toStdString();
        withCursor += whole ? 0 : 1;
    }
    EXPECT_EQ(withCursor, 10);
    EXPECT_EQ(server.requestsTo("GET", u"/api/inventario/catalogos/"_s)
                  .last()
                  .query.hasQueryItem(u"desde"_s),
              true);
    EXPECT_EQ(prefs->getBool(u"sync_ajustes_sin_produccion_v1"_s), true);
}

// Which local statuses keep a pulled record from replacing the stored one.
TEST_F(PullSteps, AStoredRecordIsReplacedUnlessItsStatusProtectsIt)
{
    struct Row
    {
        const char *collection;
        std::optional<QString> status;
        bool replaced;
    };
    const std::optional<QString> none;
    const Row rows[] = {
        {"sucursales", u"sincronizado"_s, true}, {"sucursales", none, false},
        {"sucursales", u"pendiente"_s, false},   {"productos", none, true},
        {"productos", u"conflicto"_s, true},     {"productos", u"pendiente"_s, false},
        {"ventas", u"sincronizado"_s, true},     {"ventas", u"conflicto"_s, false},
        {"ventas", u"pendiente"_s, false},       {"clientes", none, true},
        {"clientes", u"pendiente"_s, false},     {"impuestos", none, true},
        {"impuestos", u"pendiente"_s, false},
    };
    int n = 0;
    for (const Row &row : rows) {
        const QString uid = u"r"_s + QString::number(n++);
        const QString collection = QString::fromLatin1(row.collection);
        // The same record on both sides, with another name on the server.
        if (collection == u"sucursales"_s) {
            Branch branch;
            branch.uid = uid;
            branch.name = u"Local"_s;
            branch.syncStatus = row.status;
            branchs(db()).put(branch);
            server.seedRecord(collection, {{"uid", uid.toStdString()}, {"nombre", "Servidor"}});
        } else if (collection == u"productos"_s) {
            Product product;
            product.uid = uid;
            product.name = u"Local"_s;
            product.syncStatus = row.status;
            products(db()).put(product);
            server.seedRecord(collection, {{"uid", uid.toStdString()}, {"nombre", "Servidor"}});
        } else if (collection == u"ventas"_s) {
            putSale(uid, 10, row.status);
            Json remote = sale(uid).toJson();
            remote["total"] = 99.0;
            server.seedRecord(collection, remote);
        } else if (collection == u"clientes"_s) {
            Customer customer;
            customer.uid = uid;
            customer.name = u"Local"_s;
            customer.syncStatus = row.status;
            customers(db()).put(customer);
            server.seedRecord(collection, {{"uid", uid.toStdString()}, {"nombre", "Servidor"}});
        } else {
            Tax tax;
            tax.uid = uid;
            tax.name = u"Local"_s;
            tax.syncStatus = row.status;
            taxs(db()).put(tax);
            server.seedRecord(collection, {{"uid", uid.toStdString()}, {"nombre", "Servidor"}});
        }
    }
    // Nothing local is pushed in this run: only the pulls are under test.
    for (const char *path : {"/api/sucursales/sync/push/", "/api/inventario/sync/push/",
                             "/api/ventas/sync/push/", "/api/clientes/sync/push/"})
        server.route("POST", QString::fromLatin1(path), [](const FakeRequest &) {
            return FakeResponse::json(200, {{"errores", {{{"codigo", "x"}}}}});
        });
    server.route("POST", u"/api/inventario/catalogos/push/"_s,
                 [](const FakeRequest &) { return FakeResponse::json(200, Json::object()); });
    runSync();

    n = 0;
    for (const Row &row : rows) {
        const QString uid = u"r"_s + QString::number(n++);
        const QString collection = QString::fromLatin1(row.collection);
        SCOPED_TRACE(collection.toStdString() + " " +
                     row.status.value_or(u"(none)"_s).toStdString());
        bool replaced = false;
        if (collection == u"sucursales"_s)
            replaced = stored<Branch>(db(), uid)->name == u"Servidor"_s;
        else if (collection == u"productos"_s)
            replaced = stored<Product>(db(), uid)->name == u"Servidor"_s;
        else if (collection == u"ventas"_s)
            replaced = sale(uid).total == 99.0;
        else if (collection == u"clientes"_s)
            replaced = stored<Customer>(db(), uid)->name == u"Servidor"_s;
        else
            replaced = stored<Tax>(db(), uid)->name == u"Servidor"_s;
        EXPECT_EQ(replaced, row.replaced);
    }
}

// A synchronised customer pulled again: the server's form has no wallet, so the stored wallet
// stays unless the copy brings one; points stay while the copy's running totals are behind the
// stored ones; the debt is always the server's.
TEST_F(PullSteps, APulledCustomerKeepsWhatTheServerCopyCannotKnow)
{
    struct Row
    {
        Json remote;
        double wallet;
        qint64 points;
        double purchases;
        double credit;
    };
    const Row rows[] = {
        // No wallet, totals behind this device's: wallet, points and purchases stay.
        {{{"puntos_lealtad", 5},
          {"puntos_ganados", 5},
          {"total_compras", 100.0},
          {"saldo_credito", 40.0}},
         75,
         30,
         400,
         40},
        // A wallet and totals that caught up: all of the server's.
        {{{"saldo_monedero", "12.50"},
          {"puntos_lealtad", 50},
          {"puntos_ganados", 60},
          {"puntos_canjeados", 10},
          {"total_compras", 900.0},
          {"saldo_credito", 0.0}},
         12.5,
         50,
         900,
         0},
    };
    int n = 0;
    for (const Row &row : rows) {
        Customer local;
        local.uid = u"cw"_s + QString::number(n++);
        local.name = u"Local"_s;
        local.saldoMonedero = 75;
        local.loyaltyPoints = 30;
        local.totalPointsEarned = 40;
        local.totalPointsRedeemed = 10;
        local.totalPurchases = 400;
        local.creditBalance = 90;
        local.syncStatus = u"sincronizado"_s;
        customers(db()).put(local);
        Json remote = row.remote;
        remote["uid"] = local.uid.toStdString();
        remote["nombre"] = "Servidor";
        server.seedRecord(u"clientes"_s, remote);
    }
    runSync();
    n = 0;
    for (const Row &row : rows) {
        SCOPED_TRACE(n);
        const std::optional<Customer> after =
            stored<Customer>(db(), u"cw"_s + QString::number(n++));
        ASSERT_TRUE(after);
        EXPECT_EQ(after->name, u"Servidor"_s);
        EXPECT_EQ(after->saldoMonedero, row.wallet);
        EXPECT_EQ(after->loyaltyPoints, row.points);
        EXPECT_EQ(after->totalPurchases, row.purchases);
        EXPECT_EQ(after->creditBalance, row.credit);
    }
}

TEST_F(PullSteps, TurnsFollowThePulledCutsAndNeverTheRegistersPull)
{
    struct Row
    {
        const char *registerUid;
        std::optional<QString> current;
        const char *cut;
        bool open;
        std::optional<QString> after;
    };
    const Row rows[] = {
        {"c1", std::nullopt, "t1", true, u"t1"_s},   // an open turn opens the register locally
        {"c2", u"t2"_s, "t2", false, std::nullopt},  // the current turn closed
        {"c3", u"t3"_s, "t3-viejo", false, u"t3"_s}, // an older turn closed: left alone
        {"c4", u"t4"_s, "t4-otro", true, u"t4"_s},   // another open turn: left alone
    };
    for (const Row &row : rows) {
        CashRegister caja;
        caja.uid = QString::fromLatin1(row.registerUid);
        caja.name = u"Local"_s;
        caja.currentCutId = row.current;
        caja.syncStatus = u"sincronizado"_s;
        cashRegisters(db()).put(caja);
        server.seedRecord(u"cajas"_s, {{"uid", row.registerUid}, {"nombre", "Servidor"}});
        server.seedRecord(u"cortes"_s, {{"uid", row.cut},
                                        {"caja_uid", row.registerUid},
                                        {"abierto_en", "2025-06-10T14:00:00.000Z"},
                                        {"esta_abierto", row.open}});
    }
    runSync();
    for (const Row &row : rows) {
        SCOPED_TRACE(row.registerUid);
        const CashRegister caja = *stored<CashRegister>(db(), QString::fromLatin1(row.registerUid));
        EXPECT_EQ(caja.name, u"Servidor"_s);
        EXPECT_EQ(caja.currentCutId, row.after);
        EXPECT_EQ(caja.syncStatus, u"sincronizado"_s);
    }
}

TEST_F(PullSteps, AWarehouseWithoutBranchGoesToTheOnlyBranchOrToNone)
{
    server.seedRecord(u"sucursales"_s, {{"uid", "suc-1"}, {"nombre", "Centro"}});
    server.seedRecord(u"almacenes"_s, {{"uid", "alm-nuevo"}, {"nombre", "Bodega"}});
    Warehouse kept;
    kept.uid = u"alm-guardado"_s;
    kept.name = u"Trastienda"_s;
    kept.branchId = u"suc-9"_s;
    kept.syncStatus = u"sincronizado"_s;
    warehouses(db()).put(kept);
    server.seedRecord(u"almacenes"_s, {{"uid", "alm-guardado"}, {"nombre", "Trastienda 2"}});
    runSync();
    EXPECT_EQ(stored<Warehouse>(db(), u"alm-nuevo"_s)->branchId, u"suc-1"_s);
    EXPECT_EQ(stored<Warehouse>(db(), u"alm-guardado"_s)->branchId, u"suc-9"_s);
    EXPECT_EQ(stored<Warehouse>(db(), u"alm-guardado"_s)->name, u"Trastienda 2"_s);

    // With two branches there is no telling which one it belongs to.
    server.seedRecord(u"sucursales"_s, {{"uid", "suc-2"}, {"nombre", "Norte"}});
    server.seedRecord(u"almacenes"_s, {{"uid", "alm-otro"}, {"nombre", "Patio"}});
    runSync();
    EXPECT_EQ(stored<Warehouse>(db(), u"alm-otro"_s)->branchId, QString());
}

TEST_F(PullSteps, PromotionsMergeByIdKeepingTheOnesTheServerLeftOut)
{
    PromotionProvider promotions(*prefs);
    SyncService service(*api, *connectivity, *localStore, *prefs);
    // As the application wires them: the promotions are read again when the sync announces them.
    QObject::connect(&service, &SyncService::promocionesCambiaron, &promotions,
                     [&promotions] { promotions.load(); });
    const auto promo = [](const char *uid, const char *tipo, const char *nombre) {
        return Json{{"uid", uid}, {"nombre", nombre}, {"tipo", tipo}};
    };
    prefs->setString(PromotionProvider::kConfigKey,
                     uR"([{"id":"p-vieja","name":"Vieja"},{"id":"p-1","name":"Antes"}])"_s);
    server.seedRecord(u"promociones"_s, promo("p-1", "porcentaje", "Después"));
    server.seedRecord(u"promociones"_s, promo("p-2", "desconocido", "Nueva"));
    runTask(service.sincronizarTodo());

    ASSERT_EQ(promotions.promotions().size(), 3u);
    EXPECT_EQ(promotions.promotions()[0].id, u"p-vieja"_s);
    EXPECT_EQ(promotions.promotions()[1].name, u"Después"_s);
    EXPECT_EQ(promotions.promotions()[1].type, PromotionType::percentOff);
    EXPECT_EQ(promotions.promotions()[2].type, PromotionType::fixedPrice);
    EXPECT_EQ(promotions.promotions()[2].giftQuantity, 1);
    EXPECT_EQ(promotions.promotions()[2].giftDiscountPct, 100);

    // Nothing new: the preference is left as it is.
    prefs->setString(PromotionProvider::kConfigKey, u"no es json"_s);
    runTask(service.sincronizarTodo());
    EXPECT_EQ(prefs->getString(PromotionProvider::kConfigKey), u"no es json"_s);
    // A stored text that is no JSON gives way to the server's promotions alone.
    server.seedRecord(u"promociones"_s, promo("p-3", "precio_fijo", "Otra"));
    runTask(service.sincronizarTodo());
    EXPECT_EQ(promotions.promotions().size(), 1u);
}

TEST_F(PullSteps, ARejectedSupplierStopsTheCatalogsAfterWhatWasStored)
{
    server.enqueue("GET", u"/api/inventario/catalogos/"_s,
                   FakeResponse::json(200, {{"impuestos", {{{"uid", "iva"}, {"nombre", "IVA"}}}},
                                            {"proveedores", {{{"uid", 5}}}},
                                            {"categorias", {{{"uid", "cat"}}}},
                                            {"sync_timestamp", "2025-06-10T10:00:00.000Z"}}));
    runSync();
    EXPECT_TRUE(stored<Tax>(db(), u"iva"_s).has_value());
    EXPECT_FALSE(stored<Category>(db(), u"cat"_s).has_value());
    ASSERT_TRUE(sync().mensaje());
    EXPECT_EQ(sync().mensaje()->count(u"pull catálogos: "_s), 1);
    EXPECT_EQ(sync().ultimaSync(), std::nullopt);
}

// A pulled category's name of 200,000 characters is stored cut, as every shown text from the
// server; an identifier that long (a category's, a return's or its sale's) names no record: it is
// refused with the pull's error, never stored or shown in the kardex's reasons. The errors the
// synchronisation shows quote no more of a long text than a shown text holds.
TEST_F(PullSteps, PulledNamesAreCutAndIdentifiersLongerThanAnyRefused)
{
    const std::string longText(200'000, 'x');
    const auto catalogs = [](const Json &categories) {
        return FakeResponse::json(
            200, {{"categorias", categories}, {"sync_timestamp", "2025-06-10T10:00:00.000Z"}});
    };
    const auto returns = [](const Json &list) {
        return FakeResponse::json(
            200, {{"devoluciones", list}, {"sync_timestamp", "2025-06-10T10:00:00.000Z"}});
    };
    const auto aReturn = [](const std::string &uid, const std::string &sale,
                            const std::string &date) {
        return Json{{"uid", uid},
                    {"venta_uid", sale},
                    {"fecha", date},
                    {"items", {{{"producto_uid", "p2"}, {"cantidad_base", 1}}}}};
    };
    const QString returnsPull = u"/api/ventas/devoluciones/pull/"_s;
    putSale(u"v1"_s, 50, u"sincronizado"_s);
    const std::string date = "2025-06-10T18:00:00.000Z";

    server.enqueue("GET", u"/api/inventario/catalogos/"_s,
                   catalogs({{{"uid", "cat"}, {"nombre", "Bebidas " + longText}}}));
    runSync();
    const std::optional<Category> named = stored<Category>(db(), u"cat"_s);
    ASSERT_TRUE(named.has_value());
    EXPECT_LE(named->name.size(), kShownTextLimit);
    EXPECT_TRUE(named->name.startsWith(u"Bebidas xxx"_s));

    const Json refused[] = {aReturn(longText, "v1", date), aReturn("d2", longText, date)};
    for (const Json &entry : refused) {
        server.enqueue("GET", u"/api/inventario/catalogos/"_s,
                       catalogs({{{"uid", longText}, {"nombre", "Bebidas"}}}));
        server.enqueue("GET", returnsPull, returns(Json::array({entry})));
        runSync();
        EXPECT_EQ(categorys(db()).count(), 1);
        ASSERT_TRUE(sync().mensaje());
        EXPECT_EQ(sync().mensaje()->count(u"es demasiado largo"_s), 2)
            << sync().mensaje()->toStdString();
    }
    server.enqueue("GET", returnsPull,
                   returns(Json::array({aReturn("d3", "v1", "2025-06-10" + longText)})));
    runSync();
    ASSERT_TRUE(sync().mensaje());
    EXPECT_EQ(sync().mensaje()->count(u"pull devoluciones: "_s), 1);
    EXPECT_LT(sync().mensaje()->size(), 2 * kShownTextLimit);
    auto query = stockMovements(db()).query();
    EXPECT_TRUE(StockMovementQueryWhere::referenceIdEqualTo(query, u"v1"_s).findAll().empty());
}

TEST_F(PullSteps, PresentationsAreReplacedAsASetOnlyWhenListed)
{
    Product product;
    product.uid = u"p1"_s;
    product.name = u"Café"_s;
    product.syncStatus = u"sincronizado"_s;
    products(db()).put(product);
    for (const char *uid : {"p1-a", "p1-b"}) {
        ProductPresentation presentation;
        presentation.uid = QString::fromLatin1(uid);
        presentation.productUid = u"p1"_s;
        presentation.nombre = u"Pieza"_s;
        productPresentations(db()).put(presentation);
    }
    server.seedRecord(u"productos"_s, {{"uid", "p1"}, {"nombre", "Café molido"}});
    server.seedRecord(u"productos"_s, {{"nombre", "Sin uid"}, {"id", "x"}});
    runSync();
    EXPECT_EQ(productPresentations(db()).count(), 2);
    EXPECT_EQ(stored<Product>(db(), u"p1"_s)->name, u"Café molido"_s);
    EXPECT_EQ(products(db()).count(), 1);

    server.seedRecord(
        u"productos"_s,
        {{"uid", "p1"}, {"nombre", "Café molido"}, {"presentaciones", Json::array()}});
    runSync();
    EXPECT_EQ(productPresentations(db()).count(), 0);
}

// A batch's stored products are looked up together: a uid met twice in one answer is created
// once and then updated (its later copy wins, under the same store id), a stored one keeps its
// id, and the counts say so.
TEST_F(PullSteps, AUidTwiceInOneAnswerIsCreatedOnceThenUpdated)
{
    Product local;
    local.uid = u"s"_s;
    local.name = u"Local"_s;
    local.syncStatus = u"sincronizado"_s;
    const qint64 storedId = products(db()).put(local);
    const Json list = {{{"uid", "a"}, {"nombre", "Uno"}},
                       {{"uid", "s"}, {"nombre", "Servidor"}},
                       {{"uid", "a"}, {"nombre", "Uno bis"}}};
    server.enqueue("GET", u"/api/inventario/sync/pull/"_s,
                   FakeResponse::json(
                       200, {{"productos", list}, {"sync_timestamp", "2025-06-10T10:00:00.000Z"}}));
    static std::mutex mutex;
    static QStringList *lines = nullptr;
    QStringList log;
    {
        const std::lock_guard lock(mutex);
        lines = &log;
    }
    const QtMessageHandler previous =
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &text) {
            const std::lock_guard lock(mutex);
            if (lines && text.contains(u"Pull productos:"_s))
                lines->append(text);
        });
    runSync();
    qInstallMessageHandler(previous);
    {
        const std::lock_guard lock(mutex);
        lines = nullptr;
    }
    ASSERT_EQ(log.size(), 1);
    EXPECT_EQ(log.front().toStdString(), "[SyncService] Pull productos: 1 creados, 2 actualizados");
    EXPECT_EQ(products(db()).count(), 2);
    EXPECT_EQ(stored<Product>(db(), u"a"_s)->name, u"Uno bis"_s);
    EXPECT_EQ(stored<Product>(db(), u"s"_s)->id, storedId);
    EXPECT_EQ(stored<Product>(db(), u"s"_s)->name, u"Servidor"_s);
}

// A big answer is stored in batches: an element that cannot be read stops the pull after every
// product before it (those of a batch not yet written too), and the catalogue on screen follows
// what was stored, as a full load of the store would show it.
TEST_F(PullSteps, ProductsArriveInBatchesAndAFaultyElementKeepsWhatCameBefore)
{
    StockAlertProvider alerts(*prefs, *localStore);
    ProductProvider provider(db(), alerts);
    ASSERT_TRUE(waitUntil([&] { return !provider.isLoading(); }));
    Product local;
    local.uid = u"p-0007"_s;
    local.name = u"Cambio local"_s;
    local.syncStatus = u"pendiente"_s;
    products(db()).put(local);

    Json answer = productsAnswer(260, {"Pieza", "Caja"});
    answer["productos"][250] = 5;
    // The local change stays unsent in this run.
    server.route("POST", u"/api/inventario/sync/push/"_s, [](const FakeRequest &) {
        return FakeResponse::json(200, {{"errores", {{{"codigo", "x"}}}}});
    });
    server.enqueue("GET", u"/api/inventario/sync/pull/"_s, FakeResponse::json(200, answer));
    runSync();

    EXPECT_EQ(products(db()).count(), 250);
    EXPECT_EQ(productPresentations(db()).count(), 2 * 249);
    EXPECT_EQ(stored<Product>(db(), u"p-0007"_s)->name, u"Cambio local"_s);
    EXPECT_EQ(stored<Product>(db(), u"p-0249"_s)->name, u"Producto 249"_s);
    EXPECT_FALSE(stored<Product>(db(), u"p-0251"_s));
    ASSERT_TRUE(sync().mensaje());
    EXPECT_EQ(sync().mensaje()->count(u"pull productos: "_s), 1);
    EXPECT_EQ(sync().ultimaSync(), std::nullopt);

    runTask(provider.reloadWritten());
    EXPECT_EQ(provider.products().size(), 250u);
    expectSameAsFullLoad(provider, db(), alerts);
}

// The products are stored while the answer arrives: with half of it received, the batches it
// completes are in the store and the run goes on; a cut answer never moves the cursor.
TEST_F(PullSteps, ProductsAreStoredWhileTheAnswerArrives)
{
    const Json answer = productsAnswer(1000, {"Pieza"}, " \u00f1 \\u00e9");
    const auto rest = std::make_shared<FakeGate>();
    server.enqueue("GET", u"/api/inventario/sync/pull/"_s,
                   FakeResponse::json(200, answer).restHeldUntil(rest));
    QCoro::Task<void> run = sync().sincronizarTodo();
    ASSERT_TRUE(waitUntil([&] { return products(db()).count() > 0; }));
    EXPECT_LT(products(db()).count(), 1000);
    EXPECT_TRUE(sync().sincronizando());
    rest->open();
    runTask(std::move(run));
    EXPECT_EQ(products(db()).count(), 1000);
    EXPECT_EQ(productPresentations(db()).count(), 1000);
    EXPECT_EQ(stored<Product>(db(), u"p-0999"_s)->name, u"Producto 999 ñ \\u00e9"_s);
    EXPECT_EQ(sync().mensaje(), std::nullopt);
    ASSERT_TRUE(sync().ultimaSync());

    // Cut short: what arrived may stay, the cursor does not move and the run fails.
    const auto lastSync = sync().ultimaSync();
    server.enqueue("GET", u"/api/inventario/sync/pull/"_s,
                   FakeResponse::json(200, answer).withFault(FakeResponse::Fault::closeMidAnswer));
    runSync();
    ASSERT_TRUE(sync().mensaje());
    EXPECT_EQ(sync().mensaje()->count(u"pull productos: "_s), 1);
    EXPECT_EQ(sync().ultimaSync(), lastSync);
}

// A first pull cut mid-way keeps the batches it committed and no cursor; the next run fetches
// the whole catalogue again and ends with each product and presentation once.
TEST_F(PullSteps, AFirstPullCutMidWayIsResumedByTheNextRun)
{
    const Json answer = productsAnswer(1000, {"Pieza", "Caja"});
    server.enqueue("GET", u"/api/inventario/sync/pull/"_s,
                   FakeResponse::json(200, answer).withFault(FakeResponse::Fault::closeMidAnswer));
    runSync();
    EXPECT_EQ(sync().ultimaSync(), std::nullopt);
    const qint64 kept = products(db()).count();
    EXPECT_LT(kept, 1000);
    EXPECT_EQ(productPresentations(db()).count(), 2 * kept);

    server.enqueue("GET", u"/api/inventario/sync/pull/"_s, FakeResponse::json(200, answer));
    runSync();
    EXPECT_EQ(sync().mensaje(), std::nullopt);
    EXPECT_TRUE(sync().ultimaSync());
    EXPECT_EQ(products(db()).count(), 1000);
    EXPECT_EQ(productPresentations(db()).count(), 2000);
    EXPECT_EQ(stored<Product>(db(), u"p-0999"_s)->name, u"Producto 999"_s);
}

// A pull dropped while its answer is still arriving (the program closing with the exchange
// open) leaves no worker waiting for the rest of it.
TEST_F(PullSteps, ADisposedPullLeavesNoWorkerWaitingForItsAnswer)
{
    const Json answer = productsAnswer(1000);
    const auto rest = std::make_shared<FakeGate>();
    server.enqueue("GET", u"/api/inventario/sync/pull/"_s,
                   FakeResponse::json(200, answer).restHeldUntil(rest));
    QCoro::Task<void> run = sync().sincronizarTodo();
    ASSERT_TRUE(waitUntil([&] { return products(db()).count() > 0; }));
    sync().dispose();
    EXPECT_TRUE(
        waitUntil([] { return background_threads::waitedPool()->activeThreadCount() == 0; }));
    rest->open();
    runTask(std::move(run));
    EXPECT_LT(products(db()).count(), 1000);
    EXPECT_EQ(sync().ultimaSync(), std::nullopt);
}

#if defined(Q_OS_LINUX)
// A new device waits for its first pull before selling: the pull reads and stores on threads at
// the interface's priority, which a busy machine's programs do not starve.
TEST_F(PullSteps, TheProductPullRunsAtTheInterfacesPriority)
{
    const Json answer = productsAnswer(1000, {"Pieza"});
    const auto rest = std::make_shared<FakeGate>();
    server.enqueue("GET", u"/api/inventario/sync/pull/"_s,
                   FakeResponse::json(200, answer).restHeldUntil(rest));
    QCoro::Task<void> run = sync().sincronizarTodo();
    ASSERT_TRUE(waitUntil([&] { return products(db()).count() > 0; }));
    QFile ownStat(u"/proc/thread-self/stat"_s);
    ASSERT_TRUE(ownStat.open(QIODevice::ReadOnly));
    const int interfaceNice = niceInStat(ownStat.readAll());
    const std::vector<int> pullNices = niceOfThreadsNamed(hilo_del_pull::kNombre);
    rest->open();
    runTask(std::move(run));
    // Its reader and its writer (and a thread of its pool left idle by an earlier pull).
    EXPECT_GE(pullNices.size(), 2u);
    EXPECT_EQ(std::count(pullNices.begin(), pullNices.end(), interfaceNice),
              std::ptrdiff_t(pullNices.size()));
    EXPECT_EQ(products(db()).count(), 1000);
}
#endif

// A pull's batches need not each wait for the disk, but all of them are on it before the run
// goes on to move its cursor: a power cut never leaves a cursor past products the device lost.
TEST_F(PullSteps, PulledProductsReachTheDiskBeforeTheirCursorMoves)
{
    const LogSyncWatch watch;
    server.enqueue("GET", u"/api/inventario/sync/pull/"_s,
                   FakeResponse::json(200, productsAnswer(600, {"Pieza"})));
    std::optional<bool> unsyncedWhenAnnounced;
    QObject::connect(&db(), &store::Database::recordsChanged, &db(),
                     [&](const store::CollectionChange &change) {
                         if (change.collection == u"Product"_s && !unsyncedWhenAnnounced)
                             unsyncedWhenAnnounced = watch.unsyncedLog();
                     });
    runSync();
    EXPECT_EQ(unsyncedWhenAnnounced, std::optional<bool>(false));
    EXPECT_EQ(products(db()).count(), 600);
    EXPECT_EQ(productPresentations(db()).count(), 600);
    EXPECT_TRUE(sync().ultimaSync());
}

// An answer that is not JSON stores nothing and fails the run for want of a cursor, as before.
TEST_F(PullSteps, AProductAnswerThatIsNotJsonStoresNothing)
{
    server.enqueue("GET", u"/api/inventario/sync/pull/"_s,
                   FakeResponse::raw(200, "{\"productos\":[{\"uid\":\"a\"}"));
    runSync();
    EXPECT_EQ(products(db()).count(), 0);
    EXPECT_EQ(sync().ultimaSync(), std::nullopt);
}

// An answer whose reading stops early (a faulty element in its first half) ends its exchange
// without waiting for the rest, which the server holds back for good here: the products before
// the fault stay, the run fails for the fault itself (not for the exchange it ended) and the
// cursor does not move.
TEST_F(PullSteps, AProductAnswerThatStopsBeingReadEndsItsExchange)
{
    QByteArray body = R"({"productos":[{"uid":"p-1","nombre":"Uno"},{"uid":"p-2","nombre":"Dos"},)"
                      R"({"uid":"p-3","nombre":"Tres"},5)";
    while (body.size() < 2'000'000)
        body += R"(,{"uid":"resto","nombre":"Relleno"})";
    body += R"(],"sync_timestamp":"2025-06-10T10:00:00.000Z"})";
    const auto rest = std::make_shared<FakeGate>();
    server.enqueue("GET", u"/api/inventario/sync/pull/"_s,
                   FakeResponse::raw(200, body, "application/json").restHeldUntil(rest));
    runSync();
    EXPECT_FALSE(rest->isOpen());
    EXPECT_EQ(products(db()).count(), 3);
    ASSERT_TRUE(sync().mensaje());
    EXPECT_EQ(sync().mensaje()->count(u"pull productos: "_s), 1);
    EXPECT_FALSE(sync().mensaje()->contains(u"Error de red"_s));
    EXPECT_FALSE(sync().mensaje()->contains(u"no respondió"_s));
    EXPECT_EQ(sync().ultimaSync(), std::nullopt);
}

TEST_F(PullSteps, AdjustmentsAreReadAgainOnceDroppingOnlySynchronisedOnes)
{
    for (const auto &[uid, status] :
         {std::pair{"viejo", u"sincronizado"_s}, std::pair{"local", u"pendiente"_s}}) {
        InventoryAdjustment adjustment;
        adjustment.uid = QString::fromLatin1(uid);
        adjustment.syncStatus = status;
        inventoryAdjustments(db()).put(adjustment);
    }
    server.route("POST", u"/api/inventario/ajustes/push/"_s, [](const FakeRequest &) {
        return FakeResponse::json(200, {{"errores", {{{"codigo", "x"}}}}});
    });
    server.seedRecord(u"ajustes"_s, {{"uid", "servidor"},
                                     {"almacen_uid", "alm"},
                                     {"fecha", "2025-06-10T10:00:00.000Z"},
                                     {"items", Json::array()}});
    runSync();
    EXPECT_FALSE(stored<InventoryAdjustment>(db(), u"viejo"_s).has_value());
    EXPECT_TRUE(stored<InventoryAdjustment>(db(), u"local"_s).has_value());
    EXPECT_TRUE(stored<InventoryAdjustment>(db(), u"servidor"_s).has_value());
    EXPECT_EQ(prefs->getBool(u"sync_ajustes_sin_produccion_v1"_s), true);
}

// An adjustment applied on the server (a physical count) after the last run reaches the kardex
// with its reason, once, with the balances the products hold; nothing is made up for what a
// run without a cursor reads, nor for a cancelled adjustment.
TEST_F(PullSteps, AnAdjustmentMadeElsewhereReachesTheKardexOnce)
{
    for (const auto &[uid, quantity] : {std::pair{"p1", 7.0}, std::pair{"p2", 5.0}}) {
        Product product;
        product.uid = QString::fromLatin1(uid);
        product.name = product.uid;
        product.stockBalances = {WarehouseStock{u"alm"_s, quantity}};
        product.syncStatus = u"sincronizado"_s;
        products(db()).put(product);
    }
    const auto adjustment = [](const char *uid, const char *estado, const Json &lines) {
        return Json{{"uid", uid},
                    {"almacen_uid", "alm"},
                    {"razon", "Inventario físico #4"},
                    {"fecha", "2025-06-10T10:00:00.000Z"},
                    {"estado", estado},
                    {"detalles", lines}};
    };
    const auto line = [](const char *product, const double change) {
        return Json{{"producto_uid", product}, {"cantidad_diferencia", change}};
    };
    const auto ledger = [&] {
        QStringList out;
        auto query = stockMovements(db()).query();
        for (const StockMovement &m : query.findAll())
            out.append(m.referenceId + u" "_s + m.productId + u" "_s + QString::number(m.quantity) +
                       u" → "_s + QString::number(m.balanceAfter) + u" "_s + m.reason);
        return out;
    };
    server.seedRecord(u"ajustes"_s, adjustment("antes", "activo", Json::array({line("p1", 2)})));
    runSync();
    EXPECT_TRUE(ledger().isEmpty()) << "a run without a cursor";

    server.seedRecord(u"ajustes"_s,
                      adjustment("conteo", "activo",
                                 Json::array({line("p1", -3), line("p2", 5), line("p1", 1)})));
    server.seedRecord(u"ajustes"_s,
                      adjustment("anulado", "cancelado", Json::array({line("p2", 4)})));
    runSync();
    const QStringList expected = {u"conteo p1 -3 → 6 Inventario físico #4"_s,
                                  u"conteo p2 5 → 5 Inventario físico #4"_s,
                                  u"conteo p1 1 → 7 Inventario físico #4"_s};
    EXPECT_EQ(ledger(), expected);
    const std::optional<StockMovement> first = stockMovements(db()).query().findFirst();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->type, MovementType::adjustment);
    // The store gives dates back as local time: the instant is what must match.
    EXPECT_EQ(first->date.microsecondsSinceEpoch(),
              DateTime::parse(u"2025-06-10T10:00:00.000Z"_s).microsecondsSinceEpoch());

    // Sent again (edited on the server): it is stored again, its lines are not.
    server.seedRecord(u"ajustes"_s,
                      adjustment("conteo", "activo",
                                 Json::array({line("p1", -3), line("p2", 5), line("p1", 1)})));
    runSync();
    EXPECT_EQ(ledger(), expected);
    EXPECT_TRUE(stored<InventoryAdjustment>(db(), u"anulado"_s).has_value());
}

TEST_F(PullSteps, PulledReturnsAddUpCancelAndMarkWhatIsAlreadyHere)
{
    Branch branch;
    branch.uid = u"suc-1"_s;
    branch.name = u"Centro"_s;
    branch.defaultWarehouseId = u"alm-suc"_s;
    branchs(db()).put(branch);
    putSale(u"v1"_s, 50, u"sincronizado"_s);
    Sale sold = sale(u"v1"_s);
    sold.branchId = u"suc-1"_s;
    sales(db()).put(sold);
    StockMovement mine(StockMovement::Args{.productId = u"p1"_s,
                                           .type = MovementType::adjustment,
                                           .quantity = 1,
                                           .referenceId = u"v1"_s,
                                           .reason = StockMovement::kSaleReturnReasonPrefix,
                                           .returnUid = u"propia"_s});
    stockMovements(db()).put(mine);
    const auto item = [](const char *product, const Json &quantity) {
        return Json{{"producto_uid", product}, {"cantidad_base", quantity}};
    };
    server.seedRecords(u"devoluciones"_s, {{{"uid", "dos-items"},
                                            {"venta_uid", "v1"},
                                            {"fecha", "2025-06-10T18:00:00.000Z"},
                                            {"items", {item("p2", "1.500"), item("p2", 2)}}},
                                           {{"uid", "propia"},
                                            {"venta_uid", "v1"},
                                            {"fecha", "2025-06-10T18:00:00.000Z"},
                                            {"items", Json::array()}},
                                           {{"uid", "cancelada"},
                                            {"venta_uid", "v1"},
                                            {"fecha", "2025-06-10T18:00:00.000Z"},
                                            {"items", {item("p3", 1)}},
                                            {"cancelado_en", "2025-06-11T10:00:00.000Z"}}});
    // The device's own return is not pushed again in this run.
    server.route("POST", u"/api/ventas/devoluciones/push/"_s, [](const FakeRequest &) {
        return FakeResponse::json(200, {{"errores", {{{"codigo", "x"}}}}});
    });
    runSync();

    auto query = stockMovements(db()).query();
    const std::vector<StockMovement> pulled =
        StockMovementQueryWhere::returnUidEqualTo(query, u"dos-items"_s).findAll();
    ASSERT_EQ(pulled.size(), 1u);
    EXPECT_EQ(pulled[0].quantity, 3.5);
    EXPECT_EQ(pulled[0].warehouseId, u"alm-suc"_s);
    EXPECT_EQ(pulled[0].reason, u"Devolución de Venta: servidor/dos-items"_s);
    EXPECT_TRUE(pulled[0].returnSynced);
    EXPECT_TRUE(stockMovements(db()).get(mine.id)->returnSynced);

    // Cancelled on the server, also one made here.
    server.seedRecord(u"devoluciones"_s, {{"uid", "propia"},
                                          {"venta_uid", "v1"},
                                          {"fecha", "2025-06-10T18:00:00.000Z"},
                                          {"items", Json::array()},
                                          {"cancelado_en", "2025-06-12T10:00:00.000Z"}});
    runSync();
    EXPECT_FALSE(stockMovements(db()).get(mine.id).has_value());
}

} // namespace

// A purchase cancelled here already gave its stock back: an active copy the server still sends
// never brings it back to life; any other stored purchase takes the server's copy.
TEST_F(PullSteps, APulledActivePurchaseNeverRestoresOneCancelledHere)
{
    const auto putBoth = [&](const QString &uid, const TransactionStatus status) {
        Purchase p;
        p.uid = uid;
        p.supplierId = u"prov"_s;
        p.warehouseId = u"alm"_s;
        p.date = DateTime::local(2025, 6, 1, 9, 0);
        p.total = 10;
        p.status = status;
        p.syncStatus = u"sincronizado"_s;
        if (status == TransactionStatus::cancelled)
            p.motivoCancelacion = u"Compra duplicada"_s;
        purchases(db()).put(p);
        Json remote = p.toJson();
        remote["estado"] = "activa";
        remote["total"] = 99.0;
        server.seedRecord(u"compras"_s, remote);
    };
    putBoth(u"cancelada-aqui"_s, TransactionStatus::cancelled);
    putBoth(u"activa"_s, TransactionStatus::active);
    runSync();

    const std::optional<Purchase> kept = stored<Purchase>(db(), u"cancelada-aqui"_s);
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->status, TransactionStatus::cancelled);
    EXPECT_EQ(kept->motivoCancelacion, u"Compra duplicada"_s);
    EXPECT_EQ(kept->total, 10);
    EXPECT_EQ(stored<Purchase>(db(), u"activa"_s)->total, 99);
}
