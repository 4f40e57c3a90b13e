/*
 * Answers the till's calls from the server's record store, with no state of its own between
 * requests. The handlers read records, change a copy and put it back, so a change shows up in the
 * next call. Held tickets are pushed, pulled and deleted by uid, and suggestions are counted
 * afresh from the stored sales on each call. An online order goes from "listo" to "en_caja" when a
 * register takes it, and to "pagado" when applySale gets the sale that charges it. The sample
 * products have to be in the store before seed runs, because the order lines are built from them.
 */
#include "tools/fake-vendor-server/demo_pos.h"

#include <algorithm>
#include <map>
#include <set>
#include <vector>

#include <QDateTime>
#include <QString>
#include <QStringList>

#include "tests/support/fake_vendor_server.h"

namespace {

const QString kHeld = QStringLiteral("ventas_suspendidas");
const QString kOrders = QStringLiteral("pedidos_tienda");
const QString kSales = QStringLiteral("ventas");
// This prefix and kOrdersPath serve twice: install registers the route with them, and the handler
// cuts off their length to reach the uid. Both need the closing slash, or the first segment would
// come out empty.
const QString kHeldDelete = QStringLiteral("/api/ventas/suspendidas/delete/");
const QString kOrdersPath = QStringLiteral("/api/tienda/pedidos/");

// Gives an empty string when the value is not an object, the key is missing or the field is not
// text, so callers test isEmpty() instead of catching a type error.
QString posText(const Json &object, const char *key)
{
    return object.is_object() && object.contains(key) && object[key].is_string()
               ? QString::fromStdString(object[key].get<std::string>())
               : QString();
}

// Takes a price stored as a number or as text, such as "18.50". Text that does not parse and other
// types count as 0.
double posNumber(const Json &value)
{
    if (value.is_number())
        return value.get<double>();
    if (value.is_string())
        return QString::fromStdString(value.get<std::string>()).toDouble();
    return 0;
}

FakeResponse heldPush(FakeVendorServer &server, const FakeRequest &request)
{
    const Json body = request.json();
    // A body that is not an object becomes null and is refused by the array check below. An object
    // without the key counts as an empty list and gets a 200 with "creadas" at 0.
    const Json list = body.is_object() ? body.value("ventas_suspendidas", Json::array()) : Json();
    if (!list.is_array())
        return FakeResponse::json(400, {{"detail", "Se esperaba \"ventas_suspendidas\"."}});
    int created = 0;
    for (const Json &payload : list) {
        const QString uid = posText(payload, "uid");
        // A ticket without a uid is skipped without an entry in "errores", which stays empty; the
        // caller can tell only from a "creadas" lower than the number it sent.
        if (!uid.isEmpty() && server.store().put(kHeld, uid, payload))
            ++created;
    }
    return FakeResponse::json(200, {{"errores", Json::array()}, {"creadas", created}});
}

FakeResponse heldDelete(FakeVendorServer &server, const FakeRequest &request)
{
    // The uid is the first segment after the prefix, so ".../delete/abc/" and ".../delete/abc"
    // both give "abc".
    const QString uid = request.path.mid(kHeldDelete.size()).section(QLatin1Char('/'), 0, 0);
    if (uid.isEmpty() || !server.store().remove(kHeld, uid))
        return FakeResponse::json(404, {{"detail", "No encontrado."}});
    return FakeResponse::json(200, {{"detail", "Eliminada."}});
}

// Of the sales that hold any of `asked`, the share that also holds each other product.
FakeResponse soldTogether(const FakeVendorServer &server, const FakeRequest &request)
{
    const QStringList uids =
        request.queryValue(QStringLiteral("producto_uid")).split(u',', Qt::SkipEmptyParts);
    const std::set<QString> asked(uids.begin(), uids.end());
    // A missing or unreadable "limite" reads as 0 and is raised to 1, so the answer then holds at
    // most one suggestion.
    const int limit = std::max(1, request.queryValue(QStringLiteral("limite")).toInt());
    int withAsked = 0;
    std::map<QString, int> alongside;
    for (const Json &sale : server.records(kSales)) {
        // A set, so a product on two lines of one sale counts once and no share can pass 100
        // percent.
        std::set<QString> products;
        for (const Json &line : sale.value("detalles", Json::array()))
            products.insert(posText(line, "producto_uid"));
        const bool hasAsked = std::any_of(products.begin(), products.end(),
                                          [&asked](const QString &p) { return asked.contains(p); });
        if (!hasAsked)
            continue;
        ++withAsked;
        for (const QString &product : products) {
            // Lines without a product uid end up in the set as an empty string, which must not be
            // suggested.
            if (!product.isEmpty() && !asked.contains(product))
                ++alongside[product];
        }
    }
    std::vector<std::pair<QString, int>> ranked(alongside.begin(), alongside.end());
    // The map hands the products over in uid order and the stable sort keeps that order among
    // equal counts, so the same sales give the same ranking.
    std::stable_sort(ranked.begin(), ranked.end(),
                     [](const auto &a, const auto &b) { return a.second > b.second; });
    Json sugeridos = Json::array();
    for (const auto &[product, count] : ranked) {
        if (int(sugeridos.size()) == limit)
            break;
        // With 4 sales holding an asked product and 3 of them also holding this one, the share is
        // 100.0 * 3 / 4 = 75. A ranked product comes from a counted sale, so withAsked is at least
        // 1 here.
        sugeridos.push_back({{"producto_uid", product.toStdString()},
                             {"porcentaje", 100.0 * count / withAsked}});
    }
    return FakeResponse::json(200, {{"sugeridos", std::move(sugeridos)}});
}

// An order already at a register still counts, so it stays in the list and can be sent to a
// register again until it is paid.
bool chargeable(const Json &order)
{
    const QString state = posText(order, "estado");
    return state == QLatin1String("listo") || state == QLatin1String("en_caja");
}

FakeResponse ordersToCharge(const FakeVendorServer &server, const FakeRequest &request)
{
    const QString branch = request.queryValue(QStringLiteral("sucursal_uid"));
    Json results = Json::array();
    for (const Json &order : server.records(kOrders)) {
        // Without a branch in the query, the orders of every branch are listed.
        if (!chargeable(order) || (!branch.isEmpty() && posText(order, "sucursal_uid") != branch))
            continue;
        // The list leaves out the lines, which orderToRegister hands over when an order is taken.
        Json shown = order;
        shown.erase("items");
        results.push_back(std::move(shown));
    }
    return FakeResponse::json(200, {{"results", std::move(results)}});
}

FakeResponse orderToRegister(FakeVendorServer &server, const FakeRequest &request)
{
    // For ".../pedido-1041/a-caja/" the rest is "pedido-1041/a-caja/": segment 0 is the uid and
    // segment 1 the action.
    const QString rest = request.path.mid(kOrdersPath.size());
    const QString uid = rest.section(QLatin1Char('/'), 0, 0);
    if (rest.section(QLatin1Char('/'), 1, 1) != QLatin1String("a-caja"))
        return FakeResponse::json(404, {{"detail", "No encontrado."}});
    const Json *stored = server.record(kOrders, uid);
    if (!stored)
        return FakeResponse::json(404, {{"detail", "Pedido no encontrado."}});
    if (!chargeable(*stored))
        return FakeResponse::json(400, {{"detail", "El pedido ya fue cobrado."}});
    Json order = *stored;
    order["estado"] = "en_caja";
    const Json body = request.json();
    // The register of the latest call replaces the earlier one; a body that names none leaves
    // null.
    order["caja_uid"] = body.is_object() ? body.value("caja_uid", Json()) : Json();
    server.store().put(kOrders, uid, order);
    return FakeResponse::json(200, {{"pedido",
                                     {{"uid", order["uid"]},
                                      {"folio", order["folio"]},
                                      {"cliente_nombre", order["cliente_nombre"]},
                                      {"cliente_uid", order.value("cliente_uid", Json())}}},
                                    {"sucursal_uid", order["sucursal_uid"]},
                                    {"items", order["items"]}});
}

// One order line as the till takes it, from a product of the demo catalogue.
Json orderLine(const FakeVendorServer &server, const char *productUid, const double quantity,
               double &total)
{
    const Json *product = server.record(QStringLiteral("productos"), QLatin1String(productUid));
    // Null tells seed to leave the line out. Both early returns come before total is touched, so a
    // skipped line adds nothing to it.
    if (!product)
        return nullptr;
    const Json presentations = product->value("presentaciones", Json::array());
    if (!presentations.is_array() || presentations.empty())
        return nullptr;
    const Json &presentation = presentations.at(0);
    const double price = posNumber(presentation.value("precio", Json(0)));
    // Adds to the caller's running total. The line is marked as tax included, so no tax goes on
    // top.
    total += price * quantity;
    const QString tax = posText(*product, "impuesto_uid");
    return {{"productId", productUid},
            {"id", presentation.value("uid", Json())},
            {"name", product->value("nombre", Json(""))},
            {"price", price},
            {"image", ""},
            {"taxIncluded", true},
            {"taxRate", tax == QLatin1String("iva-16") ? 16.0 : 0.0},
            {"quantity", quantity},
            {"factorConversion", 1.0},
            {"unitSymbol", presentation.value("simbolo_unidad", Json("pz"))},
            {"isBulk", presentation.value("es_a_granel", Json(false))}};
}

} // namespace

