/*
 * Checks when the reports screen asks the server for a summary and what it shows meanwhile. The
 * screen loads the selected period first, then fetches the other four ahead of time, so switching
 * between stored periods needs no request. Each test sets the fixture's containers to make a
 * period fail, answer late or carry other data, then clicks period buttons and compares the
 * recorded requests with the screen's state. Waiting for a condition comes before the checks,
 * since answers arrive through the event loop.
 */
#include <map>

#include <gtest/gtest.h>

#include <QPushButton>
#include <QTabBar>

#include "app/screens/reports/report_parts.h"
#include "app/screens/reports/reports_screen.h"
#include "app/widgets/common/kit_label.h"
#include "app/widgets/ui/app_alert.h"
#include "app/widgets/ui/app_page_loader.h"
#include "tests/app/screens/sales/sales_screen_helpers.h"
#include "tests/support/run_task.h"

using namespace Qt::StringLiterals;

namespace {

// The reports screen against a fake summary endpoint: each period answers what the test set,
// the requests are counted by the server.
class ReportsScreenTest : public SalesScreensTest
{
protected:
    ReportsScreenTest() : SalesScreensTest(true)
    {
        // The handler reads the fixture's containers on each request, so a test can change them
        // midway and the next answer follows.
        server.route("GET", u"/api/reportes/resumen/"_s, [this](const FakeRequest &request) {
            const QString periodo = request.queryValue(u"periodo"_s);
            // Failure is decided before anything else. The message in this body is the one the
            // alert has to show.
            if (failing.contains(periodo))
                return FakeResponse::json(400, {{"error", "Periodo sin datos."}});
            // Works on a copy, so the figures written below do not alter what the test stored.
            // Sales and tickets are set over whatever actual held, with 100 and 3 as the defaults.
            Json body = answers.contains(periodo) ? answers[periodo] : Json::object();
            body["actual"]["ventas"] = ventas.contains(periodo) ? ventas[periodo] : 100;
            body["actual"]["tickets"] = 3;
            FakeResponse response = FakeResponse::json(200, body);
            // Holds the answer back long enough for the test to act while the request is still in
            // flight.
            if (slow.contains(periodo))
                response.after(std::chrono::milliseconds(1500));
            return response;
        });
    }

    // The periods requested so far, oldest first. Failed requests count too, which lets tests tell
    // a repeated request from a stored answer.
    QStringList asked() const
    {
        QStringList out;
        for (const FakeRequest &r : server.requestsTo("GET", u"/api/reportes/resumen/"_s))
            out << r.queryValue(u"periodo"_s);
        return out;
    }

    // The alert of the page shown now.
    static AppAlert *alert(ReportsScreen *screen)
    {
        // The lookup starts from the current page each time, because an alert found earlier may
        // belong to a page that has been replaced.
        return screen->page() ? screen->page()->findChild<AppAlert *>() : nullptr;
    }

    // Keyed by period. One found in none of these four answers at once with the default figures.
    std::map<QString, Json> answers;
    std::map<QString, double> ventas;
    QSet<QString> failing;
    QSet<QString> slow;
};

TEST_F(ReportsScreenTest, OneRequestThenThePrefetchOfTheOtherFour)
{
    auto *screen = show(new ReportsScreen(state()));
    EXPECT_EQ(screen->tabKeys().size(), 7);
    ASSERT_TRUE(waitUntil([&] { return screen->summaries().size() == 5; }));
    // The month is the period selected at the start, so it comes first and the others follow in a
    // fixed order.
    EXPECT_EQ(asked(), (QStringList{"mes", "hoy", "semana", "anio", "historico"}));
    for (const QString &key : {u"hoy"_s, u"anio"_s, u"semana"_s, u"mes"_s, u"historico"_s}) {
        screen->periodButtons()->button(key)->click();
        EXPECT_EQ(screen->periodo(), key);
    }
    // Gives a late request the chance to go out before the count is compared.
    settleEvents();
    EXPECT_EQ(asked().size(), 5);
    // Pressing the selected period changes nothing.
    screen->periodButtons()->button(u"historico"_s)->click();
    EXPECT_EQ(asked().size(), 5);
}

TEST_F(ReportsScreenTest, ChoosingAPeriodBeingPrefetchedWaitsForThatRequest)
{
    slow.insert(u"semana"_s);
    ventas[u"semana"_s] = 777;
    auto *screen = show(new ReportsScreen(state()));
    ASSERT_TRUE(waitUntil([&] { return asked().size() == 5; }));
    screen->periodButtons()->button(u"semana"_s)->click();
    // The answer may already be in by the time of the click, so the loader is checked only when it
    // is not.
    if (!screen->summaries().contains(u"semana"_s)) {
        EXPECT_FALSE(screen->page()->findChildren<AppPageLoader *>().isEmpty());
    }
    ASSERT_TRUE(waitUntil([&] { return screen->summaries().contains(u"semana"_s); }));
    // One request in total: the click waits for the prefetch under way instead of asking again.
    EXPECT_EQ(asked().count(u"semana"_s), 1);
    EXPECT_EQ(screen->summaries().at(u"semana"_s).actual.ventas, 777);
    ASSERT_TRUE(
        waitUntil([&] { return screen->page()->findChildren<AppPageLoader *>().isEmpty(); }));
}

TEST_F(ReportsScreenTest, FailedPrefetchIsSilentAndAFailedLoadShowsTheAlert)
{
    failing.insert(u"anio"_s);
    auto *screen = show(new ReportsScreen(state()));
    // Four summaries after five requests means the year was asked for and failed.
    ASSERT_TRUE(waitUntil([&] { return screen->summaries().size() == 4 && asked().size() == 5; }));
    settleEvents();
    EXPECT_FALSE(screen->error());
    EXPECT_FALSE(alert(screen));

    // Nothing was stored for the year, so choosing it asks again, which makes two requests. This
    // time the user wants it, and the failure is shown.
    screen->periodButtons()->button(u"anio"_s)->click();
    ASSERT_TRUE(waitUntil([&] { return screen->error().has_value() && !screen->loading(); }));
    EXPECT_EQ(asked().count(u"anio"_s), 2);
    AppAlert *shown = alert(screen);
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->title(), u"No se pudo cargar el reporte"_s);
    EXPECT_EQ(shown->message(), u"Periodo sin datos."_s);

