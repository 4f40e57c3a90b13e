/*
 * Checks the home page on two levels. The first tests pass report JSON straight to the functions
 * that build greetings, attention items, payment shares, comparisons and first steps, without a
 * server. The later ones open the real screen, whose report and first-steps requests are answered
 * by routes set up in the fixture. There the `status` field decides whether the report succeeds,
 * and replaced openers record where a click would lead.
 */
#include <gtest/gtest.h>

#include <QPushButton>

#include "app/providers/app_state.h"
#include "app/screens/home/home_screen.h"
#include "app/screens/home/home_sections.h"
#include "app/screens/reports/report_parts.h"
#include "app/utils/app_format.h"
#include "app/widgets/ui/app_alert.h"
#include "platform/preferences/preferences.h"
#include "tests/app/screens/sales/sales_screen_helpers.h"
#include "tests/support/run_task.h"

using namespace Qt::StringLiterals;

namespace {

// Goes through the same fromJson() a report is read with, so keys left out of a test's JSON also
// exercise the defaults.
ReportSummary summaryOf(const char *json)
{
    return ReportSummary::fromJson(Json::parse(json));
}

TEST(HomeSections, Greeting)
{
    const QDate day(2026, 12, 15);
    // First and last minute of each greeting: morning up to 11:59, afternoon from 12:00 to 18:59,
    // night from 19:00.
    const std::pair<QTime, const char *> cases[] = {
        {QTime(0, 0), "Buenos días"},    {QTime(11, 59), "Buenos días"},
        {QTime(12, 0), "Buenas tardes"}, {QTime(18, 59), "Buenas tardes"},
        {QTime(19, 0), "Buenas noches"}, {QTime(23, 59), "Buenas noches"},
    };
    // An empty name gives the bare phrase, without a comma.
    for (const auto &[time, phrase] : cases)
        EXPECT_EQ(home::saludo(QDateTime(day, time), {}), QString::fromUtf8(phrase));
    EXPECT_EQ(home::firstName(u"Ana María López"_s), u"Ana"_s);
    EXPECT_EQ(home::saludo(QDateTime(day, QTime(9, 0)), home::firstName(u"Ana María López"_s)),
              u"Buenos días, Ana"_s);
    EXPECT_EQ(home::dateLine(QDateTime(day, QTime(9, 0))), u"martes 15 de diciembre"_s);
}

TEST(HomeSections, AttentionListUrgentFirstWithItsSentences)
{
    // Values chosen so that each sentence has a figure to check: one of the two customers has an
    // overdue amount, hence "1 cliente"; discounts of 100 on sales of 1000 make 10%; the two empty
    // suggestions count by their number alone.
    const ReportSummary s = summaryOf(R"({
        "actual": {"ventas_brutas": 1000},
        "cuentas_por_cobrar": {"vencido": 300, "clientes": [{"vencido": 100}, {"vencido": 0}]},
        "cuentas_por_pagar": {"vencido": 0, "por_vencer_7d": 50},
        "cuadre": {"faltante": 20, "con_diferencia": 1},
        "rentas": {"total_atrasadas": 2},
        "inventario": {"total_por_agotarse": 1, "valor_detenido": 90, "dias_sin_movimiento": 30},
        "cancelaciones": {"cantidad": 3, "monto": 45},
        "descuentos": {"monto": 100},
        "transferencias": {"en_transito": 1},
        "sugerencias": [{}, {}]})");
    // Expected amounts use the app's own formatter, so the test pins the sentences and not the
    // currency format.
    const auto m = [](double v) { return AppFormat::money(v); };
    const std::vector<HomeAttentionItem> items = home::atencion(s);
    QStringList texts, routes;
    for (const HomeAttentionItem &item : items) {
        texts << item.texto;
        routes << item.ruta;
    }
    // The order is part of the expectation: the list is compared position by position. Singular
    // and plural forms are both covered.
    EXPECT_EQ(texts, (QStringList{
                         m(300) + u" de crédito vencido en 1 cliente."_s,
                         u"Faltaron "_s + m(20) + u" en 1 corte de caja."_s,
                         u"2 rentas atrasadas."_s,
                         u"Vencen esta semana "_s + m(50) + u" a proveedores."_s,
                         u"1 producto está por agotarse."_s,
                         u"3 ventas canceladas por "_s + m(45) + u"."_s,
                         u"Los descuentos suman "_s + m(100) + u", 10% de lo vendido."_s,
                         u"1 transferencia sigue en tránsito sin recibirse."_s,
                         u"2 productos tienen margen bajo; revisa su precio."_s,
                         m(90) + u" en mercancía sin movimiento en 30 días."_s,
                     }));
    EXPECT_EQ(routes.first(), u"/customers"_s);
    // Items 2 and 3 mark the border: overdue rentals are the last urgent entry, and payments due
    // this week the first that isn't.
    EXPECT_TRUE(items[2].urgente);
    EXPECT_FALSE(items[3].urgente);

