// Two devices of one company, each with its own database and preferences in its own folder,
// talking through one stateful fake server: what one records reaches the other, nothing is
// duplicated, and the same holds when the server drops requests at random.

#include <gtest/gtest.h>

#include <ctime>
#include <map>
#include <memory>

#include <QTemporaryDir>

#include "app/models/branch_schema.h"
#include "app/models/cash_register_schema.h"
#include "app/models/customer_schema.h"
#include "app/models/product_schema.h"
#include "app/models/purchase_schema.h"
#include "app/models/sale_schema.h"
#include "app/models/stock_movement_schema.h"
#include "app/models/transfer_schema.h"
#include "app/models/warehouse_schema.h"
#include "app/repositories/customer_repository.h"
#include "app/repositories/inventory_repository.h"
#include "app/repositories/local_store_service.h"
#include "app/repositories/sale_repository.h"
#include "sync_test_helpers.h"
#include "tests/support/run_task.h"

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// One till of the company "mi_tienda": a temporary folder with its own preferences, secrets and
// database, and the services stacked on them. The constructor builds them bottom up, logs the
// device in and creates the sync service last, so a finished Device can sell and sync at once.
struct Device
{
    // The same timeout serves for both values of setTimeouts. A test that loses requests on
    // purpose passes a short one, so that a lost request costs little time.
    explicit Device(FakeVendorServer &server, const std::chrono::milliseconds timeout = kTestPatience)
    {
        prefs = std::make_unique<Preferences>(dir.filePath(u"preferences.json"_s));
        secure = std::make_unique<FileSecureStore>(dir.filePath(u"secure.json"_s));
        api = std::make_unique<ApiService>(server.baseUrl(), *secure, *prefs);
        api->setTimeouts({timeout, timeout});
        localStore = std::make_unique<LocalStoreService>(*prefs, dir.path());
        localStore->abrir(u"mi_tienda"_s);
        source = new synctest::FakeConnectivitySource();
        connectivity = std::make_unique<ConnectivityService>(*prefs, source);
        // Waits for the connectivity service's first look at the source, so that the sync service
        // is built with that check already made.
        EXPECT_TRUE(waitUntil([this] { return source->checks == 1; }));
        // The tokens come from the server the device will talk to, and they are saved under the
        // same company whose database was opened above. Both devices log in to that one company,
        // which is what lets them share records.
        const auto [access, refresh] = server.issueTokens();
        runTask(api->guardarTokens(access, u"mi_tienda"_s, refresh));
        sync = std::make_unique<SyncService>(*api, *connectivity, *localStore, *prefs);
    }

    store::Database &db() { return *localStore->store(); }
    // Runs one whole sync to its end. The wide limit leaves room for rounds in which several
    // requests run into their timeouts.
    void run() { runTask(sync->sincronizarTodo(), 120s); }

    // Records a pending sale of one line at 25 a unit, the price of the seeded product, so a
    // quantity of 3 totals 75. The quantity is the only figure a test chooses. Returns the sale as
    // the repository gives it back.
    Sale sell(const QString &uid, const double quantity)
    {
        CartItem line;
        line.productId = u"p1"_s;
        line.presentationId = u"p1-pz"_s;
        line.productName = u"Café"_s;
        line.productPrice = 25;
        line.quantity = quantity;
        Sale ticket;
        ticket.uid = uid;
        ticket.date = DateTime::now();
        ticket.items = {line};
        ticket.subtotal = 25 * quantity;
        ticket.total = 25 * quantity;
        ticket.branchId = u"suc-01"_s;
        ticket.registerId = u"caja-1"_s;
        ticket.syncStatus = u"pendiente"_s;
        return LocalSaleRepository(db(), *prefs).saveSale(ticket);
    }

    // Records a pending customer. The name is the only text that differs between calls; phone,
    // credit limit and last purchase are fixed.
    void addCustomer(const QString &uid, const QString &name)
    {
        Customer customer;
        customer.uid = uid;
        customer.name = name;
        customer.phone = u"55 1000 2000"_s;
        customer.creditLimit = 1500;
        customer.lastPurchase = DateTime::local(2025, 6, 1, 12, 0);
        customer.syncStatus = u"pendiente"_s;
        LocalCustomerRepository(db()).saveCustomer(customer);
    }

