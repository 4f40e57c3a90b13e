// Sales that pay a rental contract or a car park's exit, as the demo server takes them: a sale
// cancelled gives back what it paid, so the contract owes it again and the exit is unpaid.

#include <gtest/gtest.h>

#include "demo_day_helpers.h"
#include "tools/fake-vendor-server/demo_parking.h"
#include "tools/fake-vendor-server/demo_rentals.h"

using namespace Qt::StringLiterals;
using namespace demoday;

namespace {

class DemoTillLinks : public DemoDay
{
protected:
    // A booked contract of one day: 2 chairs at 15 a day and a deposit of 500, nothing charged.
    void putContract()
    {
        const QDateTime start = DemoRentals::now().addSecs(3600);
        const auto iso = [](const QDateTime &t) {
            return t.toUTC().toString(Qt::ISODateWithMs).toStdString();
        };
        const auto line = [](const char *uid, const char *tipo, const char *cantidad,
                             const char *precio) {
            return Json{{"uid", uid},
                        {"tipo", tipo},
                        {"nombre", uid},
                        {"cantidad", cantidad},
                        {"precio_unitario", precio},
                        {"cobrado", false},
                        {"venta_uid", ""}};
        };
        server.store().put(
            DemoRentals::kCollection, u"ren-1"_s,
            {{"uid", "ren-1"},
             {"folio", "REN-1"},
             {"sucursal_uid", "suc-1"},
             {"estado", "reservada"},
             {"inicio", iso(start)},
             {"fin", iso(start.addDays(1))},
             {"dias", 1},
             {"deposito", "500.00"},
             {"deposito_devuelto_en", nullptr},
             {"detalles", Json::array({line("ren-1-sillas", "articulo", "2.000", "15.00"),
                                       line("ren-1-deposito", "deposito", "1.000", "500.00")})}});
    }
    // The contract's sale as the till makes it: 2 chairs at 15 and the deposit, 530 in cash.
    Sale rentalSale(const QString &uid)
    {
        Sale sale = ticket(uid, QDateTime::currentDateTime(),
                           {{"renta-sillas", 2, 15}, {"renta-deposito-base", 1, 500}}, 530,
                           {{"efectivo", 530}});
        sale.rentaUid = u"ren-1"_s;
        return sale;
    }
    Json contract() const { return demoCall(server, "GET", DemoRentals::kPath + u"ren-1/"_s).body; }
    // A car whose exit was prepared, due 40.
    void putExit()
    {
        server.store().put(DemoParking::kCollection, u"t-1"_s,
                           {{"uid", "t-1"},
                            {"sucursal_uid", "suc-1"},
                            {"placa", "ABC-123"},
                            {"tarifa_uid", "estacionamiento-001"},
                            {"estado", "por_cobrar"},
                            {"entrada_en", "2025-06-10T16:00:00.000Z"},
                            {"total_estimado", "40.00"}});
    }
    Answer exitAction(const char *action)
    {
        return demoCall(server, "POST",
                        DemoParking::kPath + u"t-1/"_s + QString::fromLatin1(action) + u'/');
    }
};

} // namespace

// Charged 530 in cash (2 × 15 + 500), then the sale cancelled: the contract owes 530 again, its
// deposit cannot be handed back from the drawer, and a later sale charges it once more.
TEST_F(DemoTillLinks, ACancelledSaleLeavesTheContractOwingWhatItPaid)
{
    putContract();
    ASSERT_EQ(
        demoCall(server, "POST", DemoRentals::kPath + u"ren-1/cobro/"_s, Json::object()).status,
        200);
    Sale sale = rentalSale(u"v-renta"_s);
    ASSERT_EQ(pushSale(sale).status, 200);
    EXPECT_EQ(contract()["cobrado"], "530.00");
    EXPECT_EQ(contract()["pendiente"], "0.00");

    sale.status = TransactionStatus::cancelled;
    sale.canceladaEn = DateTime::now();
    ASSERT_EQ(pushSale(sale).status, 200);
    const Json owed = contract();
    EXPECT_EQ(owed["cobrado"], "0.00");
    EXPECT_EQ(owed["pendiente"], "530.00");
    for (const Json &line : owed["detalles"])
        EXPECT_EQ(line["venta_uid"], "") << line.dump();

    // Delivered and returned complete, its deposit is not the shop's to give back, even with
    // the register's turn open.
    server.seedRecord(u"cortes"_s,
                      {{"uid", "corte-1"}, {"caja_uid", "caja-1"}, {"esta_abierto", true}});
    ASSERT_EQ(
        demoCall(server, "POST", DemoRentals::kPath + u"ren-1/entregar/"_s, Json::object()).status,
        200);
    ASSERT_EQ(demoCall(server, "POST", DemoRentals::kPath + u"ren-1/devolver/"_s,
                       {{"lineas", Json::array()}, {"cargos", Json::array()}})
                  .status,
              200);
    EXPECT_EQ(demoCall(server, "POST", DemoRentals::kPath + u"ren-1/devolver-deposito/"_s,
                       {{"caja_uid", "caja-1"}})
                  .status,
              400);

    // Sent again, the cancelled sale changes nothing; a new sale charges it all.
    ASSERT_EQ(pushSale(sale).status, 200);
    EXPECT_EQ(contract()["pendiente"], "530.00");
    Sale again = rentalSale(u"v-renta-2"_s);
    ASSERT_EQ(pushSale(again).status, 200);
    EXPECT_EQ(contract()["cobrado"], "530.00");
    EXPECT_EQ(contract()["pendiente"], "0.00");
}

// A sale cancelled before the device pushed it never pays the contract.
TEST_F(DemoTillLinks, ASaleCancelledBeforeItWasSentPaysNothing)
{
    putContract();
    Sale sale = rentalSale(u"v-renta"_s);
    sale.status = TransactionStatus::cancelled;
    sale.canceladaEn = DateTime::now();
    ASSERT_EQ(pushSale(sale).status, 200);
    EXPECT_EQ(contract()["cobrado"], "0.00");
    EXPECT_EQ(contract()["pendiente"], "530.00");
}

// The exit paid, then its sale cancelled before "Completar salida": the car cannot leave as
// paid; it goes back inside and its next exit is charged.
TEST_F(DemoTillLinks, ACancelledSaleLeavesTheExitUnpaid)
{
    putExit();
    Sale sale = ticket(u"v-salida"_s, QDateTime::currentDateTime(),
                       {{"estacionamiento-001-base", 2, 20}}, 40, {{"efectivo", 40}});
    sale.estacionamientoUid = u"t-1"_s;
    ASSERT_EQ(pushSale(sale).status, 200);
    EXPECT_EQ(server.record(DemoParking::kCollection, u"t-1"_s)->value("venta_uid", Json("")),
              "v-salida");

    sale.status = TransactionStatus::cancelled;
    sale.canceladaEn = DateTime::now();
    ASSERT_EQ(pushSale(sale).status, 200);
    EXPECT_FALSE(server.record(DemoParking::kCollection, u"t-1"_s)->contains("venta_uid"));
    EXPECT_EQ(exitAction("completar").status, 409);
    const Answer reopened = exitAction("reabrir");
    ASSERT_EQ(reopened.status, 200);
    EXPECT_EQ(reopened.body["estado"], "activo");
}
