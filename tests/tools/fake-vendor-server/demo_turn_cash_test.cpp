// The cash a turn should hold, on the demo server: a day with every kind of money in and out
// of the drawer, the expected figures worked out by hand.

#include <gtest/gtest.h>

#include "demo_day_helpers.h"
#include "tools/fake-vendor-server/demo_cash.h"
#include "tools/fake-vendor-server/demo_quotes_layaways.h"
#include "tools/fake-vendor-server/demo_reports.h"
#include "tools/fake-vendor-server/demo_sale_money.h"

using namespace Qt::StringLiterals;
using demoday::Item;
using demoday::ticket;

namespace {

std::string isoOf(const QDateTime &when)
{
    return when.toUTC().toString(Qt::ISODateWithMs).toStdString();
}

class DemoTurnCash : public demoday::DemoDay
{
protected:
    void SetUp() override
    {
        DemoDay::SetUp();
        opened = QDateTime::currentDateTime().addSecs(-3 * 3600);
        push("/api/ventas/cortes/push/", "cortes",
             Json::array({{{"uid", "corte-1"},
                           {"caja_uid", "caja-1"},
                           {"sucursal_uid", "suc-1"},
                           {"monto_inicial", 500.0},
                           {"monto_final", 0.0},
                           {"abierto_en", isoOf(opened)},
                           {"cerrado_en", nullptr},
                           {"esta_abierto", true}}}));
    }

    // A sale of the turn, `minutes` after it opened.
    Sale sale(const char *uid, const int minutes, const std::vector<Item> &items,
              const double total, const std::vector<std::pair<const char *, double>> &parts,
              const double received = -1, const double change = 0)
    {
        Sale s = ticket(QString::fromLatin1(uid), opened.addSecs(minutes * 60), items, total, parts,
                        received, change);
        s.corteUid = u"corte-1"_s;
        return s;
    }

    QDateTime opened;
};

} // namespace