    // Records a purchase into alm-1 at a unit cost of 18, so 10 units total 180. Unlike sell(), it
    // sets no sync status and leaves that to the model and the repository; expectConverged() still
    // requires the record to end as synced.
    void buy(const QString &uid, const double quantity)
    {
        Purchase purchase;
        purchase.uid = uid;
        purchase.supplierId = u"prov-1"_s;
        purchase.warehouseId = u"alm-1"_s;
        purchase.date = DateTime::now();
        purchase.items = {PurchaseItem{
            .productId = u"p1"_s, .productName = u"Café"_s, .quantity = quantity, .unitCost = 18}};
        purchase.total = quantity * 18;
        LocalInventoryRepository(db()).savePurchase(purchase);
    }

    // Records a transfer from alm-1 to alm-2, the two warehouses SetUp() seeds. The sync status is
    // left alone here too.
    void move(const QString &uid, const double quantity)
    {
        Transfer transfer;
        transfer.uid = uid;
        transfer.fromWarehouseId = u"alm-1"_s;
        transfer.toWarehouseId = u"alm-2"_s;
        transfer.date = DateTime::now();
        transfer.items = {
            TransferItem{.productId = u"p1"_s, .productName = u"Café"_s, .quantity = quantity}};
        LocalInventoryRepository(db()).saveTransfer(transfer);
    }

    // Returns part of a sale, given as product id and quantity. The tests call it on a device that
    // already holds the sale, either because it made the sale or because it has pulled it.
    void giveBack(const QString &saleUid, const double quantity)
    {
        LocalSaleRepository(db(), *prefs).returnSaleItems(saleUid, {{u"p1"_s, quantity}});
    }

    // The order of these members matters: they are destroyed from the last to the first, so the
    // sync service goes before the services it was built on, and the folder with their files goes
    // last.
    QTemporaryDir dir;
    std::unique_ptr<Preferences> prefs;
    std::unique_ptr<FileSecureStore> secure;
    std::unique_ptr<ApiService> api;
    std::unique_ptr<LocalStoreService> localStore;
    // Kept only to watch the source that was handed to the connectivity service; Device never
    // deletes it.
    synctest::FakeConnectivitySource *source = nullptr;
    std::unique_ptr<ConnectivityService> connectivity;
    std::unique_ptr<SyncService> sync;
};

// The JSON text of each record by uid, and the uids of the records not "sincronizado".
template <class T>
std::map<QString, std::string> formsOf(store::Database &db, QStringList *unsynced = nullptr)
{
    // Keyed by uid, so two databases compare equal whatever order their queries return. Two
    // records with the same uid would fall into one entry, which is why the tests also compare
    // plain counts.
    std::map<QString, std::string> forms;
    for (const T &record : db.collection<T>().query().findAll()) {
        forms[record.uid] = record.toJson().dump();
        // A record with no status at all also counts as unsynced.
        if (unsynced && record.syncStatus != u"sincronizado"_s)
            unsynced->append(record.uid);
    }
    return forms;
}

// Gives the server's records the same shape as formsOf(), so the two maps compare directly and a
// difference in a single field shows up as different text.
std::map<QString, std::string> serverForms(const FakeVendorServer &server, const char *collection)
{
    std::map<QString, std::string> forms;
    for (const Json &record : server.records(QString::fromLatin1(collection)))
        forms[json::toQString(record["uid"])] = record.dump();
    return forms;
}

// Return uid to the quantity of each return movement.
std::map<QString, double> returnsOf(store::Database &db, QStringList *unsynced = nullptr)
{
    // A return can have several movements, so their quantities are added up under the return's
    // uid, starting from zero.
    std::map<QString, double> out;
    auto query = stockMovements(db).query();
    for (const StockMovement &movement :
         StockMovementQueryFilter::reasonStartsWith(query).findAll()) {
        // A movement without a return uid fails the test but is still gathered, under the empty
        // uid, so the remaining movements are read as well.
        EXPECT_TRUE(movement.returnUid.has_value());
        out[movement.returnUid.value_or(QString())] += movement.quantity;
        // Returns carry their own synced flag on the movement, separate from the status that
        // formsOf() reads.
        if (unsynced && !movement.returnSynced)
            unsynced->append(movement.returnUid.value_or(QString()));
    }
    return out;
}

