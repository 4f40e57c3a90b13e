/*
 * Turns a fake vendor server into a working demo shop and answers logins for its own account and
 * for the companies registered while it runs. install hooks in the feature modules, adds sample
 * data when seed is set, and then adds the login, Google, password reset and notification routes.
 * Login and the per-company lookups share one account list, made of the company's own fields
 * followed by m_registered; toJson and fromJson save and restore both parts. Sales pushed as
 * "ventas" go through demoApplySale, which separates rentals from ordinary sales. The steps in
 * install depend on their order, since some work on data or push handlers that earlier ones put in
 * place.
 */
#include "tools/fake-vendor-server/demo_company.h"

#include <memory>
#include <vector>

#include "tests/support/fake_vendor_server.h"
#include "tools/fake-vendor-server/demo_adjustments.h"
#include "tools/fake-vendor-server/demo_cash.h"
#include "tools/fake-vendor-server/demo_catalog.h"
#include "tools/fake-vendor-server/demo_customers.h"
#include "tools/fake-vendor-server/demo_downloads.h"
#include "tools/fake-vendor-server/demo_physical_inventory.h"
#include "tools/fake-vendor-server/demo_pos.h"
#include "tools/fake-vendor-server/demo_purchases.h"
#include "tools/fake-vendor-server/demo_quotes_layaways.h"
#include "tools/fake-vendor-server/demo_registration.h"
#include "tools/fake-vendor-server/demo_attendance.h"
#include "tools/fake-vendor-server/demo_parking.h"
#include "tools/fake-vendor-server/demo_rentals.h"
#include "tools/fake-vendor-server/demo_reports.h"
#include "tools/fake-vendor-server/demo_sale_stock.h"
#include "tools/fake-vendor-server/demo_sales.h"
#include "tools/fake-vendor-server/demo_transfers.h"

namespace {

// A body that is not an object, a missing key, a null and a number all give an empty string, so
// callers test only for emptiness and need no type checks of their own.
QString demoTextOf(const Json &body, const char *key)
{
    return body.is_object() && body.contains(key) && body[key].is_string()
               ? QString::fromStdString(body[key].get<std::string>())
               : QString();
}

// What "/api/inventario/config/" answers for the demo grocery store: a new company's settings,
// with the setup done as a grocery.
Json initialSettings()
{
    // Starts from the registration module's settings, so a field added there reaches the demo shop
    // too; only the keys set below differ.
    Json settings = DemoRegistration::newCompanySettings();
    settings["initial_setup_completed"] = true;
    settings["business_type"] = "abarrotes";
    settings["seeded_business_types"] = Json::array({"abarrotes"});
    // The shop's units of measure, the ones its catalogue sells in (the product editor offers
    // them from the first session).
    settings["units"] = Json::array({{{"key", "H87"}, {"name", "Pieza"}, {"symbol", "pz"}},
                                     {{"key", "KGM"}, {"name", "Kilogramo"}, {"symbol", "kg"}},
                                     {{"key", "XBX"}, {"name", "Caja"}, {"symbol", "cja"}},
                                     {{"key", "LTR"}, {"name", "Litro"}, {"symbol", "l"}}});
    return settings;
}

// A sale the demo server takes moves its stock as the device's store does (demo_sale_stock.h);
// a rental's sale charges its contract instead, whose articles come back.
void demoApplySale(FakeVendorServer &server, const Json &sale, const bool created)
{
    // The early return keeps a rental's sale away from the register, parking and stock steps
    // below, so its articles are not also moved as sold goods.
    if (DemoRentals::isRentalSale(sale)) {
        DemoRentals::applySale(server, sale, created);
        return;
    }
    // The register step runs just for a sale that this push created, so pushing the same sale
    // again does not apply it twice. Parking and stock are called either way and receive the flag.
    if (created)
        DemoPos::applySale(server, sale);
    if (DemoParking::isParkingSale(sale))
        DemoParking::applySale(server, sale, created);
    DemoSaleStock::salePushed(server, sale, created);
}

} // namespace

Json DemoCompany::usuario() const
{
    // The id is a number here, and the reports turn it into the text key "1".
    return {{"id", 1},
            {"nombre", firstName.toStdString()},
            {"apellido", lastName.toStdString()},
            {"email", email.toStdString()},
            {"es_admin", true},
            {"permisos", Json::array()},
            {"rol", "Administrador"},
            {"avatar", avatar.toStdString()}};
}

