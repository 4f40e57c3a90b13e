#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include "app/models/customer_schema.h"
#include "app/providers/app_state.h"
#include "app/providers/auth_provider.h"
#include "app/providers/customer_provider.h"
#include "app/providers/sales_provider.h"
#include "app/providers/stock_alert_provider.h"
#include "app/repositories/customer_repository.h"
#include "app/repositories/local_store_service.h"
#include "app/screens/customers/customer_rules.h"
#include "app/screens/customers/customer_statement.h"
#include "app/screens/customers/customers_screen.h"
#include "app/services/api_service.h"
#include "app/theme/app_theme.h"
#include "app/utils/app_transitions.h"
#include "app/widgets/common/app_overlay.h"
#include "app/widgets/common/app_scope.h"
#include "app/widgets/ui/data_list_view.h"
#include "bench/bench_busy.h"
#include "bench/bench_frame.h"
#include "platform/preferences/preferences.h"
#include "platform/secure_store/file_secure_store.h"
#include "platform/store/database.h"
#include "tools/gen-company/company_generator.h"

// The customers screen on a year's shop (100,000 products × 3, 200,000 sales with their stock
// movements, 20,000 customers, written by the company generator), measured as the user waits for
// it: the real screen in a window that is shown and exposed, the event loop running, and a probe
// of its longest stall.
//
//   OpenFirst       the screen opened in a company just loaded until its first screenful of
//                   rows is painted (a new state tree each round). Target: 50 ms. The process's
//                   very first screen is printed apart.
//   OpenAgain       left and opened again in the same company. Target: 50 ms.
//   SearchKeystroke a search text set until the list (or its empty state) is painted again.
//   OpenStatement   a customer's statement until its figures are painted.
// The last two have no target of their own: they are printed to compare runs.
//
// Beside each figure, its raw baseline in the same round: the first screenful of customers read
// from the store through their id order, and the statement's two reads through their indexes.
namespace {

using benchframe::median;
using benchframe::PaintCounter;
using benchframe::spinUntil;
using benchframe::StallProbe;

constexpr double kFirstScreenfulMs = 50;
constexpr int kCustomers = 20000;

class YearShop
{
public:
    YearShop()
    {
        preferences = std::make_unique<Preferences>(dir.filePath(QStringLiteral("p.json")));
        secure = std::make_unique<FileSecureStore>(dir.filePath(QStringLiteral("s.json")));
        localStore = std::make_unique<LocalStoreService>(*preferences, dir.path());
        localStore->init();
        CompanySize size;
        size.products = 100000;
        size.presentations = 3;
        size.sales = 200000;
        size.customers = kCustomers;
        CompanyGenerator(*preferences, *localStore).generate(size);
        stockAlerts = std::make_unique<StockAlertProvider>(*preferences, *localStore);
        api = std::make_unique<ApiService>(QStringLiteral("http://127.0.0.1:9"), *secure,
                                           *preferences);
    }

    // The program's state on the company as a user finds it a moment after it opened: the
    // customers and the sales history read, as the start reads them. The previous one is gone
    // first, as at a company switch.
    AppState &load()
    {
        window.reset();
        state.reset();
        AppServices services;
        services.preferences = preferences.get();
        services.localStore = localStore.get();
        services.api = api.get();
        services.stockAlerts = stockAlerts.get();
        state = std::make_unique<AppState>(services, epoch++);
        state->sales();
        spinUntil([this] {
            return !state->auth().isLoading() && !state->customers().isLoading() &&
                   state->customers().customers().size() == std::size_t(kCustomers) &&
                   !state->sales().isLoading();
        });
        window = std::make_unique<QWidget>();
        AppScope::install(window.get(), state.get());
        auto *layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        window->resize(1280, 800);
        benchframe::showExposed(*window);
        return *state;
    }

    // Opens the screen in the window; answers the time until its first rows are painted and the
    // longest stall meanwhile.
    std::pair<double, double> open()
    {
        StallProbe probe;
        probe.start();
        QElapsedTimer clock;
        clock.start();
        screen = new CustomersScreen(*state);
        window->layout()->addWidget(screen);
        PaintCounter painted(screen->list());
        spinUntil([&] { return screen->list()->showsRows() && painted.count() > 0; });
        const double ms = double(clock.nsecsElapsed()) / 1e6;
        return {ms, probe.stop()};
    }