// Holds the server and the catalogue both devices start from. The tests create their devices as
// local variables, so these are gone before the server is destroyed.
class TwoDevices : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Fixes the local zone so that dates do not depend on the machine; tzset() makes the C
        // library read the new value.
        qputenv("TZ", "America/Mexico_City");
        tzset();
        ASSERT_TRUE(server.listen());
        server.serveSync();
        server.seedRecord(u"sucursales"_s, {{"uid", "suc-01"},
                                            {"nombre", "Centro"},
                                            {"es_activa", true},
                                            {"almacen_por_defecto_uid", "alm-1"}});
        server.seedRecord(u"cajas"_s, {{"uid", "caja-1"},
                                       {"nombre", "Caja 1"},
                                       {"sucursal_uid", "suc-01"},
                                       {"es_activa", true}});
        server.seedRecords(u"almacenes"_s,
                           {{{"uid", "alm-1"}, {"nombre", "Principal"}, {"sucursal_uid", "suc-01"}},
                            {{"uid", "alm-2"}, {"nombre", "Bodega"}, {"sucursal_uid", "suc-01"}}});
        // The 500 units in alm-1 are far more than the tests sell and move, so stock never runs
        // short.
        server.seedRecord(
            u"productos"_s,
            {{"uid", "p1"},
             {"nombre", "Café"},
             {"stock_por_almacen", Json::array({{{"almacen_uid", "alm-1"}, {"cantidad", 500}}})},
             {"presentaciones", Json::array({{{"uid", "p1-pz"},
                                              {"nombre", "Pieza"},
                                              {"precio", "25.00"},
                                              {"es_predeterminada", true}}})}});
    }

    // Sales, customers, purchases and transfers: the same on both devices and the server, all
    // "sincronizado"; the returns: the same uids and quantities on both, all synced.
    void expectConverged(Device &a, Device &b)
    {
        // A is compared with B and then with the server, which covers B against the server as
        // well. Only the comparisons between devices collect unsynced uids, so the same records
        // are not gathered again in the second pass.
        QStringList unsynced;
        EXPECT_EQ(formsOf<Sale>(a.db(), &unsynced), formsOf<Sale>(b.db(), &unsynced));
        EXPECT_EQ(formsOf<Sale>(a.db()), serverForms(server, "ventas"));
        EXPECT_EQ(formsOf<Customer>(a.db(), &unsynced), formsOf<Customer>(b.db(), &unsynced));
        EXPECT_EQ(formsOf<Customer>(a.db()), serverForms(server, "clientes"));
        EXPECT_EQ(formsOf<Purchase>(a.db(), &unsynced), formsOf<Purchase>(b.db(), &unsynced));
        EXPECT_EQ(formsOf<Purchase>(a.db()), serverForms(server, "compras"));
        EXPECT_EQ(formsOf<Transfer>(a.db(), &unsynced), formsOf<Transfer>(b.db(), &unsynced));
        EXPECT_EQ(formsOf<Transfer>(a.db()), serverForms(server, "traspasos"));
        EXPECT_EQ(returnsOf(a.db(), &unsynced), returnsOf(b.db(), &unsynced));
        // On the server the returns are only counted; their quantities are compared between the
        // devices.
        EXPECT_EQ(returnsOf(a.db()).size(), server.records(u"devoluciones"_s).size());
        EXPECT_TRUE(unsynced.isEmpty()) << unsynced.join(u", "_s).toStdString();
    }

    FakeVendorServer server;
};

