// The demo server's customer accounts as the cash turns see them: wallet recharges taken at a
// register count in its turn's summary, and a pushed payment still refreshes a closed turn.

#include <gtest/gtest.h>

#include <QDateTime>

#include "demo_call_helpers.h"
#include "tests/support/fake_vendor_server.h"
#include "tools/fake-vendor-server/demo_cash.h"
#include "tools/fake-vendor-server/demo_customers.h"

using namespace Qt::StringLiterals;

namespace {

// Times are in UTC with milliseconds, counted back from now: isoAgo(2) lies 7200 seconds in the
// past.
std::string isoAgo(const qint64 hours)
{
    return QDateTime::currentDateTimeUtc()
        .addSecs(-hours * 3600)
        .toString(Qt::ISODateWithMs)
        .toStdString();
}

// Each test starts with a turn open for two hours at "caja-1" with 500.00 in the drawer. The
// customer's uid has a space and a slash on purpose, to exercise the encoding of the path.
class DemoCustomersCashTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.listen());
        server.setAuthRequired(false);
        DemoCash::install(server, false);
        // Both modules share one server, and the second test calls the "pagos" hook that is in
        // place once the two are installed.
        DemoCustomers::install(server, false);
        server.seedRecord(u"clientes"_s, {{"uid", "cli 1/a"}, {"nombre", "Ana"}});
        server.seedRecord(u"cortes"_s, {{"uid", "corte-abierto"},
                                        {"caja_uid", "caja-1"},
                                        {"monto_inicial", 500.0},
                                        {"abierto_en", isoAgo(2)},
                                        {"esta_abierto", true}});
    }

    Answer recharge(const char *uid, const char *amount, const char *method,
                    const char *registerUid = "caja-1")
    {
        // The uid "cli 1/a" travels as cli%201%2Fa; an unencoded slash would split it into two
        // path segments.
        return demoCall(server, "POST", u"/api/clientes/cli%201%2Fa/monedero/"_s,
                        {{"uid", uid},
                         {"tipo", "recarga"},
                         {"monto", amount},
                         {"metodo_pago", method},
                         {"caja_uid", registerUid},
                         {"nota", ""}});
    }

    // The turn must exist. The summary is asked for on every call, so a test can compare it before
    // and after a recharge.
    Json cashOf(const QString &turn) const
    {
        return DemoCash::turnResult(server, turn).value()["resumen"]["efectivo"];
    }

    FakeVendorServer server;
};

} // namespace

TEST_F(DemoCustomersCashTest, TheTurnCountsTheCashRechargesTakenAtItsRegister)
{
    EXPECT_EQ(cashOf(u"corte-abierto"_s)["recargas_monedero"], "0.00");
    EXPECT_EQ(recharge("rec-1", "150.00", "efectivo").status, 201);
    EXPECT_EQ(recharge("rec-1", "150.00", "efectivo").status, 200); // a retry charges nothing
    EXPECT_EQ(recharge("rec-2", "40.50", "efectivo").status, 201);
    EXPECT_EQ(recharge("rec-3", "70.00", "tarjeta").status, 201);            // not in the drawer
    EXPECT_EQ(recharge("rec-4", "90.00", "efectivo", "caja-2").status, 201); // another register

    // Only rec-1, once, and rec-2 reach this drawer: 150.00 + 40.50 = 190.50, and 500.00 + 190.50
    // = 690.50 expected. The wallet takes all four recharges whatever the method or register:
    // 150.00 + 40.50 + 70.00 + 90.00 = 350.50.
    const Json cash = cashOf(u"corte-abierto"_s);
    EXPECT_EQ(cash["recargas_monedero"], "190.50");
    EXPECT_EQ(cash["esperado"], "690.50");
    EXPECT_EQ(server.record(u"clientes"_s, u"cli 1/a"_s)->at("saldo_monedero"), "350.50");
}

TEST_F(DemoCustomersCashTest, APushedCashPaymentStillRefreshesTheClosedTurnItFallsIn)
{
    // This turn ran from 30 to 20 hours ago, so a payment of 25 hours ago falls inside it and
    // before the open turn began.
    server.seedRecord(u"cortes"_s, {{"uid", "corte-cerrado"},
                                    {"caja_uid", "caja-1"},
                                    {"monto_inicial", 500.0},
                                    {"monto_final", 500.0},
                                    {"abierto_en", isoAgo(30)},
                                    {"cerrado_en", isoAgo(20)},
                                    {"esta_abierto", false}});
    // The method is given as "cash" here, not "efectivo", and must still count as money in the
    // drawer.
    const Json payment = {{"uid", "abono-1"}, {"cliente_uid", "cli 1/a"}, {"caja_uid", "caja-1"},
                          {"monto", "75.00"}, {"metodo_pago", "cash"},    {"fecha", isoAgo(25)}};
    server.seedRecord(u"pagos"_s, payment);
    // The hook is called directly, without a push over HTTP, so the payment has to be stored
    // first.
    server.pushApplied(u"pagos"_s)(server, payment, true);
    const Json *turn = server.record(u"cortes"_s, u"corte-cerrado"_s);
    // Expected is 500.00 + 75.00 = 575.00; the drawer was counted at 500.00, so the difference is
    // 500.00 - 575.00 = -75.00.
    EXPECT_EQ(turn->at("efectivo_esperado"), "575.00");
    EXPECT_EQ(turn->at("diferencia"), "-75.00");
}
