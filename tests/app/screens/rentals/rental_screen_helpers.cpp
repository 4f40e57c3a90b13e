/*
 * Sets up the shell's root for the rental tests against a fake vendor server and gives them ways
 * to open forms and plant contracts. SetUp seeds the server and points the fixture's API at it;
 * startShop then copies that shop to the device and starts the root, so a test calls it before it
 * opens a page. Contracts go straight into the server's store and reach a form only when it loads
 * them. Forms open either through the router and its guard or, when a test brings its own hooks,
 * directly on the page stack.
 */
#include "rental_screen_helpers.h"
#include "rental_shop_helpers.h"

#include <QDateTime>

#include "app/models/branch_schema.h"
#include "app/models/cash_cut_schema.h"
#include "app/models/cash_register_schema.h"
#include "app/models/customer_schema.h"
#include "app/models/warehouse_schema.h"
#include "app/providers/app_state.h"
#include "app/providers/auth_provider.h"
#include "app/providers/branch_provider.h"
#include "app/providers/cash_provider.h"
#include "app/providers/customer_provider.h"
#include "app/providers/product_provider.h"
#include "app/repositories/local_store_service.h"
#include "app/repositories/product_repository.h"
#include "app/routes/app_router.h"
#include "app/routes/my_app.h"
#include "app/routes/route_guard.h"
#include "app/screens/rentals/rental_form_screen.h"
#include "app/screens/rentals/rentals_screen.h"
#include "app/services/api_service.h"
#include "app/widgets/navigation/page_stack.h"
#include "platform/preferences/preferences.h"
#include "tests/support/run_task.h"
#include "tools/fake-vendor-server/demo_rentals.h"

using namespace Qt::StringLiterals;