    void leave()
    {
        delete screen;
        screen = nullptr;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        spinUntil([] { return true; });
    }

    QTemporaryDir dir;
    std::unique_ptr<Preferences> preferences;
    std::unique_ptr<FileSecureStore> secure;
    std::unique_ptr<LocalStoreService> localStore;
    std::unique_ptr<StockAlertProvider> stockAlerts;
    std::unique_ptr<ApiService> api;
    std::unique_ptr<AppState> state;
    std::unique_ptr<QWidget> window;
    CustomersScreen *screen = nullptr;
    int epoch = 0;
};

// Dropped at the end of main, while the application still stands: its widgets must not
// outlive it, and its generated company (half a gigabyte) must not outlive the run.
std::unique_ptr<YearShop> &madeShop()
{
    static std::unique_ptr<YearShop> made;
    return made;
}

YearShop &yearShop()
{
    std::unique_ptr<YearShop> &made = madeShop();
    if (!made)
        made = std::make_unique<YearShop>();
    return *made;
}

// The raw work of a first screenful: as many customers as the list is first given, read from
// the store in id order.
double rawFirstScreenful()
{
    QElapsedTimer clock;
    clock.start();
    auto query = customers(*yearShop().localStore->store()).query();
    const std::vector<Customer> page = query.limit(CustomersScreen::kWindow).findAll();
    benchmark::DoNotOptimize(page.size());
    return double(clock.nsecsElapsed()) / 1e6;
}

void report(benchmark::State &state, const char *what, const std::vector<double> &ms,
            const std::vector<double> &stalls, const std::vector<double> &raw, const char *rawWhat,
            const double targetMs)
{
    const double longest = stalls.empty() ? 0 : *std::max_element(stalls.begin(), stalls.end());
    state.counters["ms"] = median(ms);
    state.counters["max_ms"] = ms.empty() ? 0 : *std::max_element(ms.begin(), ms.end());
    state.counters["longest_stall_ms"] = longest;
    state.counters["raw_ms"] = median(raw);
    state.counters["customers"] = kCustomers;
    std::printf("%-5s %-30s median %7.1f ms, max %7.1f ms, longest stall %7.1f ms",
                benchbusy::machine(), what, median(ms), state.counters["max_ms"].value, longest);
    // A figure without a target of its own is printed for comparison only.
    if (targetMs > 0) {
        const double target = benchbusy::target(targetMs);
        std::printf(" (target %.0f ms: %s)", target,
                    median(ms) <= target && longest <= target ? "met" : "MISSED");
    }
    if (!raw.empty())
        std::printf("; raw %s %.2f ms", rawWhat, median(raw));
    std::printf("\n");
    std::fflush(stdout);
}

// The screen opened until its first screenful is painted, then left: in a company just loaded
// each round (`fresh`), or again and again in the same one.
void measureOpen(benchmark::State &state, const bool fresh, const char *what)
{
    YearShop &shop = yearShop();
    // The first screen a process makes also loads its fonts, styles and icons, which the
    // program has done by the time a user can open the customers: shown apart, not counted.
    if (!shop.state) {
        shop.load();
        const auto [open, stall] = shop.open();
        shop.leave();
        std::printf("  the process's first screen (not counted): %.1f ms (stall %.1f)\n", open,
                    stall);
    }
    if (!fresh) {
        shop.load();
        shop.open();
        shop.leave();
    }
    std::vector<double> ms, stalls, raw;
    for (auto _ : state) {
        if (fresh) {
            state.PauseTiming();
            shop.load();
            state.ResumeTiming();
        }
        const auto [open, stall] = shop.open();
        ms.push_back(open);
        stalls.push_back(stall);
        state.PauseTiming();
        raw.push_back(rawFirstScreenful());
        shop.leave();
        state.ResumeTiming();
    }
    std::printf("  rounds:");
    for (std::size_t i = 0; i < ms.size(); ++i)
        std::printf(" %.1f ms (stall %.1f)", ms[i], stalls[i]);
    std::printf("\n");
    report(state, what, ms, stalls, raw, "first screenful read", kFirstScreenfulMs);
}

void BM_Customers_OpenFirst(benchmark::State &state)
{
    measureOpen(state, true, "customers, first open");
}
BENCHMARK(BM_Customers_OpenFirst)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_Customers_OpenAgain(benchmark::State &state)
{
    measureOpen(state, false, "customers, opened again");
}
BENCHMARK(BM_Customers_OpenAgain)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

// Typed one key at a time, then cleared; a number (the phone) and a text no one matches.
const QString kQueries[] = {
    QStringLiteral("m"),    QStringLiteral("ma"),    QStringLiteral("mar"),
    QStringLiteral("mari"), QStringLiteral("maría"), QStringLiteral("maría g"),
    QStringLiteral("55"),   QStringLiteral("zzz"),   QString()};

void BM_Customers_SearchKeystroke(benchmark::State &state)
{
    YearShop &shop = yearShop();
    shop.load();
    shop.open();
    CustomersScreen *screen = shop.screen;
    std::vector<double> ms, stalls;
    int n = 0;
    for (auto _ : state) {
        const QString text = kQueries[n++ % std::size(kQueries)];
        PaintCounter painted(screen->list());
        StallProbe probe;
        probe.start();
        QElapsedTimer clock;
        clock.start();
        screen->setSearchText(text);
        spinUntil([&] {
            return (screen->list()->showsRows() || screen->list()->showsEmpty()) &&
                   painted.count() > 0;
        });
        ms.push_back(double(clock.nsecsElapsed()) / 1e6);
        stalls.push_back(probe.stop());
    }
    screen->setSearchText(QString());
    report(state, "customers, search keystroke", ms, stalls, {}, "", 0);
    shop.leave();
}
BENCHMARK(BM_Customers_SearchKeystroke)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(27);

void BM_Customers_OpenStatement(benchmark::State &state)
{
    YearShop &shop = yearShop();
    AppState &app = shop.load();
    shop.open();
    LocalCustomerPaymentRepository payments(*shop.localStore->store());
    std::vector<double> ms, stalls, raw;
    int n = 0;
    for (auto _ : state) {
        const Customer customer = app.customers().customers()[std::size_t(n++ * 7919 % kCustomers)];
        PaintCounter painted(shop.window.get());
        StallProbe probe;
        probe.start();
        QElapsedTimer clock;
        clock.start();
        QCoro::Task<void> shown = showCustomerStatement(shop.screen, app, customer);
        CustomerStatementModal *statement = nullptr;
        int before = 0;
        spinUntil([&] {
            if (!statement) {
                statement = shop.window->findChild<CustomerStatementModal *>();
                if (!statement || statement->loading())
                    statement = nullptr;
                before = painted.count();
                return false;
            }
            return painted.count() > before;
        });
        ms.push_back(double(clock.nsecsElapsed()) / 1e6);
        stalls.push_back(probe.stop());

        state.PauseTiming();
        clock.restart();
        const customer_rules::StatementFigures figures =
            customer_rules::statementFigures(app.sales().getCreditSalesForCustomer(customer.uid),
                                             payments.getPaymentsByCustomer(customer.uid));
        benchmark::DoNotOptimize(figures.pendingSales.size());
        raw.push_back(double(clock.nsecsElapsed()) / 1e6);
        for (AppOverlay *overlay : AppOverlay::openIn(shop.window.get()))
            overlay->finish();
        spinUntil([&] { return AppOverlay::openIn(shop.window.get()).isEmpty(); });
        spinUntil([&] { return shown.isReady(); });
        state.ResumeTiming();
    }
    report(state, "customers, statement", ms, stalls, raw, "statement reads", 0);
    shop.leave();
}
BENCHMARK(BM_Customers_OpenStatement)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    AppTheme::apply(AppTheme::light());
    AppTransitions::setAnimationsDisabled(true);
    QFile load(QStringLiteral("/proc/loadavg"));
    if (load.open(QIODevice::ReadOnly))
        benchmark::AddCustomContext("loadavg", load.readAll().trimmed().toStdString());
    const int result = benchbusy::runMain(argc, argv);
    madeShop().reset();
    return result;
}
