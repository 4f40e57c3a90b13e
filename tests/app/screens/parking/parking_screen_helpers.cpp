/*
 * Builds the same car park on a fake server and in the device's local store, so that the screens
 * are tested over real requests and stored data. `SetUp` prepares the server, its clock and the
 * API client; `startLot` then copies the server's branch and products to the device and starts the
 * app, after which a screen can be opened. Tickets are put only on the server and reach a screen
 * when it loads them.
 */
#include "parking_screen_helpers.h"

#include "app/models/branch_schema.h"
#include "app/models/cash_cut_schema.h"
#include "app/models/cash_register_schema.h"
#include "app/providers/app_state.h"
#include "app/providers/auth_provider.h"
#include "app/providers/branch_provider.h"
#include "app/providers/cash_provider.h"
#include "app/providers/product_provider.h"
#include "app/repositories/local_store_service.h"
#include "app/repositories/product_repository.h"
#include "app/screens/parking/parking_screen.h"
#include "app/screens/parking/parking_stats_screen.h"
#include "app/services/api_service.h"
#include "platform/preferences/preferences.h"
#include "tests/support/run_task.h"
#include "tools/fake-vendor-server/demo_parking.h"

using namespace Qt::StringLiterals;

namespace parkingscreens {

void ParkingScreenTest::SetUp()
{
    CatalogScreenTest::SetUp();
    fixture.setBusiness(u"estacionamiento"_s);
    ASSERT_TRUE(server.listen());
    server.setAuthRequired(false);
    DemoParking::install(server);
    // `startLot` reads this record back without checking that it exists, so it has to be seeded
    // here.
    server.seedRecord(
        u"sucursales"_s,
        {{"uid", kBranch.toStdString()}, {"nombre", "Plaza Norte"}, {"es_activa", true}});
    DemoParking::seedTariffs(server.store());
    // The offset is the fixed time minus the real one, in seconds: with the real clock 60 s past
    // the fixed time it is -60. The server's clock starts at the fixed time and runs on from
    // there.
    DemoParking::setClockOffset(
        std::chrono::seconds(catalogscreens::fixedNow().millisecondsSinceEpoch() / 1000 -
                             QDateTime::currentSecsSinceEpoch()));
    fixture.api =
        std::make_unique<ApiService>(server.baseUrl(), *fixture.secureStore, *fixture.preferences);
}

void ParkingScreenTest::TearDown()
{
    CatalogScreenTest::TearDown();
    // The offset is shared by the whole process and would carry over into the next test.
    DemoParking::setClockOffset(std::chrono::seconds(0));
}

// Everything is stored before `start`, so the app finds its branch, catalogue and register when it
// comes up.
void ParkingScreenTest::startLot(const bool turno)
{
    store::Database &db = *fixture.localStore->store();
    Branch branch = Branch::fromJson(*server.record(u"sucursales"_s, kBranch));
    branchs(db).put(branch);
    LocalProductRepository products(db);
    for (const Json &json : server.records(u"productos"_s)) {
        const Product product = Product::fromJson(json);
        products.saveProduct(product);
        std::vector<ProductPresentation> units;
        // A product without "presentaciones" gives an empty list, which leaves it with no units.
        for (const Json &unit : json.value("presentaciones", Json::array()))
            units.push_back(ProductPresentation::fromJson(product.uid, unit));
        products.replacePresentationsForProduct(product.uid, units);
    }
    fixture.preferences->setString(BranchProvider::kSelectedBranchKey, kBranch);
    putRegister(kRegister, u"Caja caseta"_s, true, turno);
    start(UserRole::admin);
    // The tests use the branch, products and registers right after this call, so it waits for all
    // three.
    waitUntil([this] {
        return state().branches().currentBranch() && !state().products().products().empty() &&
               !state().cash().registers().empty();
    });
}

// `activa` and `abierta` are independent: an inactive register can have an open turn, which the
// tests use to check that it is passed over.
void ParkingScreenTest::putRegister(const QString &uid, const QString &name, const bool activa,
                                    const bool abierta)
{
    store::Database &db = *fixture.localStore->store();
    CashRegister caja;
    caja.uid = uid;
    caja.name = name;
    caja.branchId = kBranch;
    caja.isActive = activa;
    if (abierta) {
        CashCut cut;
        cut.uid = u"corte-"_s + uid;
        cut.registerId = uid;
        cut.branchId = kBranch;
        cut.openedAt = DateTime::now();
        cut.openedByUserId = u"1"_s;
        cashCuts(db).put(cut);
        // The turn and the register point at each other. Without this link the register would have
        // no current turn.
        caja.currentCutId = cut.uid;
    }
    cashRegisters(db).put(caja);
    // Once the app runs, its cash provider has to load the new register. Before that there is no
    // state to reload, and `start` comes later.
    if (root)
        runTask(state().cash().loadAll());
}

// The state is stored as given, and a "completado" ticket gets no exit time or total: a test that
// needs them edits the record.
QString ParkingScreenTest::putTicket(const QString &placa, const QString &estado, const int minutes,
                                     const QString &notas, const QString &uid)
{
    // Counts on across the tests of one run, so a test should use the returned uid and not expect
    // "t-1".
    static int serial = 0;
    const QString id = uid.isEmpty() ? u"t-%1"_s.arg(++serial) : uid;
    // Counted back on the server's clock: 95 minutes before 12:00 is an entry at 10:25.
    const QDateTime entrada = DemoParking::now().addSecs(-60LL * minutes);
    Json ticket = {{"uid", id.toStdString()},
                   {"sucursal_uid", kBranch.toStdString()},
                   {"placa", placa.toStdString()},
                   {"tarifa_uid", "estacionamiento-001"},
                   {"tarifa_nombre", "Hora o fracción"},
                   {"tarifa_precio", "20.00"},
                   {"notas", notas.toStdString()},
                   {"estado", estado.toStdString()},
                   {"entrada_en", entrada.toString(Qt::ISODateWithMs).toStdString()}};
    // The total is fixed whatever `minutes` says. It is two started hours at 20.00, which suits
    // the 90 and 95 minutes used with this state.
    if (estado == u"por_cobrar"_s) {
        ticket["cobro_preparado_en"] = DemoParking::now().toString(Qt::ISODateWithMs).toStdString();
        ticket["total_estimado"] = "40.00";
    }
    server.store().put(DemoParking::kCollection, id, std::move(ticket));
    return id;
}

// Returns null when the route shows some other page. Otherwise it waits for the first load, so
// tickets put before the call can be listed.
ParkingScreen *ParkingScreenTest::openParking()
{
    auto *screen = qobject_cast<ParkingScreen *>(open(u"/parking"_s));
    if (screen)
        waitUntil([screen] { return !screen->loading(); });
    return screen;
}

ParkingStatsScreen *ParkingScreenTest::openStats()
{
    auto *screen = qobject_cast<ParkingStatsScreen *>(open(u"/parking-stats"_s));
    if (screen)
        waitUntil([screen] { return !screen->loading(); });
    return screen;
}

} // namespace parkingscreens