// The handlers keep a reference to the server, so it must outlive its routes and stay at the same
// address.
void DemoPos::install(FakeVendorServer &server)
{
    server.route("POST", QStringLiteral("/api/ventas/suspendidas/push/"),
                 [&server](const FakeRequest &request) { return heldPush(server, request); });
    server.route("GET", QStringLiteral("/api/ventas/suspendidas/pull/"),
                 [&server](const FakeRequest &) {
                     Json list = Json::array();
                     for (const Json &entry : server.records(kHeld))
                         list.push_back(entry);
                     return FakeResponse::json(200, {{"ventas_suspendidas", std::move(list)}});
                 });
    server.routePrefix("DELETE", kHeldDelete,
                       [&server](const FakeRequest &request) { return heldDelete(server, request); });
    server.route("GET", QStringLiteral("/api/ventas/vendidos-juntos/"),
                 [&server](const FakeRequest &request) { return soldTogether(server, request); });
    server.route("GET", QStringLiteral("/api/tienda/pedidos/por-cobrar/"),
                 [&server](const FakeRequest &request) { return ordersToCharge(server, request); });
    // Shares its base path with the list of orders above; the method tells them apart, GET for the
    // list and POST for an order's action.
    server.routePrefix("POST", kOrdersPath, [&server](const FakeRequest &request) {
        return orderToRegister(server, request);
    });
}