TEST_F(DemoTurnCash, TheExpectedCashCountsEveryKindOfMoneyInAndOut)
{
    // Sales: cash with change, card, mixed with change, credit with no down payment, credit
    // with a cash down payment, a discounted one, and one cancelled.
    EXPECT_EQ(
        pushSale(sale("s1", 10, {{"p-arroz-base", 2, 30}}, 60, {{"efectivo", 60}}, 100, 40)).status,
        200);
    pushSale(sale("s2", 20, {{"p-leche-base", 1, 25}}, 25, {{"tarjeta", 25}}));
    pushSale(sale("s3", 30, {{"p-arroz-base", 2, 30}, {"p-leche-base", 1, 25}}, 85,
                  {{"efectivo", 50}, {"tarjeta", 40}}, 90, 5));
    Sale onCredit = sale("s4", 40, {{"p-arroz-base", 1, 30}, {"p-leche-base", 1, 25}}, 55, {}, 0);
    onCredit.customerId = u"cli-1"_s;
    onCredit.creditDetails = CreditDetails{.downPayment = 0, .months = 3};
    pushSale(onCredit);
    Sale downPaid = sale("s5", 50, {{"p-arroz-base", 2, 30}}, 60, {{"efectivo", 20}}, 20);
    downPaid.customerId = u"cli-1"_s;
    downPaid.creditDetails = CreditDetails{.downPayment = 20, .months = 2};
    pushSale(downPaid);
    pushSale(sale("s6", 60, {{"p-arroz-base", 2, 30}}, 54, {{"efectivo", 54}}));
    Sale cancelled = sale("s7", 70, {{"p-arroz-base", 1, 30}}, 30, {{"efectivo", 30}});
    pushSale(cancelled);
    pushSale(cancelled.copyWith(
        {.status = TransactionStatus::cancelled, .motivoCancelacion = u"Cobro doble"_s}));

    // One of the two kilos of the first sale comes back: 30 leave the drawer.
    push("/api/ventas/devoluciones/push/", "devoluciones",
         Json::array({{{"uid", "dev-1"},
                       {"venta_uid", "s1"},
                       {"fecha", isoOf(opened.addSecs(80 * 60))},
                       {"items", Json::array({{{"producto_uid", "p-arroz"},
                                               {"cantidad_base", "1.000"}}})}}}));
    // Payments on credit: 100 in cash, 50 by card.
    const auto payment = [&](const char *uid, const double amount, const char *method) {
        return Json{{"uid", uid},
                    {"cliente_uid", "cli-1"},
                    {"sucursal_uid", "suc-1"},
                    {"caja_uid", "caja-1"},
                    {"fecha", isoOf(opened.addSecs(90 * 60))},
                    {"monto", amount},
                    {"metodo_pago", method}};
    };
    push("/api/ventas/pagos-cliente/push/", "pagos",
         Json::array({payment("abono-1", 100, "cash"), payment("abono-2", 50, "card")}));
    // Wallet recharges: 150 in cash, 70 by card.
    for (const auto &[uid, amount, method] :
         {std::tuple{"rec-1", "150.00", "efectivo"}, std::tuple{"rec-2", "70.00", "tarjeta"}}) {
        EXPECT_EQ(demoCall(server, "POST", u"/api/clientes/cli-1/monedero/"_s,
                           {{"uid", uid},
                            {"tipo", "recarga"},
                            {"monto", amount},
                            {"metodo_pago", method},
                            {"caja_uid", "caja-1"},
                            {"nota", ""}})
                      .status,
                  201);
    }
    // Layaways: 40 down and 55 more in cash, 30 by card; another one, 30 down in cash, is
    // cancelled and its 30 go back to the customer from the drawer.
    const std::string due = QDate::currentDate().addDays(20).toString(Qt::ISODate).toStdString();
    const auto layaway = [&](const char *uid, const double quantity, const char *down) {
        return DemoQuotesLayaways::createLayaway(
            server, {{"uid", uid},
                     {"cliente_uid", "cli-1"},
                     {"sucursal_uid", "suc-1"},
                     {"caja_uid", "caja-1"},
                     {"fecha_limite", due},
                     {"lineas", Json::array({{{"presentacion_uid", "p-arroz-base"},
                                              {"cantidad", quantity},
                                              {"precio_unitario", "30.00"}}})},
                     {"anticipo",
                      {{"uid", std::string(uid) + "-a"},
                       {"monto", down},
                       {"metodo_pago", "efectivo"},
                       {"etiqueta_pago", "Efectivo"}}}});
    };
    ASSERT_EQ(layaway("apt-1", 5, "40.00").status, 201);
    const auto pay = [&](const char *uid, const char *amount, const char *method) {
        return DemoQuotesLayaways::payLayaway(
            server, u"apt-1"_s,
            {{"uid", uid}, {"monto", amount}, {"metodo_pago", method}, {"caja_uid", "caja-1"}});
    };
    ASSERT_EQ(pay("apt-1-b", "55.00", "efectivo").status, 200);
    ASSERT_EQ(pay("apt-1-c", "30.00", "tarjeta").status, 200);
    ASSERT_EQ(layaway("apt-2", 2, "30.00").status, 201);
    ASSERT_EQ(DemoQuotesLayaways::cancelLayaway(server, u"apt-2"_s,
                                                {{"motivo", "Ya no lo quiere"},
                                                 {"destino_devolucion", "efectivo"},
                                                 {"caja_uid", "caja-1"}})
                  .status,
              200);
    // Movements: 200 in, 120 out.
    const auto movement = [&](const char *uid, const char *type, const double amount) {
        return Json{{"uid", uid},           {"sucursal_uid", "suc-1"},
                    {"caja_uid", "caja-1"}, {"corte_uid", "corte-1"},
                    {"monto", amount},      {"razon", "Movimiento"},
                    {"tipo", type},         {"creado_en", isoOf(opened.addSecs(100 * 60))}};
    };
    push("/api/ventas/movimientos-caja/push/", "movimientos_caja",
         Json::array({movement("mov-1", "entrada", 200), movement("mov-2", "salida", 120)}));

    // By hand: cash sales 60 + 45 (50 handed, 5 back) + 20 (down payment) + 54 = 179;
    // payments 100 + 40 + 55 + 30 = 225; refunds 30 + 30 = 60;
    // 500 + 179 + 225 + 150 + 200 - 120 - 60 = 1074.
    const Json result = DemoCash::turnResult(server, u"corte-1"_s).value();
    const Json &cash = result["resumen"]["efectivo"];
    const std::pair<const char *, const char *> expected[] = {
        {"fondo_inicial", "500.00"},     {"ventas", "179.00"},   {"abonos", "225.00"},
        {"recargas_monedero", "150.00"}, {"entradas", "200.00"}, {"salidas", "120.00"},
        {"devoluciones", "60.00"},       {"esperado", "1074.00"}};
    for (const auto &[key, amount] : expected)
        EXPECT_EQ(cash[key].get<std::string>(), amount) << key;
    // Sold 60 + 25 + 85 + 55 + 60 + 54 = 339 in six tickets: 179 cash, 25 + 40 card, and
    // 55 + 40 owed.
    const Json &sold = result["resumen"]["ventas"];
    EXPECT_EQ(sold["tickets"], 6);
    EXPECT_EQ(sold["total"], "339.00");
    EXPECT_EQ(sold["por_metodo"],
              json::parse(uR"([{"metodo": "efectivo", "etiqueta": "Efectivo", "monto": "179.00"},
                              {"metodo": "tarjeta", "etiqueta": "Tarjeta", "monto": "65.00"},
                              {"metodo": "credito", "etiqueta": "Crédito", "monto": "95.00"}])"_s));

    // Closed with the exact count: the turn the next pull brings reads no difference.
    push("/api/ventas/cortes/push/", "cortes",
         Json::array({{{"uid", "corte-1"},
                       {"caja_uid", "caja-1"},
                       {"sucursal_uid", "suc-1"},
                       {"monto_inicial", 500.0},
                       {"monto_final", 1074.0},
                       {"abierto_en", isoOf(opened)},
                       {"cerrado_en", isoOf(QDateTime::currentDateTime().addSecs(60))},
                       {"esta_abierto", false}}}));
    const Json *turn = server.record(u"cortes"_s, u"corte-1"_s);
    EXPECT_EQ(turn->at("efectivo_esperado"), "1074.00");
    EXPECT_EQ(turn->at("diferencia"), "0.00");
}

