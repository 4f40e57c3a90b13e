#include "tools/fake-vendor-server/demo_company.h"

#include <memory>
#include <vector>

#include <QDate>
#include <QDateTime>

#include "tests/support/fake_vendor_server.h"

namespace {

std::string now()
{
    return QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs).toStdString();
}

QString textOf(const Json &body, const char *key)
{
    return body.is_object() && body.contains(key) && body[key].is_string()
               ? QString::fromStdString(body[key].get<std::string>())
               : QString();
}

// What "/api/inventario/config/" answers for a new grocery store.
Json initialSettings()
{
    return {
        {"prices_include_tax", true},
        {"allow_sale_without_stock", true},
        {"transferencias_dos_pasos", false},
        {"compras_con_orden", false},
        {"promociones_acumulables", false},
        {"compras_actualizan_costo", true},
        {"compras_ajuste_precio", "porcentaje"},
        {"apartado_anticipo_minimo_pct", "20.00"},
        {"apartado_dias", 30},
        {"apartado_penalizacion_pct", "0.00"},
        {"easy_mode_enabled", false},
        {"initial_setup_completed", true},
        {"business_type", "abarrotes"},
        {"moneda", "MXN"},
        {"hidden_module_routes", Json::array()},
        {"payment_methods",
         Json::array({{{"key", "efectivo"}, {"name", "Efectivo"}, {"iconKey", "efectivo"}},
                      {{"key", "tarjeta"}, {"name", "Tarjeta"}, {"iconKey", "tarjeta"}},
                      {{"key", "transferencia"},
                       {"name", "Transferencia"},
                       {"iconKey", "transferencia"}}})},
        {"units", Json::array()},
        {"production_recipes", Json::array()},
        {"seeded_business_types", Json::array({"abarrotes"})},
        {"loyalty_enabled", false},
        {"logo", nullptr},
        {"actualizado_en", now()},
    };
}

Json catalogs()
{
    return {
        {"almacenes",
         Json::array({{{"uid", "alm-matriz"},
                       {"nombre", "Almacén principal"},
                       {"sucursal_uid", "suc-matriz"}}})},
        {"impuestos", Json::array({{{"uid", "iva-16"},
                                    {"nombre", "IVA 16%"},
                                    {"porcentaje", "16.00"},
                                    {"es_activo", true}},
                                   {{"uid", "iva-0"},
                                    {"nombre", "IVA 0%"},
                                    {"porcentaje", "0.00"},
                                    {"es_activo", true}}})},
        {"proveedores", Json::array()},
        {"listas_precios", Json::array()},
        {"promociones", Json::array()},
        {"categorias", Json::array({{{"uid", "cat-abarrotes"}, {"nombre", "Abarrotes"}},
                                    {{"uid", "cat-bebidas"}, {"nombre", "Bebidas"}},
                                    {{"uid", "cat-lacteos"}, {"nombre", "Lácteos"}},
                                    {{"uid", "cat-limpieza"}, {"nombre", "Limpieza"}}})},
        {"unidades_medida", Json::array()},
        {"medicos", Json::array()},
        {"sync_timestamp", now()},
    };
}

// A date `days` from today as the server writes expiry dates.
std::string dayFromToday(const int days)
{
    return QDate::currentDate().addDays(days).toString(Qt::ISODate).toStdString();
}

Json demoPresentation(const std::string &productUid, const std::string &barcode, const double price,
                      const double cost)
{
    return {{"uid", "pres-" + productUid},
            {"nombre", "Pieza"},
            {"clave_unidad", "H87"},
            {"nombre_unidad", "Pieza"},
            {"simbolo_unidad", "pz"},
            {"factor_conversion", "1.000"},
            {"codigo_barras", barcode},
            {"precio", price},
            {"costo", cost},
            {"es_a_granel", false},
            {"es_vendible", true},
            {"es_comprable", true},
            {"es_predeterminada", true},
            {"es_activo", true},
            {"priceListPrices", Json::array()}};
}