void DemoPos::seed(FakeVendorServer &server)
{
    struct Order
    {
        const char *uid;
        int folio;
        const char *customer;
        const char *delivery;
        int minutesAgo;
        std::vector<std::pair<const char *, double>> lines;
    };
    const Order orders[] = {
        {"pedido-1041", 1041, "Mariana Ortiz", "recoger", 35,
         {{"prod-cafe-soluble-120g", 1}, {"prod-leche-entera-1l", 2}, {"prod-azucar-1kg", 1}}},
        {"pedido-1042", 1042, "Jorge Ramírez", "domicilio", 12,
         {{"prod-refresco-cola-2l", 2}, {"prod-atun-140g", 3}}},
    };
    for (const Order &order : orders) {
        double total = 0;
        Json items = Json::array();
        for (const auto &[product, quantity] : order.lines) {
            Json line = orderLine(server, product, quantity, total);
            if (!line.is_null())
                items.push_back(std::move(line));
        }
        // An order none of whose products are in the catalogue is not stored; one with some of
        // them keeps just those lines and their total.
        if (items.empty())
            continue;
        // The age is relative to the moment of seeding: 35 minutes become -2100 seconds.
        const QString created = QDateTime::currentDateTimeUtc()
                                    .addSecs(-60 * order.minutesAgo)
                                    .toString(Qt::ISODateWithMs);
        server.seedRecord(kOrders, {{"uid", order.uid},
                                    {"folio", order.folio},
                                    {"estado", "listo"},
                                    {"cliente_nombre", order.customer},
                                    {"total", QString::number(total, 'f', 2).toStdString()},
                                    {"entrega", order.delivery},
                                    {"pago", "en_tienda"},
                                    {"creado_en", created.toStdString()},
                                    {"sucursal_uid", "suc-matriz"},
                                    {"items", std::move(items)}});
    }
}

// Does nothing for a sale that names no online order or one the store does not hold. The state
// "pagado" fails chargeable, so the order leaves the list of those to charge and orderToRegister
// refuses it.
void DemoPos::applySale(FakeVendorServer &server, const Json &sale)
{
    const QString uid = posText(sale, "pedido_en_linea_uid");
    const Json *stored = uid.isEmpty() ? nullptr : server.record(kOrders, uid);
    if (!stored)
        return;
    Json order = *stored;
    order["estado"] = "pagado";
    order["venta_uid"] = sale.value("uid", Json());
    server.store().put(kOrders, uid, std::move(order));
}