// Follows one record of each kind from A to B and a return from B to A, then syncs on with nothing
// new to show that repeated runs add nothing.
TEST_F(TwoDevices, WhatOneDeviceRecordsReachesTheOtherOnceAndStaysSingle)
{
    Device a(server);
    Device b(server);
    a.run();
    b.run();
    ASSERT_TRUE(products(b.db()).query().findFirst().has_value()) << "catalogue pulled";

    // A syncs before B, because B can only pull what A has already pushed.
    const Sale sale = a.sell(u"venta-a1"_s, 3);
    a.addCustomer(u"cli-a1"_s, u"Rosa Méndez"_s);
    a.buy(u"compra-a1"_s, 24);
    a.move(u"traspaso-a1"_s, 5);
    a.run();
    b.run();

    // Stops the test if the sale did not arrive, since the return below is made on B's copy of it.
    ASSERT_EQ(formsOf<Sale>(b.db()).count(sale.uid), 1u);
    EXPECT_EQ(formsOf<Customer>(b.db()).count(u"cli-a1"_s), 1u);
    EXPECT_EQ(formsOf<Purchase>(b.db()).count(u"compra-a1"_s), 1u);
    EXPECT_EQ(formsOf<Transfer>(b.db()).count(u"traspaso-a1"_s), 1u);

    // A return made on B goes back to A.
    b.giveBack(sale.uid, 1);
    // The order is reversed here: the return starts on B, so B has to push before A pulls.
    b.run();
    a.run();
    // The size is checked first because two empty maps would also compare equal.
    ASSERT_EQ(returnsOf(a.db()).size(), 1u);
    EXPECT_EQ(returnsOf(a.db()), returnsOf(b.db()));
    expectConverged(a, b);

    const std::size_t salesOnServer = server.records(u"ventas"_s).size();
    for (int i = 0; i < 5; ++i) {
        a.run();
        b.run();
    }
    EXPECT_EQ(server.records(u"ventas"_s).size(), salesOnServer);
    EXPECT_EQ(sales(a.db()).count(), 1);
    EXPECT_EQ(sales(b.db()).count(), 1);
    EXPECT_EQ(customers(b.db()).count(), 1);
    EXPECT_EQ(returnsOf(b.db()).size(), 1u);
    EXPECT_EQ(server.records(u"devoluciones"_s).size(), 1u);
    expectConverged(a, b);
    EXPECT_EQ(a.sync->mensaje(), std::nullopt);
    EXPECT_EQ(b.sync->mensaje(), std::nullopt);
}

// Both devices keep recording while requests are lost, and must still end with the same records,
// each held once.
TEST_F(TwoDevices, OneRequestInFiveLostAtRandomStillEndsEqualWithoutDuplicates)
{
    Device a(server, 500ms);
    Device b(server, 500ms);
    // The first sync runs before the faults begin, so both devices surely have the catalogue.
    a.run();
    b.run();

    // 0.2 is the one request in five of the test's name. The faults stay on to the end, so the
    // devices have to converge in spite of them.
    server.setRandomFaults(0.2, 20250614);
    int sold = 0;
    // Records are made in rounds 0 to 5 only. The other 14 rounds bring nothing new and serve to
    // carry over whatever earlier faults held back.
    for (int round = 0; round < 20; ++round) {
        // Records keep being made during the first rounds, on both devices.
        if (round < 6) {
            const QString n = QString::number(round);
            a.sell(u"venta-a"_s + n, 1);
            b.sell(u"venta-b"_s + n, 2);
            sold += 2;
            a.addCustomer(u"cli-a"_s + n, u"Cliente A "_s + n);
            b.buy(u"compra-b"_s + n, 10);
            a.move(u"traspaso-a"_s + n, 1);
            // Rounds 1, 3 and 5 return one of the two units of venta-b0, venta-b2 and venta-b4,
            // which makes the three returns expected below. B made those sales itself, so it need
            // not sync before returning them.
            if (round % 2 == 1)
                b.giveBack(u"venta-b"_s + QString::number(round - 1), 1);
        }
        a.run();
        b.run();
    }
    // Without a single fault the test would pass and prove nothing.
    EXPECT_GT(server.faultsInjected(), 0);

    expectConverged(a, b);
    // Two sales in each of six rounds make 12. A sale pushed again after a lost answer and stored
    // twice would raise this count.
    EXPECT_EQ(server.records(u"ventas"_s).size(), std::size_t(sold));
    EXPECT_EQ(sales(a.db()).count(), sold);
    EXPECT_EQ(sales(b.db()).count(), sold);
    EXPECT_EQ(server.records(u"clientes"_s).size(), 6u);
    EXPECT_EQ(server.records(u"compras"_s).size(), 6u);
    EXPECT_EQ(server.records(u"traspasos"_s).size(), 6u);
    EXPECT_EQ(server.records(u"devoluciones"_s).size(), 3u);
    EXPECT_EQ(returnsOf(a.db()).size(), 3u);
}

} // namespace
