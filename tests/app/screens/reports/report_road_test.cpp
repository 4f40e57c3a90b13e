/*
 * Follows sales figures from stored records to the screens. The first test seeds the fake server
 * with hand-made records and checks the summaries worked out for today, the month and the whole
 * history against sums done by hand. The second sells on the device, synchronises, and reads the
 * same day back from the dashboard and the reports. The order matters there: the server can count
 * a sale only once the sync has delivered it, and a screen shows it only after a later load.
 */
#include <gtest/gtest.h>

#include "app/providers/app_state.h"
#include "app/screens/home/home_screen.h"
#include "app/screens/reports/report_parts.h"
#include "app/screens/reports/report_summary_tabs.h"
#include "app/screens/reports/reports_screen.h"
#include "app/services/sync/sync_service.h"
#include "app/utils/app_format.h"
#include "app/widgets/common/kit_label.h"
#include "platform/core/clock.h"
#include "tests/app/screens/sales/sales_screen_helpers.h"
#include "tests/support/run_task.h"
#include "tools/fake-vendor-server/demo_reports.h"

using namespace Qt::StringLiterals;

namespace {

// Records carry UTC times while the periods are reasoned about in local time, so the conversion
// happens here and not in each test.
std::string iso(const QDateTime &local)
{
    return local.toUTC().toString(Qt::ISODateWithMs).toStdString();
}

// Each sale is two units of p-x at half the total apiece, so units and cost can be counted from
// the number of sales. Amounts are strings with two decimals, not JSON numbers.
Json sale(const char *uid, const QDateTime &when, double total, const char *method = "efectivo",
          const char *estado = "activa")
{
    return {{"uid", uid},
            {"fecha", iso(when)},
            {"total", QString::number(total, 'f', 2).toStdString()},
            {"metodo_pago", method},
            {"sucursal_uid", "suc-1"},
            {"caja_uid", "caja-1"},
            {"estado", estado},
            {"detalles",
             Json::array({{{"producto_uid", "p-x"},
                           {"nombre_producto", "Producto X"},
                           {"cantidad", 2},
                           {"precio_unitario", QString::number(total / 2, 'f', 2).toStdString()},
                           {"factor_conversion", "1.000"}}})}};
}

TEST(DemoReportSummary, WorksOutEachPeriodFromTheRecordsItHolds)
{
    FakeVendorServer server;
    // At 15:00 the sales of one and two hours earlier still fall on the same day. A day back stays
    // in December, and a month back lands in November.
    const QDateTime now(QDate(2026, 12, 16), QTime(15, 0)); // a Wednesday
    server.seedRecord(u"productos"_s,
                      {{"uid", "p-x"},
                       {"nombre", "Producto X"},
                       {"es_activo", true},
                       {"presentaciones", Json::array({{{"es_predeterminada", true},
                                                        {"precio", "50.00"},
                                                        {"costo", "30.00"},
                                                        {"factor_conversion", "1.000"}}})}});
    // Today has v1 and v2, plus v3 which is cancelled; v4 is yesterday's and v5 last month's. Each
    // one therefore tests a different period or rule.
    server.seedRecords(u"ventas"_s,
                       {sale("v1", now.addSecs(-3600), 100),
                        sale("v2", now.addSecs(-7200), 60, "tarjeta"),
                        sale("v3", now.addSecs(-1800), 40, "efectivo", "cancelada"),
                        sale("v4", now.addDays(-1), 80), sale("v5", now.addMonths(-1), 500)});
    // One of v1's two units comes back: 50.
    server.seedRecord(
        u"devoluciones"_s,
        {{"uid", "d1"},
         {"venta_uid", "v1"},
         {"fecha", iso(now.addSecs(-600))},
         {"items", Json::array({{{"producto_uid", "p-x"}, {"cantidad_base", "1.000"}}})}});

    const Json hoy = DemoReports::summary(server, u"hoy"_s, now);
    const ReportSummary s = ReportSummary::fromJson(hoy);
    EXPECT_EQ(s.actual.tickets, 2);
    // Gross is 100 + 60, without the cancelled 40. Taking off the 50 returned leaves the net 110.
    EXPECT_DOUBLE_EQ(s.actual.ventasBrutas, 160);
    EXPECT_DOUBLE_EQ(s.actual.devoluciones, 50);
    EXPECT_DOUBLE_EQ(s.actual.ventas, 110);
    // Four units sold at a cost of 30, less the one that came back: 90.
    EXPECT_DOUBLE_EQ(s.actual.costo, 30 * 4 - 30);
    // Articles still count the four units sold; the return is taken off in the best sellers
    // instead, where the figure is 3.
    EXPECT_DOUBLE_EQ(s.actual.articulos, 4);
    ASSERT_TRUE(s.anterior);
    EXPECT_EQ(s.anterior->tickets, 1);
    EXPECT_DOUBLE_EQ(s.anterior->ventas, 80);
    // The cancelled sale shows up here and stays out of the tickets and totals above.
    EXPECT_EQ(rInt(s.obj("cancelaciones")["cantidad"]), 1);
    EXPECT_DOUBLE_EQ(rNum(s.obj("cancelaciones")["monto"]), 40);
    EXPECT_DOUBLE_EQ(rNum(s.obj("devoluciones")["monto"]), 50);
    EXPECT_EQ(s.list("por_dia")[2]["tickets"], 2); // Wednesday
    // The payment methods add up to net sales; the best seller's units are net of the one back.
    double pagos = 0;
    for (const Json &p : s.list("pagos"))
        pagos += rNum(p["total"]);
    EXPECT_DOUBLE_EQ(pagos, 110);
    EXPECT_EQ(s.list("top")[0]["cant"], 3.0);

    const ReportSummary mes = ReportSummary::fromJson(DemoReports::summary(server, u"mes"_s, now));
    // December holds v1, v2 and v4, and November holds v5.
    EXPECT_EQ(mes.actual.tickets, 3);
    EXPECT_EQ(mes.anterior->tickets, 1);
    const ReportSummary todo =
        ReportSummary::fromJson(DemoReports::summary(server, u"historico"_s, now));
    // The whole history adds v5 to those three, still without the cancelled v3, and has no earlier
    // period to compare with.
    EXPECT_EQ(todo.actual.tickets, 4);
    EXPECT_FALSE(todo.anterior);
    EXPECT_FALSE(todo.has("rentas"));
}

// The road: sell on the device, synchronise, and see today's figures on the dashboard and in
// the reports, as the demo server works them out.
class ReportRoadTest : public SalesScreensTest
{
protected:
    ReportRoadTest() : SalesScreensTest(true)
    {
        // Makes the fake server work out summaries from the records it holds, so the sales made
        // below decide the figures.
        DemoReports::install(server, false);
        Clock::setForTesting(nullptr); // the server's day is the real one
    }
};

TEST_F(ReportRoadTest, TodaysSalesReachTheDashboardAndTheReportsAfterASync)
{
    sell(u"road-1"_s, {{u"p-arroz"_s, 2}});
    sell(u"road-2"_s, {{u"p-refresco"_s, 1}});
    runTask(state().sync().sincronizarTodo());
    // Confirms the sale reached the server before looking at screens, so a sync failure is not
    // mistaken for a display failure.
    ASSERT_TRUE(server.record(u"ventas"_s, u"road-2"_s));
    const double expected = 60;

    auto *home = show(new HomeScreen(state()));
    // The summary loads asynchronously, and at() would throw for a period that has not arrived.
    ASSERT_TRUE(waitUntil([home] { return home->summaries().contains(u"hoy"_s); }));
    const ReportSummary &today = home->summaries().at(u"hoy"_s);
    EXPECT_EQ(today.actual.tickets, 2);
    EXPECT_DOUBLE_EQ(today.actual.ventas, expected);
    QStringList values;
    // Looks for the amount as formatted text in any label of the page, so the test does not depend
    // on the layout.
    for (KitLabel *label : home->page()->findChildren<KitLabel *>())
        values << label->text();
    EXPECT_TRUE(values.contains(AppFormat::money(expected)));

    auto *reports = show(new ReportsScreen(state()));
    reports->periodButtons()->button(u"hoy"_s)->click();
    ASSERT_TRUE(waitUntil([reports] { return reports->summaries().contains(u"hoy"_s); }));
    auto *tab = reports->page()->findChild<ReportResumenTab *>();
    ASSERT_TRUE(tab);
    // Rows follow the indicator order: 0 is net sales and 5 is tickets.
    EXPECT_EQ(tab->kpiRows()[0]->valueText(), AppFormat::money(expected));
    EXPECT_EQ(tab->kpiRows()[5]->valueText(), u"2 tickets"_s);

    // One more sale changes today's figures on the next load.
    sell(u"road-3"_s, {{u"p-arroz"_s, 1}});
    // Sync first, then refresh: the refresh alone would get the old two tickets, and without it
    // the stored summary would stay at two.
    runTask(state().sync().sincronizarTodo());
    runTask(reports->_actualizar());
    EXPECT_EQ(reports->summaries().at(u"hoy"_s).actual.tickets, 3);
}

} // namespace