Json DemoCompany::toJson() const
{
    // The keys written here are the ones fromJson reads; renaming one on a single side would lose
    // that field on the next load.
    Json registered = Json::array();
    for (const Account &account : *m_registered) {
        registered.push_back({{"company", account.company.toStdString()},
                              {"schema", account.schema.toStdString()},
                              {"email", account.email.toStdString()},
                              {"password", account.password.toStdString()},
                              {"usuario", account.usuario},
                              {"eliminacion", account.eliminacion.toStdString()}});
    }
    return {{"name", name.toStdString()},           {"schema", schema.toStdString()},
            {"email", email.toStdString()},         {"password", password.toStdString()},
            {"firstName", firstName.toStdString()}, {"lastName", lastName.toStdString()},
            {"avatar", avatar.toStdString()},       {"eliminacion", eliminacion.toStdString()},
            {"registered", std::move(registered)}};
}

bool DemoCompany::fromJson(const Json &state)
{
    // Schema and password are required, and both are checked before the first assignment, so a
    // refused state leaves the object as it was.
    if (!state.is_object() || demoTextOf(state, "schema").isEmpty() ||
        demoTextOf(state, "password").isEmpty())
        return false;
    name = demoTextOf(state, "name");
    schema = demoTextOf(state, "schema");
    email = demoTextOf(state, "email");
    password = demoTextOf(state, "password");
    firstName = demoTextOf(state, "firstName");
    lastName = demoTextOf(state, "lastName");
    avatar = demoTextOf(state, "avatar");
    eliminacion = demoTextOf(state, "eliminacion");
    // The list is emptied in place rather than replaced, because the handlers made by install hold
    // the same pointer and would go on reading the old list. A state without a "registered" array
    // leaves it empty and still loads.
    m_registered->clear();
    if (const auto list = state.find("registered"); list != state.end() && list->is_array()) {
        for (const Json &account : *list) {
            m_registered->push_back({demoTextOf(account, "company"), demoTextOf(account, "schema"),
                                     demoTextOf(account, "email"), demoTextOf(account, "password"),
                                     account.value("usuario", Json::object()),
                                     demoTextOf(account, "eliminacion")});
        }
    }
    return true;
}