    // The error stays above a stored period's figures until a load succeeds.
    screen->periodButtons()->button(u"hoy"_s)->click();
    ASSERT_TRUE(alert(screen));
    EXPECT_TRUE(screen->page()->findChild<QWidget *>(u"ReportResumenTab"_s));
    failing.clear();
    screen->periodButtons()->button(u"anio"_s)->click();
    QPushButton *retry = nullptr;
    // Picks the button by its text; the others leave the pointer as it was.
    for (QPushButton *b : alert(screen)->findChildren<QPushButton *>())
        retry = b->text() == u"Reintentar"_s ? b : retry;
    ASSERT_TRUE(retry);
    retry->click();
    ASSERT_TRUE(
        waitUntil([&] { return !screen->error() && screen->summaries().contains(u"anio"_s); }));
}

TEST_F(ReportsScreenTest, OptionalTabsFollowTheSelectedSummary)
{
    // An object adds the rentals tab and null leaves production out: seven tabs plus one.
    answers[u"mes"_s] = {{"rentas", {{"cantidad", 2}}}, {"produccion", nullptr}};
    auto *screen = show(new ReportsScreen(state()));
    ASSERT_TRUE(waitUntil([&] { return screen->tabKeys().size() == 8; }));
    EXPECT_EQ(screen->tabKeys().last(), u"rentas"_s);
    EXPECT_EQ(screen->tabBar()->tabText(7), u"Rentas"_s);
    screen->setCurrentTab(u"rentas"_s);
    EXPECT_EQ(screen->currentTab(), u"rentas"_s);
    // Waits until today is stored, so the click below switches at once and the tabs can be checked
    // without another wait.
    ASSERT_TRUE(waitUntil([&] { return screen->summaries().contains(u"hoy"_s); }));
    screen->periodButtons()->button(u"hoy"_s)->click();
    EXPECT_EQ(screen->tabKeys().size(), 7);
    // Today has no rentals, so the open tab disappears and the screen falls back to the summary
    // tab.
    EXPECT_EQ(screen->currentTab(), u"resumen"_s);

    // Every tab builds from a summary that has none of its sections.
    for (const QString &key : screen->tabKeys()) {
        screen->setCurrentTab(key);
        EXPECT_EQ(screen->page()->objectName(), u"ReportsTab:"_s + key);
    }
}

TEST_F(ReportsScreenTest, RefreshAsksForTheSelectedPeriodAndPrefetchesAgain)
{
    auto *screen = show(new ReportsScreen(state()));
    ASSERT_TRUE(waitUntil([&] { return screen->summaries().size() == 5; }));
    screen->periodButtons()->button(u"hoy"_s)->click();
    // Changed after the first answer was stored, so 250 can appear only if the refresh really asks
    // again.
    ventas[u"hoy"_s] = 250;
    runTask(screen->_actualizar());
    EXPECT_EQ(screen->summaries().at(u"hoy"_s).actual.ventas, 250);
    ASSERT_TRUE(waitUntil([&] { return screen->summaries().size() == 5; }));
    // Skips the first five requests. The refresh asks for the selected period first, then for the
    // remaining four.
    EXPECT_EQ(asked().mid(5), (QStringList{"hoy", "semana", "mes", "anio", "historico"}));
}

TEST_F(ReportsScreenTest, ClosingWithRequestsInFlightChangesNothing)
{
    slow.insert(u"mes"_s);
    auto *screen = show(new ReportsScreen(state()));
    // The prefetch waits for the first answer, so just the month has been asked for at this point.
    ASSERT_TRUE(waitUntil([&] { return asked().size() == 1; }));
    delete screen;
    // Runs past the 1500 ms delay, so the answer comes due after the screen is gone. A count still
    // at one shows that it started no prefetch.
    runEventLoopFor(std::chrono::milliseconds(1700));
    EXPECT_EQ(asked().size(), 1);
}

} // namespace
