// The demo server's report summary for a day of mixed operations, every figure worked out by
// hand: costs as they were when sold, returns of cancelled sales left out, shrinkage,
// adjustments and transfers from what the server holds, a rental shop's income, lists that add
// up to net sales, receivables and new customers.

#include <gtest/gtest.h>

#include "demo_day_helpers.h"
#include "tools/fake-vendor-server/demo_customers.h"
#include "tools/fake-vendor-server/demo_quotes_layaways.h"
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
        pushTransfer(uid, estado, isoAt(13), line);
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

// "Depósitos en garantía" are the deposits the shop holds today: those charged and not handed
// back, whatever the contract's state. By hand: booked, not charged 1,500 (out); out, charged
// 2,000 (in); returned, charged, still to give back 1,000 (in); returned and given back 700
// (out): 2,000 + 1,000 = 3,000.
TEST_F(DemoReportFigures, TheDepositsHeldAreThoseChargedAndNotGivenBack)
{
    const auto contract = [&](const char *uid, const char *estado, const char *deposito,
                              const bool charged, const bool givenBack) {
        server.seedRecord(DemoRentals::kCollection,
                          {{"uid", uid},
                           {"estado", estado},
                           {"inicio", isoAt(10)},
                           {"fin", isoAt(23)},
                           {"dias", 1},
                           {"deposito", deposito},
                           {"deposito_devuelto_en", givenBack ? Json(isoAt(12)) : Json()},
                           {"detalles", Json::array({{{"uid", std::string(uid) + "-deposito"},
                                                      {"tipo", "deposito"},
                                                      {"cantidad", "1.000"},
                                                      {"precio_unitario", deposito},
                                                      {"cobrado", charged}}})}});
    };
    contract("ren-a", "reservada", "1500.00", false, false);
    contract("ren-b", "entregada", "2000.00", true, false);
    contract("ren-c", "devuelta", "1000.00", true, false);
    contract("ren-d", "devuelta", "700.00", true, true);
    EXPECT_EQ(today()["rentas"]["depositos"], 3000.0);
}