// A closed turn is what was counted and expected at its close: a sale of it cancelled later
// stays sold in it, and the cash given back leaves the drawer of the turn open then, as does the
// rest of a sale partly returned before. A rental's deposit is cash held, not sold.
TEST_F(DemoTurnCash, ALaterCancellationLeavesTheClosedTurnAsItClosed)
{
    const auto at = [&](const int minutes) { return opened.addSecs(minutes * 60); };
    const auto closeTurn = [&](const char *uid, const int from, const int to,
                               const double counted) {
        push("/api/ventas/cortes/push/", "cortes",
             Json::array({{{"uid", uid},
                           {"caja_uid", "caja-1"},
                           {"sucursal_uid", "suc-1"},
                           {"monto_inicial", 500.0},
                           {"monto_final", counted},
                           {"abierto_en", isoOf(at(from))},
                           {"cerrado_en", isoOf(at(to))},
                           {"esta_abierto", false}}}));
    };
    const auto cancel = [&](Sale sale, const int minutes) {
        sale.status = TransactionStatus::cancelled;
        sale.motivoCancelacion = u"Error de captura"_s;
        sale.canceladaEn = DateTime::fromQDateTime(at(minutes));
        return pushSale(sale).status;
    };
    const Sale rice = sale("s1", 10, {{"p-arroz-base", 2, 30}}, 60, {{"efectivo", 60}});
    pushSale(rice);
    const Sale twoRice = sale("s2", 20, {{"p-arroz-base", 2, 30}}, 60, {{"efectivo", 60}});
    pushSale(twoRice);
    // One of the two kilos of s2 comes back during the first turn.
    push("/api/ventas/devoluciones/push/", "devoluciones",
         Json::array({{{"uid", "dev-1"},
                       {"venta_uid", "s2"},
                       {"fecha", isoOf(at(30))},
                       {"items", Json::array({{{"producto_uid", "p-arroz"},
                                               {"cantidad_base", "1.000"}}})}}}));
    // By hand: 500 + 60 + 60 - 30 = 590, counted exactly.
    closeTurn("corte-1", 0, 60, 590);
    const Json closed = *server.record(u"cortes"_s, u"corte-1"_s);
    EXPECT_EQ(closed.at("efectivo_esperado"), "590.00");
    EXPECT_EQ(closed.at("diferencia"), "0.00");

    // The next turn: a sale of its own cancelled in it, a rental with its deposit, and both sales
    // of the first turn cancelled.
    push("/api/ventas/cortes/push/", "cortes",
         Json::array({{{"uid", "corte-2"},
                       {"caja_uid", "caja-1"},
                       {"sucursal_uid", "suc-1"},
                       {"monto_inicial", 500.0},
                       {"monto_final", 0.0},
                       {"abierto_en", isoOf(at(70))},
                       {"cerrado_en", nullptr},
                       {"esta_abierto", true}}}));
    Sale own = sale("s3", 80, {{"p-leche-base", 1, 25}}, 25, {{"efectivo", 25}});
    own.corteUid = u"corte-2"_s;
    pushSale(own);
    EXPECT_EQ(cancel(own, 85), 200);
    Sale rental = sale("s4", 90, {{"p-arroz-base", 4, 240}, {"p-arroz-base", 1, 500}}, 1460,
                       {{"efectivo", 1460}});
    rental.corteUid = u"corte-2"_s;
    rental.rentaUid = u"renta-1"_s;
    rental.items[1].isDeposit = true;
    pushSale(rental);
    EXPECT_EQ(cancel(rice, 95), 200);
    EXPECT_EQ(cancel(twoRice, 100), 200);

    // The first turn: unchanged, its result and its figures.
    EXPECT_EQ(*server.record(u"cortes"_s, u"corte-1"_s), closed);
    const Json first = DemoCash::turnResult(server, u"corte-1"_s).value();
    EXPECT_EQ(first["resumen"]["efectivo"]["ventas"], "120.00");
    EXPECT_EQ(first["resumen"]["efectivo"]["devoluciones"], "30.00");
    EXPECT_EQ(first["resumen"]["efectivo"]["esperado"], "590.00");
    EXPECT_EQ(first["diferencia"], "0.00");
    EXPECT_EQ(first["resumen"]["ventas"]["tickets"], 2);

    // The second: 960 of rent sold and 500 held in cash; 60 of s1 and the 30 left of s2 back
    // out of its drawer: 500 + 960 + 500 - 90 = 1870.
    const Json second = DemoCash::turnResult(server, u"corte-2"_s).value();
    const Json &cash = second["resumen"]["efectivo"];
    EXPECT_EQ(cash["ventas"], "960.00");
    EXPECT_EQ(cash["depositos"], "500.00");
    EXPECT_EQ(cash["devoluciones"], "90.00");
    EXPECT_EQ(cash["esperado"], "1870.00");
    EXPECT_EQ(second["resumen"]["ventas"]["tickets"], 1);
    EXPECT_EQ(second["resumen"]["ventas"]["total"], "960.00");

    // The first turn's return undone afterwards: the turn still gave its 30 back.
    EXPECT_EQ(demoCall(server, "POST", u"/api/devoluciones/dev-1/cancelar/"_s,
                       {{"motivo", "Error de captura"}})
                  .status,
              200);
    EXPECT_EQ(*server.record(u"cortes"_s, u"corte-1"_s), closed);
    const Json undone = DemoCash::turnResult(server, u"corte-1"_s).value();
    EXPECT_EQ(undone["resumen"]["efectivo"]["devoluciones"], "30.00");
    EXPECT_EQ(undone["resumen"]["efectivo"]["esperado"], "590.00");
}

