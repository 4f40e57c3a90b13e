// The demo server's report summary for a day of mixed operations, every figure worked out by
// hand: costs as they were when sold, returns of cancelled sales left out, shrinkage,
// adjustments and transfers from what the server holds, and a rental shop's income.

#include <gtest/gtest.h>

#include "demo_day_helpers.h"
#include "tools/fake-vendor-server/demo_rentals.h"
#include "tools/fake-vendor-server/demo_reports.h"

using namespace Qt::StringLiterals;
using demoday::ticket;

namespace {

const QDate kDay(2025, 6, 10);

QDateTime at(const int hour, const int minute = 0)
{
    return QDateTime(kDay, QTime(hour, minute));
}

std::string isoAt(const int hour, const int minute = 0)
{
    return at(hour, minute).toUTC().toString(Qt::ISODateWithMs).toStdString();
}

class DemoReportFigures : public demoday::DemoDay
{
protected:
    Json today() { return DemoReports::summary(server, u"hoy"_s, at(20)); }

    void saleReturn(const char *uid, const char *sale, const int hour, const int minute,
                    const char *product, const char *quantity)
    {
        push("/api/ventas/devoluciones/push/", "devoluciones",
             Json::array({{{"uid", uid},
                           {"venta_uid", sale},
                           {"fecha", isoAt(hour, minute)},
                           {"items", Json::array({{{"producto_uid", product},
                                                   {"cantidad_base", quantity}}})}}}));
    }
    void adjustment(const char *uid, const char *reason, const char *estado, const Json &lines)
    {
        push("/api/inventario/ajustes/push/", "ajustes",
             Json::array({{{"uid", uid},
                           {"almacen_uid", "alm-1"},
                           {"razon", reason},
                           {"fecha", isoAt(12)},
                           {"estado", estado},
                           {"motivo_cancelacion", ""},
                           {"detalles", lines}}}));
    }
    void transfer(const char *uid, const char *estado, const char *product, const double sent,
                  const std::optional<double> received = std::nullopt)
    {
        Json line = {{"producto_uid", product}, {"cantidad", sent}, {"codigo_lote", nullptr}};
        if (received)
            line["cantidad_recibida"] = *received;
        push("/api/inventario/traspasos/push/", "traspasos",
             Json::array({{{"uid", uid},
                           {"almacen_origen_uid", "alm-1"},
                           {"almacen_destino_uid", "alm-2"},
                           {"fecha", isoAt(13)},
                           {"estado", estado},
                           {"detalles", Json::array({line})}}}));
    }
};

Json adjustmentLine(const char *product, const double change, const char *lot = nullptr)
{
    return {{"producto_uid", product},
            {"cantidad_cambio", change},
            {"codigo_lote", lot ? Json(lot) : Json()},
            {"fecha_caducidad", nullptr}};
}

} // namespace

TEST_F(DemoReportFigures, ADayOfSalesReturnsAndStockIsWorkedOutFromWhatTheServerHolds)
{
    // Rice costs 20 (a box of ten 200) until a purchase at 10:00 makes it 22.
    pushSale(ticket(u"s1"_s, at(9), {{"p-arroz-base", 3, 30}}, 90, {{"efectivo", 90}}));
    pushSale(ticket(u"s2"_s, at(9, 30), {{"p-arroz-caja", 1, 280}}, 280, {{"tarjeta", 280}}));
    push("/api/inventario/compras/push/", "compras",
         Json::array({{{"uid", "c1"},
                       {"proveedor_uid", "prov-1"},
                       {"almacen_uid", "alm-1"},
                       {"fecha", isoAt(10)},
                       {"total", 220.0},
                       {"estado", "activa"},
                       {"motivo_cancelacion", ""},
                       {"orden_compra_uid", nullptr},
                       {"detalles", Json::array({{{"producto_uid", "p-arroz"},
                                                  {"nombre_producto", "Arroz"},
                                                  {"cantidad", 10.0},
                                                  {"costo_unitario", 22.0},
                                                  {"codigo_lote", nullptr},
                                                  {"fecha_caducidad", nullptr}}})}}}));
    pushSale(ticket(u"s3"_s, at(11), {{"p-arroz-base", 2, 33}}, 66, {{"efectivo", 66}}));
    // One of s1's three kilos comes back.
    saleReturn("d1", "s1", 11, 30, "p-arroz", "1.000");
    // s4 has a kilo returned and is cancelled later: it is out of the sales, return and all.
    const Sale s4 = ticket(u"s4"_s, at(10, 30), {{"p-arroz-base", 2, 30}}, 60, {{"efectivo", 60}});
    pushSale(s4);
    saleReturn("d2", "s4", 10, 45, "p-arroz", "1.000");
    pushSale(s4.copyWith({.status = TransactionStatus::cancelled, .motivoCancelacion = u"x"_s}));

    // By hand: gross 90 + 280 + 66 = 436; returned 30; net 406; cost 3 x 20 + 10 x 20 +
    // 2 x 22 - 20 = 284; profit 122, 30.0 % of 406; three tickets of 135.33 on average.
    const Json figures = today();
    const Json &actual = figures["actual"];
    const std::pair<const char *, double> totals[] = {{"ventas_brutas", 436},
                                                      {"devoluciones", 30},
                                                      {"ventas", 406},
                                                      {"costo", 284},
                                                      {"utilidad", 122},
                                                      {"margen", 30.0},
                                                      {"ticket_promedio", 135.33},
                                                      {"articulos", 6},
                                                      {"compras", 220}};
    for (const auto &[key, value] : totals)
        EXPECT_DOUBLE_EQ(actual[key].get<double>(), value) << key;
    EXPECT_EQ(actual["tickets"], 3);
    EXPECT_DOUBLE_EQ(figures["devoluciones"]["monto"].get<double>(), 30);
    EXPECT_EQ(figures["devoluciones"]["cantidad"], 1);

    // Stock documents at noon, valued at rice 22 and milk 18: a shrinkage of 2 milks and 1
    // rice found over, a count short of 3 rice, and a cancelled one that counts for nothing.
    adjustment("a1", "Merma por caducidad", "activo",
               Json::array({adjustmentLine("p-leche", -2, "L1"), adjustmentLine("p-arroz", 1)}));
    adjustment("a2", "Conteo", "activo", Json::array({adjustmentLine("p-arroz", -3)}));
    adjustment("a3", "Error", "cancelado", Json::array({adjustmentLine("p-leche", -5, "L2")}));
    // Five kilos on their way to the back room, two milks received there, one cancelled.
    transfer("t1", "en_transito", "p-arroz", 5);
    transfer("t2", "recibido", "p-leche", 2, 2);
    transfer("t3", "cancelado", "p-arroz", 8);

    const Json stock = today();
    EXPECT_EQ(stock["ajustes"], json::parse(uR"({"faltante": 102.0, "sobrante": 22.0,
        "cantidad": 2,
        "productos": [{"nombre": "Arroz", "cantidad": 3.0, "valor": 66.0},
                      {"nombre": "Leche", "cantidad": 2.0, "valor": 36.0}],
        "por_motivo": [{"nombre": "Conteo", "cantidad": 1, "monto": 66.0},
                       {"nombre": "Merma por caducidad", "cantidad": 1, "monto": 36.0}]})"_s));
    EXPECT_EQ(stock["transferencias"], json::parse(uR"({"en_transito": 1, "cantidad": 2,
        "valor": 146.0,
        "por_estado": [{"nombre": "Cancelada", "cantidad": 1},
                       {"nombre": "En tránsito", "cantidad": 1},
                       {"nombre": "Recibida", "cantidad": 1}],
        "rutas": [{"origen": "Almacén principal", "destino": "Bodega", "cantidad": 2}]})"_s));
}

