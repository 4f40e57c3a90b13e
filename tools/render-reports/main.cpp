// Usage: render-reports <output folder>
// Writes, each -wide/-compact and -light/-dark: home, home-full, reports-<tab> (the screen) and
// reports-<tab>-full (the whole tab), and chart-tooltip (the weekday chart with a point chosen);
// then reports-resumen-full-wide-light-eur, the summary of a shop that sells in euros.

#include <cstdio>

#include <QApplication>
#include <QMouseEvent>
#include <QScrollArea>

#include "app/models/user.h"
#include "app/providers/app_state.h"
#include "app/providers/theme_provider.h"
#include "app/routes/app_nav.h"
#include "app/routes/my_app.h"
#include "app/screens/home/home_screen.h"
#include "app/screens/reports/report_charts.h"
#include "app/screens/reports/reports_screen.h"
#include "app/services/api_service.h"
#include "app/utils/app_format.h"
#include "app/widgets/navigation/page_stack.h"
#include "tests/app/routes/shell_test_helpers.h"
#include "tests/support/fake_vendor_server.h"
#include "tools/fake-vendor-server/demo_cash.h"
#include "tools/fake-vendor-server/demo_catalog.h"
#include "tools/fake-vendor-server/demo_purchases.h"
#include "tools/fake-vendor-server/demo_reports.h"
#include "tools/fake-vendor-server/demo_sales.h"
#include "tools/render-support/render_support.h"

using namespace Qt::StringLiterals;

namespace {

const QSize kWide(1280, 860);
const QSize kCompact(390, 844);

// The whole scrolled content, not only what the window shows.
bool saveFull(QWidget *scrollContent, const QString &path)
{
    // A missing page counts as a picture not saved, so the caller adds it to its failures instead
    // of crashing on it.
    if (!scrollContent)
        return false;
    render::pump(100);
    // grab() draws the content widget itself at its full size, so the part clipped by the scroll
    // area is in the picture too.
    return render::savePicture(scrollContent->grab(), path);
}

// Clicks a widget by handing it the two events directly, with the point in the widget's own
// coordinates. sendEvent() returns once the event is handled and does not take ownership, so both
// can live on the stack. The release names no button as still held, as Qt reports it after a
// single-button click.
void press(QWidget *widget, const QPointF &at)
{
    QMouseEvent down(QEvent::MouseButtonPress, at, widget->mapToGlobal(at), Qt::LeftButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &down);
    QMouseEvent up(QEvent::MouseButtonRelease, at, widget->mapToGlobal(at), Qt::LeftButton,
                   Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &up);
}

} // namespace

