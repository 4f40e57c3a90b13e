// Two devices of one shop count one physical inventory on the demo server: each sees what the
// other captured, one applies it, and both pull the new stock and the adjustment back.

#include <gtest/gtest.h>

#include <ctime>

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "app/models/inventory_adjustment_schema.h"
#include "app/models/product_schema.h"
#include "app/models/stock_movement_schema.h"
#include "app/providers/inventory_provider.h"
#include "app/providers/app_state.h"
#include "app/providers/enterprise_provider.h"
#include "app/providers/product_provider.h"
#include "app/repositories/local_store_service.h"
#include "app/screens/physical_inventory/count_tab.h"
#include "app/screens/physical_inventory/physical_inventory_detail_screen.h"
#include "app/services/api_exception.h"
#include "app/services/api_service.h"
#include "app/services/physical_inventory_api.h"
#include "app/services/sync/sync_service.h"
#include "app/utils/app_transitions.h"
#include "tests/app/routes/shell_test_helpers.h"
#include "tests/app/screens/inventory/catalog_screen_helpers.h"
#include "tests/support/fake_vendor_server.h"
#include "tests/support/run_task.h"
#include "tools/fake-vendor-server/demo_catalog.h"
#include "tools/fake-vendor-server/demo_physical_inventory.h"

using namespace Qt::StringLiterals;

namespace {

const QString kCompany = u"tienda-demo"_s;
const QString kArroz = u"prod-arroz-1kg"_s;
const QString kCola = u"prod-refresco-cola-600"_s;

// One device: its own data folder, database and login, and the state tree of the shell.
struct Device
{
    Device(FakeVendorServer &server, const Json &user)
    {
        const auto [access, refresh] = server.issueTokens();
        token = access;
        counter = user;
        fixture.api = std::make_unique<ApiService>(server.baseUrl(), *fixture.secureStore,
                                                   *fixture.preferences);
        fixture.addLoggedUser(UserRole::admin);
        runTask(fixture.api->guardarTokens(access, kCompany, refresh));
        state = std::make_unique<AppState>(fixture.services(true), 0);
    }

    void sync() { runTask(state->sync().sincronizarTodo()); }
    double stockOf(const QString &uid)
    {
        const std::optional<Product> product =
            products(*fixture.localStore->store()).query().equalTo(u"uid", uid).findFirst();
        double total = 0;
        if (product) {
            for (const WarehouseStock &balance : product->stockBalances)
                total += balance.warehouseId == u"alm-matriz"_s ? balance.quantity : 0;
        }
        return total;
    }
    CountTab &tab(const QString &uid)
    {
        count = std::make_unique<CountTab>(*state, uid, 0, [] {});
        count->resize(1000, 700);
        count->show();
        EXPECT_TRUE(waitUntil([&] { return count->capturas().has_value(); }));
        return *count;
    }
    void scan(const QString &text)
    {
        QTest::keyClicks(count->field(), text);
        QTest::keyClick(count->field(), Qt::Key_Return);
        EXPECT_TRUE(waitUntil([&] { return !count->enviando() && count->ultima(); }));
        EXPECT_FALSE(count->fallo())
            << (count->fallo() ? count->fallo()->mensaje.toStdString() : std::string());
    }