    // Sales of 0 give the discounts no base for a percentage, so that item is dropped. Overdue
    // credit with no overdue customer leaves the customer count out, and a count of 0 takes the
    // plural.
    const ReportSummary edge = summaryOf(R"({
        "actual": {"ventas_brutas": 0},
        "cuentas_por_cobrar": {"vencido": 10, "clientes": [{"vencido": 0}]},
        "cuadre": {"faltante": 5, "con_diferencia": 0},
        "descuentos": {"monto": 100}})");
    const std::vector<HomeAttentionItem> few = home::atencion(edge);
    ASSERT_EQ(few.size(), 2u);
    EXPECT_EQ(few[0].texto, m(10) + u" de crédito vencido."_s);
    EXPECT_EQ(few[1].texto, u"Faltaron "_s + m(5) + u" en 0 cortes de caja."_s);
    EXPECT_TRUE(home::atencion(summaryOf("{}")).empty());
}

TEST(HomeSections, PaymentMixAndCutComparison)
{
    // The largest share comes first whatever the order received, a total sent as text still
    // counts, and a zero total is left out: 60 and 40 of 100.
    EXPECT_EQ(home::paymentMix(summaryOf(
                  R"({"pagos":[{"nombre":"Tarjeta","total":40},{"nombre":"Efectivo","total":"60"},
                               {"nombre":"Vales","total":0}]})")),
              u"Efectivo 60% · Tarjeta 40%"_s);
    EXPECT_TRUE(home::paymentMix(summaryOf(R"({"pagos":[{"nombre":"x"}]})")).isEmpty());
    // Shares of a sum that overflowed would all read 0 %: no mix at all.
    EXPECT_TRUE(home::paymentMix(summaryOf(R"({"pagos":[{"nombre":"a","total":1e308},
                                                        {"nombre":"b","total":1e308}]})"))
                    .isEmpty());
    // A share far past any integer is never converted out of range.
    for (const HomeAttentionItem &item : home::atencion(
             summaryOf(R"({"actual":{"ventas_brutas":1},"descuentos":{"monto":1e300}})")))
        EXPECT_FALSE(item.texto.isEmpty());
    // Both ratios exceed the range of a double (the second would be 1e310), so no percentage can
    // be given even though both periods have sales.
    for (const char *changes : {R"({"actual":{"ventas":1e300},"anterior":{"ventas":1e-300}})",
                                R"({"actual":{"ventas":1e300},"anterior":{"ventas":1e-10}})"})
        EXPECT_EQ(home::corteComparison(summaryOf(changes), u"hoy"_s),
                  u"Aún no hay con qué comparar."_s);

    // Without an "anterior" key there is no comparison at all; with an empty one, as in the next
    // case, there is a sentence saying that nothing can be compared.
    EXPECT_FALSE(home::corteComparison(summaryOf(R"({"actual":{"ventas":5}})"), u"hoy"_s));
    EXPECT_EQ(
        *home::corteComparison(summaryOf(R"({"actual":{"ventas":5},"anterior":{}})"), u"hoy"_s),
        u"Aún no hay con qué comparar."_s);
    // A rise of 4 on 1000 is 0.4%, which rounds to 0 and so reads as equal.
    EXPECT_EQ(*home::corteComparison(
                  summaryOf(R"({"actual":{"ventas":1004},"anterior":{"ventas":1000}})"), u"hoy"_s),
              u"Igual que ayer"_s);
    // A fall of 5 on 1000 is 0.5%, which rounds to 1%. The period key chooses the wording: "hoy"
    // compares with yesterday, "semana" and "mes" with the previous week and month.
    EXPECT_EQ(
        *home::corteComparison(summaryOf(R"({"actual":{"ventas":995},"anterior":{"ventas":1000}})"),
                               u"semana"_s),
        u"1% menos que la semana anterior"_s);
    EXPECT_EQ(*home::corteComparison(
                  summaryOf(R"({"actual":{"ventas":1500},"anterior":{"ventas":1000}})"), u"mes"_s),
              u"50% más que el mes anterior"_s);
}