// Every list of the sales tabs adds up to net sales (returns off, cancellations out), cent for
// cent, and names the staff by their names: the seller is whoever had the turn open, the
// administrator without a turn.
TEST_F(DemoReportFigures, EveryListAddsUpToNetSalesAndNamesTheStaff)
{
    const DemoReports::Users users{{u"1"_s, u"Ana Demo"_s}, {u"7"_s, u"Beto Cruz"_s}};
    server.seedRecord(
        u"cortes"_s,
        {{"uid", "t1"}, {"caja_uid", "caja-1"}, {"abierto_por_uid", "7"}, {"esta_abierto", true}});
    // Beto's earlier turn closed 5.00 short.
    server.seedRecord(u"cortes"_s, {{"uid", "t0"},
                                    {"caja_uid", "caja-1"},
                                    {"abierto_por_uid", "7"},
                                    {"esta_abierto", false},
                                    {"cerrado_en", isoAt(8)},
                                    {"diferencia", -5.0}});
    const auto inTurn = [](Sale sale) {
        sale.corteUid = u"t1"_s;
        return sale;
    };
    // A milk comes free with s1: a gift of a promotion, no unit of the ticket.
    Sale s1 = inTurn(ticket(u"s1"_s, at(9), {{"p-arroz-base", 3, 30}, {"p-leche-base", 1, 0}}, 90,
                            {{"efectivo", 90}}));
    s1.items[1].isPromoGift = true;
    pushSale(s1);
    pushSale(ticket(u"s2"_s, at(9, 30), {{"p-arroz-caja", 1, 280}}, 280, {{"tarjeta", 280}}));
    // 90 listed, 80 charged (10 off), half cash half card; a third of it comes back.
    pushSale(inTurn(ticket(u"s3"_s, at(10), {{"p-arroz-base", 3, 30}}, 80,
                           {{"efectivo", 40}, {"tarjeta", 40}})));
    saleReturn("d1", "s3", 11, 0, "p-arroz", "1.000");
    const Sale s4 =
        inTurn(ticket(u"s4"_s, at(10, 30), {{"p-arroz-base", 2, 30}}, 60, {{"efectivo", 60}}));
    pushSale(s4);
    pushSale(s4.copyWith({.status = TransactionStatus::cancelled, .motivoCancelacion = u"x"_s}));

    // By hand: gross 90 + 280 + 80 = 450; back 80 / 3 = 26.67; net 423.33 from three tickets.
    const Json figures = DemoReports::summary(server, u"hoy"_s, at(20), users);
    EXPECT_DOUBLE_EQ(figures["actual"]["ventas"].get<double>(), 423.33);
    EXPECT_DOUBLE_EQ(figures["actual"]["devoluciones"].get<double>(), 26.67);
    EXPECT_EQ(figures["actual"]["tickets"], 3);
    // Units as the tickets counted them: 3 + 1 box + 3.
    EXPECT_DOUBLE_EQ(figures["actual"]["articulos"].get<double>(), 7);
    // Cash 90 + 40 - 13.33 = 116.67; card 280 + 40 - 13.33 = 306.67, which gives up the cent
    // rounding each on its own added: 116.67 + 306.66 = 423.33.
    EXPECT_EQ(figures["pagos"], json::parse(uR"([{"nombre": "Efectivo", "total": 116.67},
                                                 {"nombre": "Tarjeta", "total": 306.66}])"_s));
    EXPECT_EQ(figures["sucursales"], json::parse(uR"([{"nombre": "Matriz", "ventas": 423.33,
        "tickets": 3, "ticket_promedio": 141.11, "devoluciones": 26.67}])"_s));
    EXPECT_EQ(figures["cajas"][0]["ventas"], 423.33);
    // Beto sold s1 and s3 in his turn: 90 + 80 - 26.67; s2 had no turn: the administrator's.
    EXPECT_EQ(figures["personal"], json::parse(uR"([
        {"nombre": "Ana Demo", "ventas": 280.0, "tickets": 1, "ticket_promedio": 280.0,
         "devoluciones": 0.0},
        {"nombre": "Beto Cruz", "ventas": 143.33, "tickets": 2, "ticket_promedio": 71.67,
         "devoluciones": 26.67}])"_s));
    EXPECT_EQ(figures["devoluciones"]["reembolsos"],
              json::parse(uR"([{"nombre": "Efectivo", "total": 13.34},
                               {"nombre": "Tarjeta", "total": 13.33}])"_s));
    EXPECT_EQ(figures["cancelaciones"]["por_usuario"],
              json::parse(uR"([{"nombre": "Beto Cruz", "cantidad": 1, "monto": 60.0}])"_s));
    EXPECT_EQ(figures["descuentos"]["por_vendedor"],
              json::parse(uR"([{"nombre": "Beto Cruz", "cantidad": 1, "monto": 10.0}])"_s));
    EXPECT_EQ(figures["cuadre"]["personal"], json::parse(uR"([{"nombre": "Beto Cruz",
        "turnos": 1, "con_diferencia": 1, "faltante": 5.0, "sobrante": 0.0}])"_s));
    // Rice sold 3 + 3 pieces and a box of 10 (90 + 90 + 280), one piece of 30 back; the milk
    // given away.
    EXPECT_EQ(figures["top"], json::parse(uR"([{"nombre": "Arroz", "cant": 15.0, "importe": 430.0},
                               {"nombre": "Leche", "cant": 1.0, "importe": 0.0}])"_s));
}

