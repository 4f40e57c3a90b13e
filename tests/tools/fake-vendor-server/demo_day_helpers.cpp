/*
 * Gives the demo-day tests a known shop and the means to act on it. SetUp installs the demo
 * company and then seeds a branch, two warehouses, a register, a customer and two products. A test
 * builds a sale with ticket, sends it through the push methods, which all end in demoCall, and
 * reads the effect with stock and lot straight from the server's records. The push methods return
 * the answer unchecked, so the test has to look at its status.
 */
#include "demo_day_helpers.h"

using namespace Qt::StringLiterals;

namespace demoday {

// The subtotal is added up from the items, while the total is taken as given, so a test can make
// the two differ.
Sale ticket(const QString &uid, const QDateTime &when, const std::vector<Item> &items,
            const double total, const std::vector<std::pair<const char *, double>> &parts,
            const double received, const double change)
{
    Sale sale;
    sale.uid = uid;
    sale.date = DateTime::fromQDateTime(when);
    for (const Item &item : items) {
        CartItem line;
        const QString presentation = QString::fromLatin1(item.presentation);
        // The product is the first two dash-separated parts of the presentation: "p-arroz-caja"
        // gives "p-arroz". Uids of another shape would be cut wrongly.
        line.productId = presentation.section(u'-', 0, 1);
        line.presentationId = presentation;
        line.productName = presentation;
        line.productPrice = item.price;
        line.quantity = item.quantity;
        sale.items.push_back(line);
        sale.subtotal += item.price * item.quantity;
    }
    sale.total = total;
    sale.branchId = u"suc-1"_s;
    sale.registerId = u"caja-1"_s;
    double handed = 0;
    // With no parts the sale keeps its default payment method and has no split payments.
    if (!parts.empty()) {
        std::vector<PaymentRecord> records;
        for (const auto &[key, amount] : parts) {
            records.push_back({QString::fromLatin1(key), amount});
            handed += amount;
        }
        sale.splitPayments = records;
        const QString first = QString::fromLatin1(parts.front().first);
        // The first part alone decides the sale's method; a key other than "tarjeta" or
        // "transferencia" falls to cash.
        sale.paymentMethod = first == u"tarjeta"         ? PaymentMethod::card
                             : first == u"transferencia" ? PaymentMethod::transfer
                                                         : PaymentMethod::cash;
    }
    // A negative received, the default, means the customer handed over exactly the sum of the
    // parts: 100 and 50 give 150. An explicit 0 is kept as 0.
    sale.amountReceived = received >= 0 ? received : handed;
    sale.change = change;
    sale.folio = uid;
    return sale;
}

void DemoDay::SetUp()
{
    ASSERT_TRUE(server.listen());
    server.setAuthRequired(false);
    demo.install(server, false);
    // Settings and records go in after the demo company is installed, so the shop's own values are
    // the last ones written.
    server.setSettings(
        {{"payment_methods", Json::array({{{"key", "efectivo"}, {"name", "Efectivo"}},
                                          {{"key", "tarjeta"}, {"name", "Tarjeta"}}})},
         {"compras_actualizan_costo", true},
         {"compras_ajuste_precio", "porcentaje"},
         {"apartado_penalizacion_pct", "0.00"}});
    server.seedRecord(
        u"sucursales"_s,
        {{"uid", "suc-1"}, {"nombre", "Matriz"}, {"almacen_por_defecto_uid", "alm-1"}});
    server.seedRecord(
        u"almacenes"_s,
        {{"uid", "alm-1"}, {"nombre", "Almacén principal"}, {"sucursal_uid", "suc-1"}});
    server.seedRecord(u"almacenes"_s,
                      {{"uid", "alm-2"}, {"nombre", "Bodega"}, {"sucursal_uid", "suc-1"}});
    server.seedRecord(u"cajas"_s,
                      {{"uid", "caja-1"}, {"nombre", "Caja 1"}, {"sucursal_uid", "suc-1"}});
    server.seedRecord(u"clientes"_s, {{"uid", "cli-1"}, {"nombre", "Ana"}});
    // Factors and prices are passed as decimal strings. The factor is how many base units one
    // presentation holds: "10.000" makes a box of rice ten pieces.
    const auto presentation = [](const char *uid, const char *factor, const char *price,
                                 const char *cost, const bool byDefault) {
        return Json{{"uid", uid},    {"factor_conversion", factor},    {"precio", price},
                    {"costo", cost}, {"es_predeterminada", byDefault}, {"es_activo", true}};
    };
    server.seedRecord(
        u"productos"_s,
        {{"uid", "p-arroz"},
         {"nombre", "Arroz"},
         {"categoria", "Abarrotes"},
         {"es_activo", true},
         {"rastrear_lotes", false},
         {"stock_por_almacen", Json::array({{{"almacen_uid", "alm-1"}, {"cantidad", 100}}})},
         {"presentaciones",
          Json::array({presentation("p-arroz-base", "1.000", "30.00", "20.00", true),
                       presentation("p-arroz-caja", "10.000", "280.00", "200.00", false)})}});
    // The lots add up to the warehouse balance, 20 + 30 = 50; keep them equal when changing
    // either. L1 expires before L2, which gives the lots a definite order.
    server.seedRecord(
        u"productos"_s,
        {{"uid", "p-leche"},
         {"nombre", "Leche"},
         {"categoria", "Lácteos"},
         {"es_activo", true},
         {"rastrear_lotes", true},
         {"stock_por_almacen", Json::array({{{"almacen_uid", "alm-1"}, {"cantidad", 50}}})},
         {"lotes", Json::array({{{"almacen_uid", "alm-1"},
                                 {"codigo_lote", "L1"},
                                 {"cantidad", 20},
                                 {"fecha_caducidad", "2030-01-01"}},
                                {{"almacen_uid", "alm-1"},
                                 {"codigo_lote", "L2"},
                                 {"cantidad", 30},
                                 {"fecha_caducidad", "2030-06-01"}}})},
         {"presentaciones",
          Json::array({presentation("p-leche-base", "1.000", "25.00", "18.00", true)})}});
}

Answer DemoDay::push(const char *path, const char *key, const Json &records)
{
    return demoCall(server, "POST", QString::fromLatin1(path), {{key, records}});
}

Answer DemoDay::pushSale(const Sale &sale)
{
    return push("/api/ventas/sync/push/", "ventas", Json::array({sale.toJson()}));
}

// The transfer's own uid and state are the caller's, so pushing one uid again with another
// "estado" plays a change of state.
Answer DemoDay::pushTransfer(const char *uid, const char *estado, const std::string &fecha,
                             const Json &line)
{
    return push("/api/inventario/traspasos/push/", "traspasos",
                Json::array({{{"uid", uid},
                              {"almacen_origen_uid", "alm-1"},
                              {"almacen_destino_uid", "alm-2"},
                              {"fecha", fecha},
                              {"estado", estado},
                              {"detalles", Json::array({line})}}}));
}

// Adds up the balances of that warehouse and gives 0 if it has none. The product must exist,
// because the stored record is dereferenced unchecked.
double DemoDay::stock(const char *product, const char *warehouse) const
{
    const Json *stored = server.record(u"productos"_s, QString::fromLatin1(product));
    double sum = 0;
    for (const Json &balance : stored->value("stock_por_almacen", Json::array())) {
        if (balance.value("almacen_uid", Json()) == warehouse)
            sum += balance["cantidad"].get<double>();
    }
    return sum;
}

// The warehouse is not looked at: if a lot is split between "alm-1" and "alm-2", both parts are
// added together.
double DemoDay::lot(const char *product, const char *code) const
{
    const Json *stored = server.record(u"productos"_s, QString::fromLatin1(product));
    double sum = 0;
    for (const Json &lot : stored->value("lotes", Json::array())) {
        if (lot.value("codigo_lote", Json()) == code)
            sum += lot["cantidad"].get<double>();
    }
    return sum;
}

} // namespace demoday