// A sale partly returned and then cancelled, all in one open turn, is out of that turn whole:
// the cash that came in went back out, the return's share with it, and is not given back twice.
TEST_F(DemoTurnCash, ASaleReturnedAndCancelledInItsTurnLeavesItsDrawerAsBefore)
{
    // By hand: 60 in for 2 kilos, 30 out for one returned, 30 out at the cancellation: the
    // drawer holds its 500 and the 25 of the milk.
    Sale rice = sale("s1", 10, {{"p-arroz-base", 2, 30}}, 60, {{"efectivo", 60}});
    pushSale(rice);
    pushSale(sale("s2", 15, {{"p-leche-base", 1, 25}}, 25, {{"efectivo", 25}}));
    push("/api/ventas/devoluciones/push/", "devoluciones",
         Json::array({{{"uid", "dev-1"},
                       {"venta_uid", "s1"},
                       {"fecha", isoOf(opened.addSecs(20 * 60))},
                       {"items", Json::array({{{"producto_uid", "p-arroz"},
                                               {"cantidad_base", "1.000"}}})}}}));
    rice.status = TransactionStatus::cancelled;
    rice.motivoCancelacion = u"Error de captura"_s;
    rice.canceladaEn = DateTime::fromQDateTime(opened.addSecs(30 * 60));
    ASSERT_EQ(pushSale(rice).status, 200);

    const Json result = DemoCash::turnResult(server, u"corte-1"_s).value();
    const Json &cash = result["resumen"]["efectivo"];
    EXPECT_EQ(cash["ventas"], "25.00");
    EXPECT_EQ(cash["devoluciones"], "0.00");
    EXPECT_EQ(cash["esperado"], "525.00");
    EXPECT_EQ(result["resumen"]["ventas"]["tickets"], 1);
}