TEST_F(DemoReportFigures, ARentalShopEarnsItsChargesAndCountsWhatItLost)
{
    server.seedRecord(u"productos"_s, DemoRentals::chargeProduct(DemoRentals::kDepositoProduct));
    server.seedRecord(u"productos"_s, DemoRentals::chargeProduct(DemoRentals::kCargoProduct));
    // A table worth 900 rented at 50 a day: five in the warehouse, none sold.
    server.seedRecord(
        u"productos"_s,
        {{"uid", "renta-mesa"},
         {"nombre", "Mesa"},
         {"es_activo", true},
         {"stock_por_almacen", Json::array({{{"almacen_uid", "alm-1"}, {"cantidad", 5}}})},
         {"renta", {{"precio_dia", "50.00"}, {"costo_reposicion", "900.00"}}},
         {"presentaciones", Json::array({{{"uid", "renta-mesa-base"},
                                          {"factor_conversion", "1.000"},
                                          {"precio", "50.00"},
                                          {"costo", "900.00"},
                                          {"es_predeterminada", true}}})}});
    // Charged at the till: four tables for three days and a deposit of 500; later the charge
    // of 80 for a table that did not come back, whose loss the return booked at its cost then.
    Sale rental =
        ticket(u"r1"_s, at(10), {{"renta-mesa-base", 4, 150}, {"renta-deposito-base", 1, 500}},
               1100, {{"efectivo", 1100}});
    rental.rentaUid = u"ren-1"_s;
    pushSale(rental);
    Sale charge = ticket(u"r2"_s, at(17), {{"renta-cargo-base", 1, 80}}, 80, {{"efectivo", 80}});
    charge.rentaUid = u"ren-1"_s;
    pushSale(charge);
    server.seedRecord(DemoRentals::kCollection,
                      {{"uid", "ren-1"},
                       {"estado", "devuelta"},
                       {"devuelta_en", isoAt(16)},
                       {"perdidas", Json::array({{{"producto_uid", "renta-mesa"},
                                                  {"cantidad", 1},
                                                  {"costo_unitario", 900.0}}})}});

    // By hand: income 600 + 80 = 680 (the deposit is none); the lost table's 900 is the cost,
    // profit 680 − 900 = −220, margin −220 / 680 = −32.4 %; 5 articles (4 tables, 1 charge).
    const Json figures = today();
    const Json &actual = figures["actual"];
    EXPECT_DOUBLE_EQ(actual["ventas_brutas"].get<double>(), 680);
    EXPECT_DOUBLE_EQ(actual["costo"].get<double>(), 900);
    EXPECT_DOUBLE_EQ(actual["utilidad"].get<double>(), -220);
    EXPECT_DOUBLE_EQ(actual["margen"].get<double>(), -32.4);
    EXPECT_DOUBLE_EQ(actual["articulos"].get<double>(), 5);
    // What a rental shop rents out sells most; a charge is no article. Rented stock is never
    // stale or priced too low.
    EXPECT_EQ(figures["top"],
              Json::parse(R"([{"nombre": "Mesa", "cant": 4.0, "importe": 600.0}])"));
    for (const char *list : {"lentos", "sugerencias"}) {
        for (const Json &row : figures[list])
            EXPECT_NE(row["nombre"], "Mesa") << list;
    }
    for (const Json &row : figures["inventario"]["sin_movimiento"])
        EXPECT_NE(row["nombre"], "Mesa");
    double paid = 0;
    for (const Json &row : figures["pagos"])
        paid += row["total"].get<double>();
    EXPECT_DOUBLE_EQ(paid, 680);
}