// The demo catalogue: a few groceries with stock, two of them with lots near their expiry.
Json demoProducts()
{
    struct Item
    {
        const char *uid;
        const char *name;
        const char *category;
        const char *categoryUid;
        double stock;
        double price;
        double cost;
        const char *barcode;
    };
    const Item items[] = {
        {"demo-arroz", "Arroz 1 kg", "Abarrotes", "cat-abarrotes", 40, 32.5, 24, "7501000111206"},
        {"demo-frijol", "Frijol negro 1 kg", "Abarrotes", "cat-abarrotes", 3, 38, 29,
         "7501000112203"},
        {"demo-aceite", "Aceite vegetal 1 L", "Abarrotes", "cat-abarrotes", 0, 54.9, 41,
         "7501000113200"},
        {"demo-refresco", "Refresco de cola 600 ml", "Bebidas", "cat-bebidas", 96, 18, 12.4,
         "7501055300075"},
        {"demo-agua", "Agua natural 1.5 L", "Bebidas", "cat-bebidas", 4, 14, 8.5, "7501055310074"},
        {"demo-leche", "Leche entera 1 L", "Lácteos", "cat-lacteos", 30, 27.5, 21, "7501020515350"},
        {"demo-yogurt", "Yogurt natural 1 kg", "Lácteos", "cat-lacteos", 12, 46, 33,
         "7501020516357"},
        {"demo-cloro", "Cloro 1 L", "Limpieza", "cat-limpieza", 2, 19.5, 12, "7509546000022"},
    };
    Json products = Json::array();
    for (const Item &item : items) {
        Json product = {{"uid", item.uid},
                        {"nombre", item.name},
                        {"categoria", item.category},
                        {"categoria_uid", item.categoryUid},
                        {"impuesto_uid", "iva-16"},
                        {"es_activo", true},
                        {"tipo_producto", "producto"},
                        {"clave_unidad", "H87"},
                        {"nombre_unidad", "Pieza"},
                        {"simbolo_unidad", "pz"},
                        {"low_stock_threshold", 5},
                        {"stock_por_almacen",
                         Json::array({{{"almacen_uid", "alm-matriz"}, {"cantidad", item.stock}}})},
                        {"presentaciones", Json::array({demoPresentation(item.uid, item.barcode,
                                                                         item.price, item.cost)})}};
        const std::string uid = item.uid;
        if (uid == "demo-leche" || uid == "demo-yogurt") {
            product["rastrear_lotes"] = true;
            product["rastrear_caducidad"] = true;
            const bool milk = uid == "demo-leche";
            product["lotes"] = Json::array({{{"almacen_uid", "alm-matriz"},
                                             {"codigo_lote", milk ? "L-01" : "Y-01"},
                                             {"cantidad", milk ? 18 : 4},
                                             {"fecha_caducidad", dayFromToday(milk ? 5 : -3)}},
                                            {{"almacen_uid", "alm-matriz"},
                                             {"codigo_lote", milk ? "L-02" : "Y-02"},
                                             {"cantidad", milk ? 12 : 8},
                                             {"fecha_caducidad", dayFromToday(milk ? 24 : 12)}}});
        }
        products.push_back(std::move(product));
    }
    return products;
}

} // namespace

Json DemoCompany::usuario() const
{
    return {{"id", 1},
            {"nombre", firstName.toStdString()},
            {"apellido", lastName.toStdString()},
            {"email", email.toStdString()},
            {"es_admin", true},
            {"permisos", Json::array()},
            {"rol", "Administrador"},
            {"avatar", ""}};
}