TEST(HomeSections, FirstSteps)
{
    // A step is done when its value is the JSON boolean true. The text "true" and the number 1
    // don't count, which leaves impresora and venta: 2.
    const Json answer =
        Json::parse(R"({"producto":"true","impresora":true,"caja":1,"venta":true,"cajero":false})");
    EXPECT_FALSE(home::stepDone(answer, u"producto"_s));
    EXPECT_FALSE(home::stepDone(answer, u"caja"_s));
    EXPECT_EQ(home::stepsDone(answer), 2);

    QStringList pressed;
    const Json onlyCajero = Json::parse(
        R"({"producto":true,"impresora":true,"caja":true,"venta":true,"cajero":false})");
    // Built without a parent, so the test owns the card and has to delete it.
    std::unique_ptr<QWidget> card(home::primerosPasos(
        onlyCajero, false, [](bool) {}, [&pressed](const QString &k) { pressed << k; }));
    QStringList buttons;
    for (QPushButton *b : card->findChildren<QPushButton *>())
        buttons << b->text();
    // Finished steps have no button, so the one pending step gives a single "Hacerlo ahora" beside
    // the card's own "Ocultar".
    EXPECT_EQ(buttons, (QStringList{"Hacerlo ahora", "Ocultar"}));
    // The button's object name is "paso:" plus the step's key, while the callback receives the
    // bare key.
    card->findChild<QPushButton *>(u"paso:cajero"_s)->click();
    EXPECT_EQ(pressed, QStringList{"cajero"});

    Json all = onlyCajero;
    all["cajero"] = true;
    EXPECT_EQ(home::primerosPasos(all, true, {}, {}), nullptr);
    std::unique_ptr<QWidget> done(home::primerosPasos(all, false, {}, {}));
    EXPECT_EQ(qobject_cast<AppAlert *>(done.get())->title(), u"Todo listo"_s);
}

// Fixture for the screen itself. Its routes are in place before a test creates the screen, because
// the screen asks for its data as it opens.
class HomeScreenTest : public SalesScreensTest
{
protected:
    HomeScreenTest() : SalesScreensTest(true)
    {
        // Reads `status` on each request, so a test can change it between two loads of the same
        // screen.
        server.route("GET", u"/api/reportes/resumen/"_s, [this](const FakeRequest &request) {
            if (status != 200)
                return FakeResponse::json(status, {{"error", "No autorizado para reportes."}});
            Json body = Json::parse(R"({"actual":{"ventas":1500,"tickets":4,"utilidad":300,
                "articulos":9},"anterior":{"ventas":1000},
                "top":[{"nombre":"Arroz","cant":1,"importe":32.5}],
                "personal":[{"nombre":"Ana","tickets":1,"ventas":100}],
                "inventario":{"total_por_agotarse":2},"rentas":{"total_atrasadas":1}})");
            // Returns the requested period in the answer, so summaries of different periods differ
            // in that field.
            body["periodo"] = request.queryValue(u"periodo"_s).toStdString();
            return FakeResponse::json(200, body);
        });
        // The steps left out, such as impresora, count as pending just like the false one.
        server.route("GET", u"/api/reportes/primeros-pasos/"_s, [](const FakeRequest &) {
            return FakeResponse::json(200, {{"producto", true}, {"caja", false}});
        });
    }

    HomeScreen *open()
    {
        auto *screen = show(new HomeScreen(state()));
        // The replaced openers note the target instead of navigating, so the home screen stays in
        // place after a click.
        screen->setOpeners([this](HomeScreen &, const QString &r) { opened << r; },
                           [this](HomeScreen &, const QString &p) { web << p; });
        // Summary and steps come from separate requests, and the page is complete when both are
        // in. A timeout is recorded as a failure, yet the screen is still returned.
        EXPECT_TRUE(waitUntil([screen] {
            return screen->summaries().contains(u"hoy"_s) && screen->pasos().has_value();
        }));
        return screen;
    }

    // Titles of the alerts now on the page. They are collected anew at each call, so a list taken
    // earlier doesn't follow later changes.
    QStringList alerts(HomeScreen *screen) const
    {
        QStringList out;
        for (AppAlert *a : screen->page()->findChildren<AppAlert *>())
            out << a->title();
        return out;
    }

    int status = 200;
    QStringList opened;
    QStringList web;
};