// A rental's deposit taken by card or by transfer is held as one taken in cash is: apart from
// what was sold, by the method that took it, in that method's money and not in the drawer; the
// shop's summary counts none of it as income. The rent is paid in cash, on the same ticket or
// on its own.
TEST_F(DemoTurnCash, ADepositTakenByCardIsHeldApartByItsMethod)
{
    struct Case
    {
        const char *what;
        const char *method;
        const char *label;
        bool oneTicket;
    };
    const Case cases[] = {
        {"card, one ticket", "tarjeta", "Tarjeta", true},
        {"transfer, two tickets", "transferencia", "Transferencia", false},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        for (const Json &sale : server.records(u"ventas"_s))
            server.removeRecord(u"ventas"_s, QString::fromStdString(sale.at("uid")));
        const QString prefix = u"r"_s + QString::number(++n) + u'-';
        const auto rentalSale = [&](const char *uid, const int minutes,
                                    const std::vector<Item> &items, const double total,
                                    const std::vector<std::pair<const char *, double>> &parts) {
            Sale s = sale((prefix + QString::fromLatin1(uid)).toLatin1().constData(), minutes,
                          items, total, parts);
            s.rentaUid = u"renta-1"_s;
            for (CartItem &item : s.items)
                item.isDeposit = item.productPrice == 500;
            return s;
        };
        // Rent of 4 tables at 240 = 960 in cash, and the deposit of 500 by the other method.
        if (c.oneTicket) {
            ASSERT_EQ(
                pushSale(rentalSale("a", 10, {{"p-arroz-base", 4, 240}, {"p-arroz-base", 1, 500}},
                                    1460, {{"efectivo", 960}, {c.method, 500}}))
                    .status,
                200);
        } else {
            ASSERT_EQ(
                pushSale(rentalSale("a", 10, {{"p-arroz-base", 4, 240}}, 960, {{"efectivo", 960}}))
                    .status,
                200);
            ASSERT_EQ(
                pushSale(rentalSale("b", 12, {{"p-arroz-base", 1, 500}}, 500, {{c.method, 500}}))
                    .status,
                200);
        }

        // By hand: sold 960, all of it cash; held 500 by the other method, none in the drawer;
        // the drawer should hold 500 + 960 = 1460; the other method's batch says 500.
        const Json result = DemoCash::turnResult(server, u"corte-1"_s).value();
        const Json &cash = result["resumen"]["efectivo"];
        EXPECT_EQ(cash["ventas"], "960.00");
        EXPECT_EQ(cash["depositos"], "0.00");
        EXPECT_EQ(cash["esperado"], "1460.00");
        const Json &sold = result["resumen"]["ventas"];
        EXPECT_EQ(sold["total"], "960.00");
        for (const Json &entry : sold["por_metodo"]) {
            EXPECT_EQ(entry["monto"], entry["metodo"] == "efectivo" ? "960.00" : "0.00")
                << entry.dump();
        }
        const Json &held = result["resumen"]["depositos"];
        EXPECT_EQ(held["total"], "500.00");
        EXPECT_EQ(
            held["por_metodo"],
            Json::array({{{"metodo", c.method}, {"etiqueta", c.label}, {"monto", "500.00"}}}));

        // The shop's summary: 960 of income, every peso of it in cash.
        const Json summary =
            DemoReports::summary(server, u"historico"_s, QDateTime::currentDateTime());
        EXPECT_DOUBLE_EQ(summary["actual"]["ventas"].get<double>(), 960);
        for (const Json &pago : summary["pagos"]) {
            EXPECT_DOUBLE_EQ(pago["total"].get<double>(), pago["nombre"] == "Efectivo" ? 960 : 0)
                << pago.dump();
        }
    }
}

