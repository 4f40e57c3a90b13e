/*
 * Serves the purchase orders of the demo server and seeds its sample orders and purchases.
 * createOrder checks the whole request before it stores a draft, listOrders filters the stored
 * orders by state, and orderAction reads one order, marks it as sent or cancels it. They work on
 * the same collection in the server's record store, where an order carries its lines, its
 * estimated total and its state. seedPurchases writes orders in five states with the purchases
 * that match the received ones, and needs the sample shop's central supplier to be there already.
 */
#include "tools/fake-vendor-server/demo_purchases.h"

#include <algorithm>
#include <vector>

#include <QDateTime>
#include <QUrl>

#include "tests/support/fake_vendor_server.h"
#include "tools/fake-vendor-server/demo_purchases_common.h"

namespace {

// Reads the number after the last dash: "OC-0005" gives 5. A folio without a number there gives 0,
// so it never raises the highest number that createOrder looks for.
int folioNumber(const QString &folio)
{
    return folio.section(QLatin1Char('-'), -1).toInt();
}

// The name of the unit a line of factor 1 is ordered in: the product's presentation of one.
QString basePresentationName(const Json &product)
{
    for (const Json &presentation : product.value("presentaciones", Json::array())) {
        if (demopurchases::numberOf(presentation, {"factor_conversion"}) == 1)
            return demopurchases::textOf(presentation, {"nombre"});
    }
    // Used when the product has no presentation of factor 1, so the order line still names a unit.
    return QStringLiteral("Pieza");
}

} // namespace