int main(int argc, char **argv)
{
    // Set before QApplication, which settles on its platform plugin as it is built.
    render::preferOffscreen();
    QApplication app(argc, argv);
    const QString out = render::prepareOutput(argc, argv);

    FakeVendorServer server;
    if (!server.listen())
        return 1;
    server.setAuthRequired(false);
    server.serveSync();
    seedDemoCatalog(server);
    DemoSales::seedHistory(server);
    DemoCash::install(server, true);
    DemoPurchases::install(server, true);
    // The shop's one user, who opened its turns.
    DemoReports::install(server, true, [](const FakeRequest &) {
        // The same single user whatever the request holds: uid 1 and the name the reports show for
        // it.
        return DemoReports::Users{{u"1"_s, u"Ana López"_s}};
    });

    ShellFixture fixture;
    fixture.api =
        std::make_unique<ApiService>(server.baseUrl(), *fixture.secureStore, *fixture.preferences);
    fixture.setBusiness(u"abarrotes"_s);
    fixture.addLoggedUser(UserRole::admin);

    MyApp root(fixture.services());
    root.resize(kWide);
    root.show();
    // Waits just for the frame of the app; the data of each screen is waited for after going to
    // it.
    render::pumpUntil([&root] { return root.state() && root.pageStack(); });
    int failures = 0;
    for (const bool dark : {false, true}) {
        root.state()->theme().setTheme(dark ? ThemeMode::dark : ThemeMode::light);
        for (const bool compact : {false, true}) {
            const QString suffix =
                (compact ? u"-compact"_s : u"-wide"_s) + (dark ? u"-dark"_s : u"-light"_s);
            root.resize(compact ? kCompact : kWide);
            render::pump(300);

            AppNav::go(root.pageStack()->currentPage(), u"/inicio"_s);
            render::pump(300);
            auto *home = root.pageStack()->currentPage()->findChild<HomeScreen *>();
            if (!home) {
                std::fprintf(stderr, "render-reports: no dashboard\n");
                return 1;
            }
            // The dashboard fills from two sources, the summary of the day and its steps, and both
            // have to be in before it is drawn.
            render::pumpUntil([home] {
                return home->summaries().contains(u"hoy"_s) && home->pasos().has_value();
            });
            render::pump(200);
            failures += render::saveStill(&root, out + u"/home"_s + suffix + u".png"_s) ? 0 : 1;
            failures += saveFull(home->page(), out + u"/home-full"_s + suffix + u".png"_s) ? 0 : 1;

            AppNav::go(root.pageStack()->currentPage(), u"/reports"_s);
            render::pump(300);
            auto *reports = root.pageStack()->currentPage()->findChild<ReportsScreen *>();
            if (!reports) {
                std::fprintf(stderr, "render-reports: no reports screen\n");
                return 1;
            }
            // The five summaries are waited for before the first tab, with a longer limit of
            // 15000, so that no tab is drawn while its figures are on their way.
            render::pumpUntil([reports] { return reports->summaries().size() == 5; }, 15000);
            // The tab's key goes into the file names: resumen gives reports-resumen-wide-light.png
            // for the window and reports-resumen-full-wide-light.png for the whole page.
            for (const QString &key : reports->tabKeys()) {
                reports->setCurrentTab(key);
                render::pump(250);
                failures +=
                    render::saveStill(&root, out + u"/reports-"_s + key + suffix + u".png"_s) ? 0
                                                                                              : 1;
                failures += saveFull(reports->page(),
                                     out + u"/reports-"_s + key + u"-full"_s + suffix + u".png"_s)
                                ? 0
                                : 1;
            }
            // The loop above ended on the last tab, and the chart wanted here belongs to the
            // summary.
            reports->setCurrentTab(u"resumen"_s);
            render::pump(250);
            if (auto *chart = reports->page()->findChild<SalesAreaChart *>()) {
                // A point at 62% of the width and half the height: on a chart 600 wide, x is 372.
                // The press chooses the data near it, which brings up the tooltip.
                press(chart, QPointF(chart->width() * 0.62, chart->height() / 2.0));
                render::pump(100);
                // Grabs the chart alone, not the window. A summary without such a chart writes no
                // tooltip picture and adds no failure.
                failures += render::savePicture(chart->grab(),
                                                out + u"/chart-tooltip"_s + suffix + u".png"_s)
                                ? 0
                                : 1;
            }
        }
    }
    // A shop that sells in euros: the charts' axes write the amounts as every amount is written.
    root.state()->theme().setTheme(ThemeMode::light);
    // The loop finished dark and compact, so both the theme and the size are set back before this
    // last picture.
    root.resize(kWide);
    // The currency is set for the whole process and not put back, so this part has to stay after
    // the pictures in the default one.
    AppFormat::setCurrency(u"EUR"_s);
    AppNav::go(root.pageStack()->currentPage(), u"/reports"_s);
    render::pump(300);
    if (auto *reports = root.pageStack()->currentPage()->findChild<ReportsScreen *>()) {
        render::pumpUntil([reports] { return !reports->summaries().empty(); }, 15000);
        reports->setCurrentTab(u"resumen"_s);
        render::pump(250);
        failures += saveFull(reports->page(), out + u"/reports-resumen-full-wide-light-eur.png"_s)
                        ? 0
                        : 1;
    }
    // A single picture that could not be saved is enough for exit code 1, though the others have
    // been written.
    return failures == 0 ? 0 : 1;
}