// Which method paid a deposit on a ticket paid several ways: the methods other than cash first,
// then cash; never what is owed. What each paid of the sale is the rest.
TEST(DemoSaleMoney, TheDepositIsTakenFromTheOtherMethodsFirst)
{
    using Amounts = std::vector<std::pair<QString, double>>;
    const auto ticketOf = [](const Json &parts, const double deposit, const double total) {
        Json lines = Json::array(
            {{{"producto_uid", "mesa"}, {"precio_unitario", total - deposit}, {"cantidad", 1}}});
        if (deposit > 0)
            lines.push_back({{"producto_uid", "x"},
                             {"precio_unitario", deposit},
                             {"cantidad", 1},
                             {"es_deposito", true}});
        return Json{{"total", total}, {"pagos", parts}, {"detalles", lines}};
    };
    struct Case
    {
        const char *what;
        Json sale;
        Amounts deposit;
        Amounts sold;
    };
    const Case cases[] = {
        {"cash and card",
         ticketOf(json::parse(uR"([{"metodo_pago": "cash", "monto": 960},
                                                    {"metodo_pago": "card", "monto": 500}])"_s),
                  500, 1460),
         {{u"tarjeta"_s, 500}},
         {{u"efectivo"_s, 960}, {u"tarjeta"_s, 0}}},
        {"card short of it",
         ticketOf(json::parse(uR"([{"metodo_pago": "cash", "monto": 1000},
                                                       {"metodo_pago": "card", "monto": 300}])"_s),
                  500, 1300),
         {{u"tarjeta"_s, 300}, {u"efectivo"_s, 200}},
         {{u"efectivo"_s, 800}, {u"tarjeta"_s, 0}}},
        {"all cash with change",
         ticketOf(json::parse(uR"([{"metodo_pago": "cash", "monto": 1500}])"_s), 500, 1460),
         {{u"efectivo"_s, 500}},
         {{u"efectivo"_s, 960}}},
        {"no deposit",
         ticketOf(json::parse(uR"([{"metodo_pago": "card", "monto": 960}])"_s), 0, 960),
         {},
         {{u"tarjeta"_s, 960}}},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(DemoSaleMoney::depositBy(c.sale), c.deposit) << c.what;
        EXPECT_EQ(DemoSaleMoney::soldBy(c.sale), c.sold) << c.what;
    }
}