namespace demopurchases {

FakeResponse listOrders(const FakeVendorServer &server, const FakeRequest &request)
{
    // Several states may be asked for at once, as in "borrador,enviada". With none given, the
    // filter lets every order through.
    const QStringList states =
        request.queryValue(QStringLiteral("estado")).split(QLatin1Char(','), Qt::SkipEmptyParts);
    bool sizeOk = false;
    int pageSize = request.queryValue(QStringLiteral("page_size")).toInt(&sizeOk);
    // A size that is missing, unreadable, zero or negative falls back to 50.
    if (!sizeOk || pageSize <= 0)
        pageSize = 50;
    std::vector<Json> orders;
    // The elements are moved from, which relies on records() handing back a list of its own and
    // not the stored records.
    for (Json &order : server.records(DemoPurchases::kOrders)) {
        if (states.isEmpty() || states.contains(textOf(order, {"estado"})))
            orders.push_back(std::move(order));
    }
    // Newest first.
    std::sort(orders.begin(), orders.end(), [](const Json &a, const Json &b) {
        // The dates are compared as text, which follows time only while they share one layout that
        // starts with the year; createOrder and seedPurchases both take theirs from nowIso. Orders
        // with equal dates come in no set order.
        return textOf(a, {"fecha"}) > textOf(b, {"fecha"});
    });
    Json results = Json::array();
    for (std::size_t i = 0; i < orders.size() && int(i) < pageSize; ++i)
        results.push_back(orders[i]);
    // The count covers every order that matched, not just those returned: 5 matches with a page
    // size of 2 give a count of 5 and 2 results.
    return FakeResponse::json(200, {{"count", orders.size()}, {"results", std::move(results)}});
}

// Nothing is stored until the supplier, the warehouse and each line have passed, so a refused
// request leaves no partial order behind.
FakeResponse createOrder(FakeVendorServer &server, const FakeRequest &request)
{
    const Json body = request.json();
    const QString supplier = textOf(body, {"proveedor_uid"});
    const QString warehouse = textOf(body, {"almacen_uid"});
    if (!server.record(kSuppliers, supplier))
        return FakeResponse::json(400, errorAnswer("El proveedor de la orden no existe."));
    if (!server.record(kWarehouses, warehouse))
        return FakeResponse::json(400, errorAnswer("El almacén de la orden no existe."));
    // The contains test has to come first, because [] on a const object must not be used with a
    // missing key.
    if (!body.contains("detalles") || !body["detalles"].is_array() || body["detalles"].empty())
        return FakeResponse::json(400, errorAnswer("La orden no tiene productos."));
    Json lines = Json::array();
    double total = 0;
    for (const Json &line : body["detalles"]) {
        const QString productUid = textOf(line, {"producto_uid"});
        const Json *product = server.record(kProducts, productUid);
        if (!product)
            return FakeResponse::json(400, errorAnswer("Un producto de la orden no existe."));
        const double quantity = numberOf(line, {"cantidad_pedida"});
        const double cost = numberOf(line, {"costo_unitario"});
        // Written as a negation so that a quantity that is not a number is refused too. A cost of
        // zero is allowed.
        if (!(quantity > 0) || cost < 0)
            return FakeResponse::json(
                400, errorAnswer("Cada producto de la orden necesita una cantidad mayor a cero y "
                                 "un costo no negativo."));
        total += quantity * cost;
        // The product's name is copied into the line, so the order keeps it if the product is
        // renamed later. Factor 1 means that quantity and cost are per single unit, and nothing
        // has been received yet.
        lines.push_back({{"producto_uid", productUid.toStdString()},
                         {"nombre_producto", textOf(*product, {"nombre"}).toStdString()},
                         {"presentacion_nombre", basePresentationName(*product).toStdString()},
                         {"cantidad_pedida", QString::number(quantity).toStdString()},
                         {"cantidad_recibida", "0"},
                         {"factor_conversion", "1"},
                         {"costo_unitario", money(cost)}});
    }
    // Takes the highest folio in use and not the number of orders, so a gap in the numbering
    // cannot lead to a repeated folio. Cancelled orders count as well.
    int last = 0;
    for (const Json &order : server.records(DemoPurchases::kOrders))
        last = std::max(last, folioNumber(textOf(order, {"folio"})));
    const qint64 stamp = server.store().tick();
    // After the samples, whose last folio is OC-0005, the next is padded to four digits as
    // OC-0006; past 9999 it simply grows longer. The uid is unique only as long as tick() does not
    // repeat a value.
    Json order = {
        {"uid", QStringLiteral("oc-%1").arg(stamp).toStdString()},
        {"folio", QStringLiteral("OC-%1").arg(last + 1, 4, 10, QLatin1Char('0')).toStdString()},
        {"estado", "borrador"},
        {"fecha", nowIso().toStdString()},
        {"proveedor_uid", supplier.toStdString()},
        {"proveedor_nombre", supplierName(server, supplier).toStdString()},
        {"almacen_uid", warehouse.toStdString()},
        {"almacen_nombre", warehouseName(server, warehouse).toStdString()},
        {"total_estimado", money(total)},
        {"motivo_cancelacion", nullptr},
        {"detalles", std::move(lines)}};
    server.seedRecord(DemoPurchases::kOrders, order);
    return FakeResponse::json(201, order);
}

// "/api/ordenes-compra/<uid>/" and "/api/ordenes-compra/<uid>/<action>/".
FakeResponse orderAction(FakeVendorServer &server, const FakeRequest &request)
{
    // Segments as sent: an order's uid may hold a "/" of its own, percent-encoded.
    const QStringList parts =
        request.rawPath.mid(kOrdersPath.size()).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    // Empty segments were dropped by the split, so a closing slash makes no difference: one part
    // is the order itself, two are an order and an action.
    if (parts.isEmpty() || parts.size() > 2)
        return FakeResponse::json(404, errorAnswer("No encontrado."));
    // Decoded only after the split: "a%2Fb/enviar/" gives the uid "a/b" and the action "enviar".
    // Decoding first would cut that uid in two.
    const QString uid = QUrl::fromPercentEncoding(parts.first().toUtf8());
    const Json *stored = server.record(DemoPurchases::kOrders, uid);
    if (!stored)
        return FakeResponse::json(404, errorAnswer("No se encontró la orden de compra."));
    if (request.method == "GET" && parts.size() == 1)
        return FakeResponse::json(200, *stored);
    // Reached by a GET with an action, a POST without one and any other method, though only for an
    // order that exists, since the lookup above answers first.
    if (request.method != "POST" || parts.size() != 2)
        return FakeResponse::json(405, errorAnswer("Método no permitido."));
    // The changes go to a copy, so the refusals below leave the stored order as it was.
    Json order = *stored;
    const QString state = textOf(order, {"estado"});
    if (parts[1] == QStringLiteral("enviar")) {
        if (state != QStringLiteral("borrador"))
            return FakeResponse::json(
                409, errorAnswer("Solo una orden en borrador puede marcarse como enviada."));
        order["estado"] = "enviada";
    } else if (parts[1] == QStringLiteral("cancelar")) {
        bool received = false;
        // A single line with something received is enough to block the cancellation, even while
        // the state still says "enviada".
        for (const Json &line : order["detalles"])
            received = received || numberOf(line, {"cantidad_recibida"}) > 0;
        if ((state != QStringLiteral("borrador") && state != QStringLiteral("enviada")) || received)
            return FakeResponse::json(
                409, errorAnswer("La orden ya recibió mercancía o está cerrada; no puede "
                                 "cancelarse."));
        // Checked after the state, so an order that cannot be cancelled answers 409 whether or not
        // a reason came with it. A reason of nothing but spaces counts as missing.
        const QString reason = textOf(request.json(), {"motivo"}).trimmed();
        if (reason.isEmpty())
            return FakeResponse::json(400, errorAnswer("Indica el motivo de la cancelación."));
        order["estado"] = "cancelada";
        order["motivo_cancelacion"] = reason.toStdString();
    } else {
        return FakeResponse::json(404, errorAnswer("No encontrado."));
    }
    // Only a completed change gets here; the refusals and the unknown action have already
    // returned.
    server.seedRecord(DemoPurchases::kOrders, order);
    return FakeResponse::json(200, order);
}

// The sample shop's purchase orders and past purchases, in their several states.
void seedPurchases(FakeVendorServer &server)
{
    // Stored before the orders because OC-0003 is placed with this supplier, and the order helper
    // asks supplierName for the name to write into it.
    server.seedRecord(kSuppliers, {{"uid", "prov-lacteos"},
                                   {"nombre", "Lácteos del Valle"},
                                   {"contacto", "Marisol Ortega"},
                                   {"telefono", "55 4400 2211"},
                                   {"email", "pedidos@lacteosdelvalle.mx"},
                                   {"direccion", "Tlalnepantla, Edo. Méx."},
                                   {"notas", ""}});
    // Quantities count ordering units and the cost is per unit: the cola line is 4 boxes of 12 at
    // 162.00 a box, which is 13.50 a piece.
    const auto line = [](const char *product, const char *name, const double ordered,
                         const double received, const double factor, const double cost) {
        // The unit it is ordered in: a box of `factor` pieces, or the piece itself.
        const std::string unit =
            factor == 1 ? "Pieza" : QStringLiteral("Caja con %1").arg(factor).toStdString();
        return Json{{"producto_uid", product},
                    {"nombre_producto", name},
                    {"presentacion_nombre", unit},
                    {"cantidad_pedida", QString::number(ordered).toStdString()},
                    {"cantidad_recibida", QString::number(received).toStdString()},
                    {"factor_conversion", QString::number(factor).toStdString()},
                    {"costo_unitario", money(cost)}};
    };
    const auto order = [&server](const char *uid, const char *folio, const char *state,
                                 const int daysAgo, const char *supplier, Json lines,
                                 const char *reason = nullptr) {
        double total = 0;
        // Sums what was ordered, not what has arrived, and must run before the lines are moved
        // into the record. OC-0002 gives 4 * 162.00 + 24 * 7.50 = 828.00.
        for (const Json &l : lines)
            total += numberOf(l, {"cantidad_pedida"}) * numberOf(l, {"costo_unitario"});
        server.seedRecord(DemoPurchases::kOrders,
                          {{"uid", uid},
                           {"folio", folio},
                           {"estado", state},
                           {"fecha", nowIso(daysAgo).toStdString()},
                           {"proveedor_uid", supplier},
                           {"proveedor_nombre",
                            supplierName(server, QString::fromLatin1(supplier)).toStdString()},
                           {"almacen_uid", "alm-matriz"},
                           {"almacen_nombre", "Almacén principal"},
                           {"total_estimado", money(total)},
                           {"motivo_cancelacion", reason ? Json(reason) : Json()},
                           {"detalles", std::move(lines)}});
    };
    order("oc-demo-0001", "OC-0001", "recibida", 12, "prov-central",
          Json::array({line("prod-arroz-1kg", "Arroz blanco 1 kg", 20, 20, 1, 24.00),
                       line("prod-frijol-negro-1kg", "Frijol negro 1 kg", 15, 15, 1, 28.50)}));
    // Partly received: 2 of the 4 boxes of cola and all of the water. The purchase for this order
    // further down has to agree with these figures.
    order("oc-demo-0002", "OC-0002", "parcial", 8, "prov-central",
          Json::array({line("prod-refresco-cola-600", "Refresco de cola 600 ml", 4, 2, 12, 162.00),
                       line("prod-agua-1l", "Agua purificada 1 L", 24, 24, 1, 7.50)}));
    // Nothing has been received on this order or on the draft after it, so both can still be
    // cancelled through orderAction; only the draft can be marked as sent.
    order("oc-demo-0003", "OC-0003", "enviada", 2, "prov-lacteos",
          Json::array({line("prod-leche-entera-1l", "Leche entera 1 L", 2, 0, 12, 264.00),
                       line("prod-yogur-fresa-1kg", "Yogur de fresa 1 kg", 6, 0, 1, 31.00)}));
    order("oc-demo-0004", "OC-0004", "borrador", 1, "prov-central",
          Json::array({line("prod-detergente-1kg", "Detergente en polvo 1 kg", 10, 0, 1, 30.00),
                       line("prod-cloro-1l", "Cloro 1 L", 12, 0, 1, 12.00)}));
    order("oc-demo-0005", "OC-0005", "cancelada", 20, "prov-central",
          Json::array({line("prod-cafe-soluble-120g", "Café soluble 120 g", 10, 0, 1, 58.00)}),
          "Proveedor equivocado");

    // Purchase lines count single pieces and hold plain numbers, while the order lines above count
    // ordering units and hold their figures as text.
    const auto purchaseLine = [](const char *product, const char *name, const double quantity,
                                 const double cost) {
        return Json{{"producto_uid", product}, {"nombre_producto", name},
                    {"cantidad", quantity},    {"costo_unitario", cost},
                    {"codigo_lote", nullptr},  {"fecha_caducidad", nullptr}};
    };
    // Uids as the application makes them: the time in microseconds.
    const auto purchase = [&server](const int daysAgo, const char *order, Json lines,
                                    const char *reason = nullptr) {
        // Milliseconds times 1000 leave the last three digits at zero, and daysAgo fills them: 12
        // days ago ends in 012. This keeps the sample uids apart as long as each purchase has its
        // own age, below 1000 days.
        const std::string uid =
            QString::number(QDateTime::currentDateTimeUtc().addDays(-daysAgo).toMSecsSinceEpoch() *
                                1000 +
                            daysAgo)
                .toStdString();
        double total = 0;
        for (const Json &l : lines)
            total += numberOf(l, {"cantidad"}) * numberOf(l, {"costo_unitario"});
        // A reason makes the purchase a cancelled one, and its entry in kApplied is then marked as
        // not applied. Without a reason the field is empty text, where an order holds null.
        server.seedRecord(kPurchases, {{"uid", uid},
                                       {"proveedor_uid", "prov-central"},
                                       {"almacen_uid", "alm-matriz"},
                                       {"fecha", nowIso(daysAgo).toStdString()},
                                       {"total", total},
                                       {"estado", reason ? "cancelada" : "activa"},
                                       {"motivo_cancelacion", reason ? reason : ""},
                                       {"orden_compra_uid", order ? Json(order) : Json()},
                                       {"detalles", std::move(lines)}});
        // Its stock is already in the sample shop's.
        server.seedRecord(DemoPurchases::kApplied, {{"uid", uid}, {"aplicada", !reason}});
    };
    purchase(12, "oc-demo-0001",
             Json::array({purchaseLine("prod-arroz-1kg", "Arroz blanco 1 kg", 20, 24.00),
                          purchaseLine("prod-frijol-negro-1kg", "Frijol negro 1 kg", 15, 28.50)}));
    // The 2 boxes received on OC-0002 appear here as 2 * 12 = 24 pieces, at 162.00 / 12 = 13.50
    // each.
    purchase(
        8, "oc-demo-0002",
        Json::array({purchaseLine("prod-refresco-cola-600", "Refresco de cola 600 ml", 24, 13.50),
                     purchaseLine("prod-agua-1l", "Agua purificada 1 L", 24, 7.50)}));
    // Bought without an order and cancelled, so its order uid is null and its stock counts as not
    // applied.
    purchase(
        5, nullptr,
        Json::array({purchaseLine("prod-papas-sal-45g", "Papas fritas con sal 45 g", 20, 12.50)}),
        "Compra duplicada");

    // The sample shop buys against purchase orders, so that the orders screen is reachable.
    Json settings = server.settings();
    // Only this key changes; the settings are read and set back whole, so the others keep their
    // values.
    settings["compras_con_orden"] = true;
    server.setSettings(std::move(settings));
}

} // namespace demopurchases