// What customers owe is the credit they bought less what they paid, on every figure: the
// receivables of the reports and the customer's own balance, a cancelled credit owing nothing.
TEST_F(DemoReportFigures, ReceivablesAreTheCreditSoldLessWhatWasPaid)
{
    server.seedRecord(u"clientes"_s, {{"uid", "cli-2"}, {"nombre", "Beto"}});
    const auto onCredit = [](const char *uid, const char *customer, const QDateTime &when,
                             const double total) {
        Sale sale =
            ticket(QString::fromLatin1(uid), when, {{"p-leche-base", total / 25, 25}}, total, {});
        sale.customerId = QString::fromLatin1(customer);
        sale.creditDetails = CreditDetails{.downPayment = 0.0, .saldoPendiente = total};
        return sale;
    };
    const auto payment = [this](const char *uid, const char *customer, const char *sale,
                                const double amount) {
        push("/api/ventas/pagos-cliente/push/", "pagos",
             Json::array({{{"uid", uid},
                           {"cliente_uid", customer},
                           {"sucursal_uid", "suc-1"},
                           {"caja_uid", "caja-1"},
                           {"fecha", isoAt(15)},
                           {"monto", amount},
                           {"metodo_pago", "cash"},
                           {"referencia", sale ? Json(sale) : Json()},
                           {"venta_uid", sale ? Json(sale) : Json()}}}));
    };
    // Ana: 50 on credit, 20 paid on it; 75 more on credit, then cancelled.
    pushSale(onCredit("c1", "cli-1", at(10), 50));
    payment("a1", "cli-1", "c1", 20);
    const Sale c3 = onCredit("c3", "cli-1", at(11), 75);
    pushSale(c3);
    pushSale(c3.copyWith({.status = TransactionStatus::cancelled, .motivoCancelacion = u"x"_s}));
    // Beto: 100 forty days ago, and 10 paid on his account without naming a sale.
    pushSale(onCredit("c2", "cli-2", at(10).addDays(-40), 100));
    payment("a2", "cli-2", nullptr, 10);

    // By hand: Ana 50 - 20 = 30; Beto 100 - 10 = 90, overdue; 120 in all.
    EXPECT_EQ(today()["cuentas_por_cobrar"], json::parse(uR"({"total": 120.0, "vencido": 90.0,
        "creditos": 2,
        "clientes": [{"nombre": "Ana", "creditos": 1, "saldo": 30.0, "vencido": 0.0},
                     {"nombre": "Beto", "creditos": 1, "saldo": 90.0, "vencido": 90.0}]})"_s));
    // Ana's balance says the same: the cancelled credit came off it.
    EXPECT_DOUBLE_EQ(server.record(u"clientes"_s, u"cli-1"_s)->value("saldo_credito", 0.0), 30);
}

// A return gives each way the sale was paid its share back: the wallet's to the wallet, the
// credit's off the debt (never cash for what is still owed); its cancellation takes them back.
TEST_F(DemoReportFigures, AReturnGivesTheWalletAndTheCreditTheirShareBack)
{
    server.seedRecord(u"monederos"_s, {{"uid", "cli-1"}, {"saldo", "100.00"}});
    const auto customer = [this] { return *server.record(u"clientes"_s, u"cli-1"_s); };
    const auto owed = [&] { return customer().value("saldo_credito", 0.0); };
    const auto wallet = [&] { return std::stod(customer().value("saldo_monedero", "0")); };
    const auto receivable = [this] { return today()["cuentas_por_cobrar"]["total"].get<double>(); };
    // w1: 4 rice at 30 = 120, wallet 72 + cash 48: each kilo is 18 from the wallet, 12 cash.
    Sale w1 = ticket(u"w1"_s, at(9), {{"p-arroz-base", 4, 30}}, 120,
                     {{"monedero", 72}, {"efectivo", 48}});
    w1.customerId = u"cli-1"_s;
    pushSale(w1);
    // c1: 4 rice on credit, 40 down in cash, 80 owed: each kilo is 10 paid and 20 owed.
    Sale c1 = ticket(u"c1"_s, at(10), {{"p-arroz-base", 4, 30}}, 120, {{"efectivo", 40}});
    c1.customerId = u"cli-1"_s;
    c1.creditDetails = CreditDetails{.downPayment = 40.0, .saldoPendiente = 80.0};
    pushSale(c1);
    ASSERT_DOUBLE_EQ(wallet(), 28);
    ASSERT_DOUBLE_EQ(owed(), 80);

    // By hand: a kilo of w1 back gives the wallet 18 (28 + 18 = 46); two of c1 forgive 40 of
    // the debt (80 - 40 = 40) and give 20 back in cash.
    saleReturn("d1", "w1", 11, 0, "p-arroz", "1.000");
    saleReturn("d2", "c1", 11, 30, "p-arroz", "2.000");
    EXPECT_DOUBLE_EQ(wallet(), 46);
    EXPECT_DOUBLE_EQ(owed(), 40);
    EXPECT_DOUBLE_EQ(receivable(), 40);

    // The rest of c1 cancelled: the 40 still owed goes; w1's return cancelled: 18 back out.
    pushSale(c1.copyWith({.status = TransactionStatus::cancelled, .motivoCancelacion = u"x"_s}));
    EXPECT_DOUBLE_EQ(owed(), 0);
    EXPECT_DOUBLE_EQ(receivable(), 0);
    EXPECT_EQ(demoCall(server, "POST", u"/api/devoluciones/d1/cancelar/"_s,
                       {{"motivo", "Error de captura"}})
                  .status,
              200);
    EXPECT_DOUBLE_EQ(wallet(), 28);
    // The rest of w1 cancelled: what the wallet paid of it, 72, goes back whole.
    pushSale(w1.copyWith({.status = TransactionStatus::cancelled, .motivoCancelacion = u"x"_s}));
    EXPECT_DOUBLE_EQ(wallet(), 100);
}