void DemoCompany::install(FakeVendorServer &server, const bool seed)
{
    // The demo's own user first, then the companies registered while it runs.
    const auto accounts = [this, registered = m_registered] {
        // Built anew on each call, so a request sees companies registered or restored after
        // install. The lambda reads the fields through this, so the DemoCompany must outlive the
        // server's handlers.
        std::vector<Account> all{{name, schema, email, password, usuario(), eliminacion}};
        all.insert(all.end(), registered->begin(), registered->end());
        return all;
    };
    // The user of the company a request names (the demo's own without a name).
    const auto userOf = [accounts](const FakeRequest &request) {
        // Trimmed and lowercased to match the comparison below: " Tienda1 " finds the schema
        // "tienda1".
        const QString schema =
            QString::fromUtf8(request.header("x-company-name")).trimmed().toLower();
        for (const Account &account : accounts()) {
            if (schema.isEmpty() || account.schema.toLower() == schema)
                return account.usuario;
        }
        // An unknown company gets an empty object, not the demo's user; the reports then list no
        // staff for it.
        return Json(Json::object());
    };

    server.serveSync();
    installProductPush(server);
    server.setPushApplied(QStringLiteral("ventas"), demoApplySale);
    DemoSales::install(server);
    // Without seed the handlers are still installed, but the settings, catalogue and history stay
    // as the server already has them.
    if (seed) {
        server.setSettings(initialSettings());
        seedDemoCatalog(server);
        DemoPos::seed(server);
        DemoPhysicalInventory::seedSamples(server);
        DemoSales::seedHistory(server);
    }
    DemoPos::install(server);
    DemoCash::install(server, seed);
    DemoQuotesLayaways::install(server, seed);
    DemoCustomers::install(server, seed);

    DemoDownloads::install(server);
    DemoRentals::install(server);
    if (seed)
        DemoRentals::addRentalShop(server, *this);
    DemoParking::install(server);
    DemoAttendance::install(server);
    if (seed) {
        DemoParking::addParkingLot(server, *this);
        DemoAttendance::seedStaff(server.store());
    }
    DemoPurchases::install(server, seed);
    DemoAdjustments::install(server);
    DemoTransfers::install(server, seed);
    // Placed below the sales, purchases, adjustments and transfers installs because it wraps their
    // push steps; a step set for the same documents after this call would replace the wrapper or
    // go around it.
    keepFirstStockOfNewProducts(server);
    // The reports name the staff of the company a request asks for: its one user.
    DemoReports::install(server, seed, [userOf](const FakeRequest &request) {
        const Json usuario = userOf(request);
        // Trimming removes the joining space when either part of the name is missing.
        const QString name =
            (demoTextOf(usuario, "nombre") + u' ' + demoTextOf(usuario, "apellido")).trimmed();
        const Json &id = usuario.value("id", Json());
        // A numeric id 7 becomes "7" and a text id is kept as it is. Anything else gives an empty
        // key, and so no users; a user with an id but no name is listed under the id.
        const QString key =
            id.is_number_integer() ? QString::number(id.get<qint64>()) : demoTextOf(usuario, "id");
        return key.isEmpty() ? DemoReports::Users{}
                             : DemoReports::Users{{key, name.isEmpty() ? key : name}};
    });
    // Runs after the seeding steps above, so that the sales they added are already present to be
    // booked.
    if (seed) {
        // The sample shop's stock already has its seeded sales in it; their costs are today's.
        DemoSaleStock::bookPresentSales(server, QStringLiteral("ventas"));
        DemoSaleStock::bookPresentSales(server, DemoReports::kHistory);
    }
    // A client calls these three before it has logged in, so they must answer without a session.
    server.makePublic(QStringLiteral("/api/auth/google/"));
    server.makePublic(QStringLiteral("/api/auth/password/reset/request/"));
    server.makePublic(QStringLiteral("/api/public/empresas/registrar/"));

    server.route("POST", FakeVendorServer::kLoginPath, [&server, accounts](const FakeRequest &r) {
        const Json body = r.json();
        // Company and user name ignore case and outer spaces, while the password is compared
        // exactly as sent.
        const QString company = demoTextOf(body, "company_name").trimmed().toLower();
        const QString username = demoTextOf(body, "username").trimmed().toLower();
        const QString password = demoTextOf(body, "password");
        for (const Account &account : accounts()) {
            // Either the shop's display name or its schema is accepted as the company.
            const bool companyMatches =
                company == account.company.toLower() || company == account.schema.toLower();
            const QString user = account.email.toLower();
            // The user may type the whole email or just the part before the @: for an email
            // starting "ana@", both "ana" and "ANA" match.
            const bool userMatches =
                username == user || username == user.section(QLatin1Char('@'), 0, 0);
            // All three values must fit the same account, so one email registered with two
            // companies logs in to the one named.
            if (!companyMatches || !userMatches || password != account.password)
                continue;
            // Checked after the credentials match, so the suspension notice goes only to someone
            // who gave the right password, and no tokens are issued.
            if (!account.eliminacion.isEmpty()) {
                return FakeResponse::json(
                    403, {{"detail", "La cuenta de esta empresa está suspendida: su eliminación "
                                     "está programada. Para cancelarla, entra desde la web."}});
            }
            const auto [access, refresh] = server.issueTokens();
            return FakeResponse::json(200, {{"access", access.toStdString()},
                                            {"refresh", refresh.toStdString()},
                                            {"empresa",
                                             {{"schema", account.schema.toStdString()},
                                              {"nombre", account.company.toStdString()}}},
                                            {"usuario", account.usuario}});
        }
        // The answer is the same whichever value was wrong.
        return FakeResponse::json(
            400, {{"detail", "No se pudo iniciar sesión con las credenciales proporcionadas."}});
    });
    server.route("POST", QStringLiteral("/api/auth/google/"), [](const FakeRequest &) {
        return FakeResponse::json(
            400, {{"detail", "El servidor de demostración no acepta cuentas de Google."}});
    });
    server.route("POST", QStringLiteral("/api/auth/password/reset/request/"),
                 [](const FakeRequest &) {
                     // The request is not read and nothing is sent; every address gets the same
                     // answer.
                     return FakeResponse::json(200, {{"detail", "Enviado."}});
                 });
    // Registration, the initial setup, the sample catalogues and the profile calls.
    DemoRegistration::install(server, *this);
    // The counter of a physical inventory is the administrator of the company a request names.
    DemoPhysicalInventory::install(server, userOf);
    server.route("GET", QStringLiteral("/api/notificaciones/avisos/"), [](const FakeRequest &) {
        return FakeResponse::json(200, {{"avisos", Json::array()}, {"ultimo", 0}});
    });
}