namespace rentalscreens {

void RentalScreenTest::SetUp()
{
    CatalogScreenTest::SetUp();
    fixture.setBusiness(u"alquiladora"_s);
    // A failed listen ends SetUp here; GoogleTest then skips the test body but still runs
    // TearDown.
    ASSERT_TRUE(server.listen());
    server.setAuthRequired(false);
    rentalshop::seedServer(server);
    // The server's clock where the device's is.
    DemoRentals::setClockOffset(
        std::chrono::seconds(catalogscreens::fixedNow().millisecondsSinceEpoch() / 1000 -
                             QDateTime::currentSecsSinceEpoch()));
    // Built after listen() has succeeded, so that baseUrl() is the address of a running server.
    fixture.api =
        std::make_unique<ApiService>(server.baseUrl(), *fixture.secureStore, *fixture.preferences);
}

void RentalScreenTest::TearDown()
{
    CatalogScreenTest::TearDown();
    // The offset is set through the class and not through this test's server, so it outlives the
    // test; without the reset it would carry over to later tests in the same process.
    DemoRentals::setClockOffset(std::chrono::seconds(0));
}

void RentalScreenTest::startShop(const bool turno)
{
    // The device is filled before the root starts, so the providers' first load already finds the
    // branch, the articles and the register.
    rentalshop::seedDevice(fixture, server);
    start(UserRole::admin);
    waitUntil([this] {
        return state().branches().currentBranch() && !state().products().products().empty() &&
               !state().cash().registers().empty();
    });
    if (turno)
        openTurn();
}

void RentalScreenTest::openTurn()
{
    rentalshop::openTurn(fixture, server, state().auth().currentUser()->uid);
    // The turn is written to the device's database behind the cash provider's back, so the
    // provider has to reload before the screens can see it.
    runTask(state().cash().loadAll());
}

// Goes through the router as the app does, so the pushed page is a RouteGuard and the form is its
// content, read once the guard shows "page". Returns null when the page is no guard or its content
// is no rental form.
RentalFormScreen *RentalScreenTest::openForm(const std::optional<QString> &uid)
{
    // The contract's uid travels as the route's argument; an invalid QVariant stands for a new
    // contract.
    const RouteSettings settings{u"/rental-form"_s, {}, uid ? QVariant(*uid) : QVariant()};
    QWidget *page = AppRouter::build(state(), settings.name, settings);
    root->pageStack()->push(page, settings);
    auto *guard = qobject_cast<RouteGuard *>(page);
    if (!guard)
        return nullptr;
    waitUntil([&] { return guard->shown() == u"page"_s; });
    settleEvents();
    return qobject_cast<RentalFormScreen *>(guard->content());
}

// Builds the form without the router, so there is no guard to wait for and the caller's hooks can
// be passed in. The route settings are still given to the stack, which records the page under the
// same name and argument.
RentalFormScreen *RentalScreenTest::openFormWith(const std::optional<QString> &uid,
                                                 RentalFormHooks hooks)
{
    const RouteSettings settings{u"/rental-form"_s, {}, uid ? QVariant(*uid) : QVariant()};
    auto *screen = new RentalFormScreen(state(), uid, std::move(hooks));
    root->pageStack()->push(screen, settings);
    settleEvents();
    return screen;
}

RentalsScreen *RentalScreenTest::openRentals()
{
    return qobject_cast<RentalsScreen *>(open(u"/rentals"_s));
}

// Writes a whole record into the server's store, without a request. `charged` marks the article
// line and `depositCharged` the deposit line, each on its own. The counter is static and goes on
// across tests of one process: its first call gives "r-1" with the folio ending in T1.
QString RentalScreenTest::putContract(const QString &estado, const double deposito,
                                      const bool depositCharged, const double articles,
                                      const bool charged)
{
    static int serial = 0;
    const QString uid = u"r-%1"_s.arg(++serial);
    // Quantities are strings with three decimals and prices strings with two: 2 articles are
    // stored as "2.000" at "15.00".
    Json lines = Json::array({{{"uid", (uid + u"-l1"_s).toStdString()},
                               {"tipo", "articulo"},
                               {"producto_uid", "renta-silla-plegable"},
                               {"presentacion_uid", "renta-silla-plegable-base"},
                               {"nombre", "Silla plegable blanca"},
                               {"cantidad", QString::number(articles, 'f', 3).toStdString()},
                               {"precio_unitario", "15.00"},
                               {"cantidad_devuelta", nullptr},
                               {"cobrado", charged},
                               {"venta_uid", ""},
                               {"costo_reposicion", "350.00"}}});
    // The deposit is charged as a line of its own, 1.000 at its amount, so a contract without one
    // has just the article line.
    if (deposito > 0)
        lines.push_back({{"uid", (uid + u"-deposito"_s).toStdString()},
                         {"tipo", "deposito"},
                         {"producto_uid", "renta-deposito"},
                         {"presentacion_uid", "renta-deposito-base"},
                         {"nombre", "Depósito en garantía"},
                         {"cantidad", "1.000"},
                         {"precio_unitario", QString::number(deposito, 'f', 2).toStdString()},
                         {"cantidad_devuelta", nullptr},
                         {"cobrado", depositCharged},
                         {"venta_uid", ""},
                         {"costo_reposicion", "0.00"}});
    // The stamps follow `estado`: "reservada" and "cancelada" have neither, "devuelta" has both
    // the delivery and the return, and another state has the delivery alone.
    Json record = {
        {"uid", uid.toStdString()},
        {"folio", (u"REN-250610-T%1"_s.arg(serial)).toStdString()},
        {"sucursal_uid", kBranch.toStdString()},
        {"cliente_uid", nullptr},
        {"cliente_nombre", "Eva Ruiz"},
        {"cliente_telefono", "55 2020 3030"},
        {"estado", estado.toStdString()},
        {"inicio", "2025-06-10T16:00:00.000Z"},
        {"fin", "2025-06-12T16:00:00.000Z"},
        {"dias", 2},
        {"deposito", QString::number(deposito, 'f', 2).toStdString()},
        {"direccion_entrega", ""},
        {"notas", ""},
        {"entregada_en", estado == u"reservada"_s || estado == u"cancelada"_s
                             ? Json()
                             : Json("2025-06-10T16:05:00.000Z")},
        {"devuelta_en", estado == u"devuelta"_s ? Json("2025-06-12T15:00:00.000Z") : Json()},
        {"deposito_devuelto_en", nullptr},
        {"detalles", std::move(lines)}};
    server.store().put(DemoRentals::kCollection, uid, std::move(record));
    return uid;
}

} // namespace rentalscreens