// A layaway cancelled with its refund to the wallet puts the money there.
TEST_F(DemoReportFigures, ALayawayCancelledToTheWalletCreditsIt)
{
    server.seedRecord(u"monederos"_s, {{"uid", "cli-1"}, {"saldo", "10.00"}});
    server.setSettings({{"apartado_penalizacion_pct", "10.00"}});
    const std::string due = QDate::currentDate().addDays(20).toString(Qt::ISODate).toStdString();
    ASSERT_EQ(DemoQuotesLayaways::createLayaway(
                  server, {{"uid", "apt-1"},
                           {"cliente_uid", "cli-1"},
                           {"sucursal_uid", "suc-1"},
                           {"caja_uid", "caja-1"},
                           {"fecha_limite", due},
                           {"lineas", Json::array({{{"presentacion_uid", "p-arroz-base"},
                                                    {"cantidad", 4},
                                                    {"precio_unitario", "30.00"}}})},
                           {"anticipo",
                            {{"uid", "apt-1-a"},
                             {"monto", "50.00"},
                             {"metodo_pago", "efectivo"},
                             {"etiqueta_pago", "Efectivo"}}}})
                  .status,
              201);
    ASSERT_EQ(DemoQuotesLayaways::cancelLayaway(
                  server, u"apt-1"_s,
                  {{"motivo", "Venció sin liquidar"}, {"destino_devolucion", "monedero"}})
                  .status,
              200);
    // By hand: 50 paid, 10 % kept (5), 45 back: 10 + 45 = 55 in the wallet.
    EXPECT_EQ(server.record(u"clientes"_s, u"cli-1"_s)->value("saldo_monedero", ""), "55.00");
}

// A new customer is one that came in the period, not one that bought in it.
TEST_F(DemoReportFigures, NewCustomersAreTheOnesThatCameInThePeriod)
{
    const QDateTime now = QDateTime::currentDateTime();
    // Ana, known before, buys on credit; Eva comes today and buys nothing; Ana's record is
    // pushed again (an edit).
    Sale sale = ticket(u"n1"_s, now, {{"p-leche-base", 2, 25}}, 50, {});
    sale.customerId = u"cli-1"_s;
    sale.creditDetails = CreditDetails{.downPayment = 0.0, .saldoPendiente = 50.0};
    pushSale(sale);
    push("/api/clientes/sync/push/", "clientes",
         Json::array(
             {{{"uid", "cli-eva"}, {"nombre", "Eva"}}, {{"uid", "cli-1"}, {"nombre", "Ana"}}}));
    const Json *came = server.record(DemoCustomers::kSince, u"cli-eva"_s);
    ASSERT_TRUE(came);
    EXPECT_FALSE(server.record(DemoCustomers::kSince, u"cli-1"_s));
    const QDateTime arrival = QDateTime::fromString(
        QString::fromStdString((*came)["fecha"].get<std::string>()), Qt::ISODateWithMs);
    const Json clientes = DemoReports::summary(server, u"hoy"_s, arrival.toLocalTime())["clientes"];
    EXPECT_EQ(clientes["nuevos"], 1);
    EXPECT_EQ(clientes["activos"], 1);
}