void DemoCompany::install(FakeVendorServer &server)
{
    struct Account
    {
        QString company;
        QString schema;
        QString email;
        QString password;
        Json usuario;
    };
    auto accounts = std::make_shared<std::vector<Account>>();
    accounts->push_back({name, schema, email, password, usuario()});
    auto settings = std::make_shared<Json>(initialSettings());

    server.makePublic(QStringLiteral("/api/auth/google/"));
    server.makePublic(QStringLiteral("/api/auth/password/reset/request/"));
    server.makePublic(QStringLiteral("/api/public/empresas/registrar/"));

    server.route("POST", FakeVendorServer::kLoginPath, [&server, accounts](const FakeRequest &r) {
        const Json body = r.json();
        const QString company = textOf(body, "company_name").trimmed().toLower();
        const QString username = textOf(body, "username").trimmed().toLower();
        const QString password = textOf(body, "password");
        for (const Account &account : *accounts) {
            const bool companyMatches =
                company == account.company.toLower() || company == account.schema.toLower();
            const QString user = account.email.toLower();
            const bool userMatches =
                username == user || username == user.section(QLatin1Char('@'), 0, 0);
            if (!companyMatches || !userMatches || password != account.password)
                continue;
            const auto [access, refresh] = server.issueTokens();
            return FakeResponse::json(
                200, {{"access", access.toStdString()},
                      {"refresh", refresh.toStdString()},
                      {"empresa",
                       {{"schema", account.schema.toStdString()},
                        {"nombre", account.company.toStdString()}}},
                      {"usuario", account.usuario}});
        }
        return FakeResponse::json(
            400, {{"detail", "No se pudo iniciar sesión con las credenciales proporcionadas."}});
    });
    server.route("POST", QStringLiteral("/api/auth/google/"), [](const FakeRequest &) {
        return FakeResponse::json(
            400, {{"detail", "El servidor de demostración no acepta cuentas de Google."}});
    });
    server.route("POST", QStringLiteral("/api/auth/password/reset/request/"),
                 [](const FakeRequest &) {
                     return FakeResponse::json(200, {{"detail", "Enviado."}});
                 });
    server.route("POST", QStringLiteral("/api/public/empresas/registrar/"),
                 [accounts](const FakeRequest &r) {
                     const Json body = r.json();
                     const QString company = textOf(body, "nombre_empresa").trimmed();
                     QString slug = company.toLower();
                     slug.replace(QLatin1Char(' '), QLatin1Char('-'));
                     for (const Account &account : *accounts) {
                         if (account.schema == slug)
                             return FakeResponse::json(
                                 400, {{"detail", "Ya existe una empresa con ese nombre."}});
                     }
                     Json usuario = {{"id", static_cast<int>(accounts->size()) + 1},
                                     {"nombre", textOf(body, "nombre").toStdString()},
                                     {"apellido", textOf(body, "apellido").toStdString()},
                                     {"email", textOf(body, "email").toStdString()},
                                     {"es_admin", true},
                                     {"permisos", Json::array()},
                                     {"rol", "Administrador"}};
                     accounts->push_back({company, slug, textOf(body, "email"),
                                          textOf(body, "contrasena"), usuario});
                     return FakeResponse::json(201, {{"schema", slug.toStdString()}});
                 });

    // The profile of whoever the token belongs to is not tracked: the demo has one user.
    server.route("GET", QStringLiteral("/api/auth/perfil/"), [this](const FakeRequest &) {
        return FakeResponse::json(200, usuario());
    });

    server.route("GET", QStringLiteral("/api/inventario/config/"),
                 [settings](const FakeRequest &) { return FakeResponse::json(200, *settings); });
    server.route("POST", QStringLiteral("/api/inventario/config/"),
                 [settings](const FakeRequest &r) {
                     const Json body = r.json();
                     if (body.is_object()) {
                         for (const auto &[key, value] : body.items()) {
                             if (key != "catalogos_eliminados")
                                 (*settings)[key] = value;
                         }
                     }
                     (*settings)["actualizado_en"] = now();
                     return FakeResponse::json(200, *settings);
                 });
    server.route("GET", QStringLiteral("/api/inventario/catalogos/"),
                 [](const FakeRequest &) { return FakeResponse::json(200, catalogs()); });
    server.route("GET", QStringLiteral("/api/sucursales/sync/pull/"), [](const FakeRequest &) {
        return FakeResponse::json(
            200, {{"sucursales", Json::array({{{"uid", "suc-matriz"},
                                                {"nombre", "Matriz"},
                                                {"direccion", "Av. Juárez 120, Centro"},
                                                {"telefono", "55 1234 5678"},
                                                {"es_activa", true},
                                                {"almacen_por_defecto_uid", "alm-matriz"}}})},
                  {"sync_timestamp", now()}});
    });
    server.route("GET", QStringLiteral("/api/ventas/cajas/pull/"), [](const FakeRequest &) {
        return FakeResponse::json(200, {{"cajas", Json::array({{{"uid", "caja-1"},
                                                                 {"nombre", "Caja 1"},
                                                                 {"sucursal_uid", "suc-matriz"},
                                                                 {"es_activa", true}}})},
                                        {"sync_timestamp", now()}});
    });
    server.route("GET", QStringLiteral("/api/inventario/sync/pull/"), [](const FakeRequest &) {
        return FakeResponse::json(200, {{"productos", demoProducts()}, {"sync_timestamp", now()}});
    });
    server.route("GET", QStringLiteral("/api/notificaciones/avisos/"), [](const FakeRequest &) {
        return FakeResponse::json(200, {{"avisos", Json::array()}, {"ultimo", 0}});
    });
    server.serveSalesPush();

    // Every other synchronisation endpoint: nothing new on the server, every upload accepted.
    server.setFallback([](const FakeRequest &r) {
        if (r.method == "GET" && r.path.endsWith(QStringLiteral("/pull/")))
            return FakeResponse::json(200, {{"sync_timestamp", now()}});
        if (r.method == "POST" && r.path.endsWith(QStringLiteral("/push/")))
            return FakeResponse::json(200, {{"errores", Json::array()}});
        return FakeResponse::json(404, {{"detail", "No encontrado."}});
    });
}