    ShellFixture fixture;
    std::unique_ptr<AppState> state;
    std::unique_ptr<CountTab> count;
    QString token;
    Json counter;
};

TEST(PhysicalInventoryTwoDevices, CountApplyAndPullBack)
{
    qputenv("TZ", "America/Mexico_City");
    tzset();
    AppTransitions::setAnimationsDisabled(true);
    FakeVendorServer server;
    ASSERT_TRUE(server.listen());
    server.serveSync();
    seedDemoCatalog(server);
    const Json ana = {{"id", 1}, {"nombre", "Ana"}, {"apellido", "Demo"}};
    const Json luis = {{"id", 2}, {"nombre", "Luis"}, {"apellido", "Pérez"}};
    // Each device logged in with its own token; the token tells the counter.
    std::map<QString, Json> counters;
    DemoPhysicalInventory::install(server, [&counters](const FakeRequest &request) {
        const QString token = QString::fromUtf8(request.header("authorization").mid(7));
        return counters.contains(token) ? counters.at(token) : Json::object();
    });

    Device a(server, ana);
    Device b(server, luis);
    counters[a.token] = ana;
    counters[b.token] = luis;
    a.sync();
    b.sync();
    ASSERT_DOUBLE_EQ(a.stockOf(kArroz), 40);
    // The first pull brings the warehouses and categories the new count sheet offers.
    EXPECT_EQ(a.state->enterprise().warehouses().size(), 1u);
    EXPECT_EQ(b.state->enterprise().categories().size(), 6u);
    ASSERT_DOUBLE_EQ(b.stockOf(kCola), 96);
    ASSERT_TRUE(waitUntil([&] { return a.state->products().products().size() >= 40; }));
    ASSERT_TRUE(waitUntil([&] { return b.state->products().products().size() >= 40; }));

    PhysicalInventoryApi apiA(*a.fixture.api);
    const Json opened = runTask(apiA.create(u"todo"_s, u"alm-matriz"_s));
    const QString uid = QString::fromStdString(opened["uid"].get<std::string>());
    // A second count of the same warehouse is refused while this one is open.
    try {
        runTask(apiA.create(u"todo"_s, u"alm-matriz"_s));
        ADD_FAILURE() << "a second open count was accepted";
    } catch (const ApiException &e) {
        EXPECT_EQ(e.statusCode(), 409);
    }

    // Device A scans three bags of rice; device B finds the rice by name and scans a box of
    // twelve colas.
    a.tab(uid);
    a.scan(u"3*"_s + ean13(u"750100000001"_s));
    EXPECT_DOUBLE_EQ(a.count->ultima()->contadoTotal, 3);
    b.tab(uid);
    b.scan(u"arroz"_s);
    EXPECT_DOUBLE_EQ(b.count->ultima()->contadoTotal, 4);
    EXPECT_EQ(b.count->ultima()->etiqueta, u"Arroz blanco 1 kg · Pieza"_s);
    b.scan(ean13(u"750200000011"_s));
    EXPECT_EQ(b.count->ultima()->etiqueta, u"Refresco de cola 600 ml · Caja con 12"_s);

    // Each lists its own captures; the count holds both.
    runTask(a.count->_cargarCapturas());
    runTask(b.count->_cargarCapturas());
    EXPECT_EQ(a.count->capturas()->size(), 1u);
    EXPECT_EQ(b.count->capturas()->size(), 2u);
    const Json detail = runTask(PhysicalInventoryApi(*b.fixture.api).detail(uid));
    ASSERT_EQ(detail["productos"].size(), 2u);
    const Json &rice = detail["productos"][0];
    EXPECT_EQ(rice["producto_uid"], kArroz.toStdString());
    EXPECT_EQ(rice["contado"], 4.0);
    EXPECT_EQ(rice["sistema"], 40.0);
    EXPECT_EQ(rice["diferencia"], -36.0);
    EXPECT_EQ(rice["contado_por"], (Json{"Ana Demo", "Luis Pérez"}));
    EXPECT_EQ(detail["productos"][1]["contado"], 12.0);
    EXPECT_EQ(detail["resumen"]["contados"], 2);

    // Two bags are sold after the count; applying respects the sale.
    Json soldRice = *server.record(u"productos"_s, kArroz);
    soldRice["stock_por_almacen"][0]["cantidad"] = 38.0;
    server.seedRecord(u"productos"_s, soldRice);

    // Device A applies from the detail screen.
    PhysicalInventoryDetailScreen screen(*a.state, uid);
    screen.resize(1280, 720);
    screen.show();
    ASSERT_TRUE(waitUntil([&] { return screen.inventario().has_value(); }));
    QCoro::Task<void> applying = screen._aplicar((*screen.inventario())["resumen"]);
    ASSERT_TRUE(waitUntil(
        [&] { return catalogscreens::overlayButton(&screen, u"Aplicar diferencias"_s); }));
    catalogscreens::overlayButton(&screen, u"Aplicar diferencias"_s)->click();
    runTask(std::move(applying));
    ASSERT_EQ(screen.body(), PhysicalInventoryDetailScreen::Body::reviewOnly);
    EXPECT_EQ((*screen.inventario())["aplicado_por_nombre"], "Ana Demo");

    // Both devices pull the new stock and the adjustment.
    for (Device *device : {&a, &b}) {
        device->sync();
        EXPECT_DOUBLE_EQ(device->stockOf(kArroz), 2);
        EXPECT_DOUBLE_EQ(device->stockOf(kCola), 12);
        EXPECT_DOUBLE_EQ(device->stockOf(u"prod-frijol-negro-1kg"_s), 35);
        const auto adjustments =
            inventoryAdjustments(*device->fixture.localStore->store()).query().findAll();
        ASSERT_EQ(adjustments.size(), 1u);
        EXPECT_EQ(adjustments.front().warehouseId, u"alm-matriz"_s);
        EXPECT_EQ(adjustments.front().items.size(), 2u);
        // What the success message promised: the adjustment in "Ajustes de inventario" and its
        // lines in the kardex, named by the count's folio.
        const QString folio =
            u"Inventario físico #"_s + QString::number(detail["folio"].get<int>());
        EXPECT_EQ(adjustments.front().reason, folio);
        ASSERT_TRUE(
            waitUntil([&] { return device->state->inventory().adjustments().size() == 1; }));
        auto lines = stockMovements(*device->fixture.localStore->store()).query();
        QStringList kardex;
        for (const StockMovement &m :
             lines.equalTo(u"referenceId"_s, adjustments.front().uid).findAll())
            kardex.append(m.productId + u" "_s + QString::number(m.quantity) + u" → "_s +
                          QString::number(m.balanceAfter) + u" "_s + m.reason);
        EXPECT_EQ(kardex,
                  (QStringList{kArroz + u" -36 → 2 "_s + folio, kCola + u" -84 → 12 "_s + folio}));
    }
    // The catalogue of the state tree follows.
    ASSERT_TRUE(waitUntil([&] {
        const Product *p = b.state->products().productByUid(kArroz);
        return p && !p->stockBalances.empty() && p->stockBalances.front().quantity == 2;
    }));

    // Applied: no more captures.
    try {
        runTask(PhysicalInventoryApi(*b.fixture.api)
                    .capture(uid, std::nullopt, u"prod-arroz-1kg-base"_s, 1));
        ADD_FAILURE() << "a capture of an applied count was accepted";
    } catch (const ApiException &e) {
        EXPECT_EQ(e.statusCode(), 409);
    }
    AppTransitions::setAnimationsDisabled(false);
}

} // namespace