TEST_F(HomeScreenTest, LoadsTodayAndOffersOnlyWhatTheUserMayOpen)
{
    HomeScreen *screen = open();
    const QStringList shown = alerts(screen);
    // The admin of a grocery has no rentals module: that item is not offered.
    EXPECT_TRUE(shown.contains(u"2 productos están por agotarse."_s));
    EXPECT_FALSE(shown.contains(u"1 renta atrasada."_s));
    EXPECT_TRUE(screen->page()->findChild<QPushButton *>(u"HomeVerReportes"_s));
    screen->page()->findChild<QPushButton *>(u"HomeVerReportes"_s)->click();
    EXPECT_EQ(opened, QStringList{"/reports"});

    // A stored period is shown again without asking.
    screen->page()->findChild<QPushButton *>(u"period:semana"_s)->click();
    ASSERT_TRUE(waitUntil([screen] { return screen->summaries().contains(u"semana"_s); }));
    screen->page()->findChild<QPushButton *>(u"period:hoy"_s)->click();
    // Leaves time for an unwanted request to reach the server before the count is read.
    runEventLoopFor(std::chrono::milliseconds(20));
    // One request for today on opening and one for the week; going back to today adds none.
    EXPECT_EQ(server.count("GET", u"/api/reportes/resumen/"_s), 2);
}

TEST_F(HomeScreenTest, FailuresReachTheUserAsTheirSentence)
{
    // Set before the screen is created, so that its very first load fails.
    status = 503;
    auto *screen = show(new HomeScreen(state()));
    ASSERT_TRUE(waitUntil([screen] { return screen->error().has_value() && !screen->loading(); }));
    // A 503 shows the general connection sentence although the body carries its own text; the 403
    // below shows the server's words.
    EXPECT_EQ(*screen->error(), u"Revisa la conexión e inténtalo de nuevo."_s);
    EXPECT_TRUE(alerts(screen).contains(u"No se pudo cargar tu resumen"_s));
    status = 403;
    runTask(screen->_cargar());
    EXPECT_EQ(*screen->error(), u"No autorizado para reportes."_s);
    status = 200;
    runTask(screen->_cargar());
    // A successful load clears the earlier error.
    EXPECT_FALSE(screen->error());
}

TEST_F(HomeScreenTest, FirstStepsFoldAwayAndLeadToTheirPlace)
{
    HomeScreen *screen = open();
    // The key includes the company name, so folding the steps in one company doesn't fold them in
    // another.
    EXPECT_EQ(screen->_clavePasos(), u"inicio_pasos_oculto_"_s + user().companyName);
    QPushButton *next = screen->page()->findChild<QPushButton *>(u"paso:impresora"_s);
    ASSERT_TRUE(next);
    EXPECT_EQ(next->text(), u"Hacerlo ahora"_s);
    next->click();
    EXPECT_EQ(opened.last(), u"/printer-settings"_s);
    // Adding a cashier goes through the web opener, unlike the printer step, which leads to a
    // route inside the app.
    screen->_irPaso(u"cajero"_s);
    EXPECT_EQ(web.last(), u"/users/new"_s);

    screen->_ocultarPasos(true);
    ASSERT_TRUE(waitUntil([screen] {
        return screen->page()->findChild<QWidget *>(u"HomePasosPlegados"_s) != nullptr;
    }));
    // The choice is also written to the preferences, under the key checked above, and not just
    // applied to the page.
    EXPECT_EQ(state().services().preferences->getBool(screen->_clavePasos()), true);
}

} // namespace
