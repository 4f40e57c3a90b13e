#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

#include "app/models/branch_schema.h"
#include "app/models/cash_cut_schema.h"
#include "app/models/cash_register_schema.h"
#include "app/models/sale_schema.h"
#include "app/providers/app_state.h"
#include "app/providers/auth_provider.h"
#include "app/providers/branch_provider.h"
#include "app/providers/cash_provider.h"
#include "app/providers/enterprise_provider.h"
#include "app/providers/product_provider.h"
#include "app/providers/sales_provider.h"
#include "app/providers/stock_alert_provider.h"
#include "app/repositories/auth_repository.h"
#include "app/repositories/cash_repository.h"
#include "app/repositories/local_store_service.h"
#include "app/repositories/sale_repository.h"
#include "app/screens/cash_management/cash_cut_detail.h"
#include "app/screens/cash_management/cash_management_tabs.h"
#include "app/screens/cash_management_screen.h"
#include "app/screens/inventory/inventory_tab_bar.h"
#include "app/screens/sales_screen.h"
#include "app/services/api_service.h"
#include "app/theme/app_theme.h"
#include "app/utils/app_transitions.h"
#include "app/widgets/common/app_overlay.h"
#include "app/widgets/common/app_scope.h"
#include "app/widgets/common/text_warm_up.h"
#include "app/widgets/ui/data_list_view.h"
#include "bench/bench_busy.h"
#include "bench/bench_frame.h"
#include "platform/preferences/preferences.h"
#include "platform/secure_store/file_secure_store.h"
#include "platform/store/database.h"
#include "tools/gen-company/company_generator.h"

// The cash history at a shop's size. The turn history tab (the screen opened, the tab shown and
// painted with what each visible turn sold) with 1,000 stored sales over 10 turns and with
// 200,000 sales over 2,000 turns (100 sales a turn both times, on 4 registers); the store's read
// of one turn's sales is the baseline. "max_block_ms" is the longest the event loop waited while
// "/cash-management" opened. Then, on a year's shop written by the company generator: today's
// turn opened from the list until its detail is painted, and a return and a cancellation with
// the sales history on screen beside the raw writes, each with the event loop's longest stall.
namespace {

using benchframe::median;
using benchframe::residentMb;
using benchframe::spinUntil;
using benchframe::StallProbe;

constexpr int kRegisters = 4;
constexpr int kSalesPerTurn = 100;

void benchWait(const std::function<bool()> &done)
{
    while (!done()) {
        QEventLoop loop;
        QTimer::singleShot(5, &loop, &QEventLoop::quit);
        loop.exec();
    }
}

class CashBenchShop
{
public:
    explicit CashBenchShop(const int turns)
    {
        preferences = std::make_unique<Preferences>(dir.filePath(QStringLiteral("p.json")));
        secure = std::make_unique<FileSecureStore>(dir.filePath(QStringLiteral("s.json")));
        localStore = std::make_unique<LocalStoreService>(*preferences, dir.path());
        localStore->init();
        stockAlerts = std::make_unique<StockAlertProvider>(*preferences, *localStore);
        api = std::make_unique<ApiService>(QStringLiteral("http://127.0.0.1:9"), *secure,
                                           *preferences);
        seed(turns);
        AppServices services;
        services.preferences = preferences.get();
        services.localStore = localStore.get();
        services.api = api.get();
        services.stockAlerts = stockAlerts.get();
        state = std::make_unique<AppState>(services, 0);
        benchWait([this] {
            return state->branches().currentBranch().has_value() && !state->auth().isLoading() &&
                   !state->cash().isLoading();
        });
    }

    void seed(const int turns)
    {
        store::Database &db = *localStore->store();
        const DateTime start = DateTime::local(2019, 1, 1, 8);
        constexpr qint64 hour = 3600LL * 1000000LL;
        db.writeTxn([&] {
            Branch branch;
            branch.uid = QStringLiteral("suc-1");
            branch.name = QStringLiteral("Centro");
            db.collection<Branch>().put(branch);
            for (int r = 0; r < kRegisters; ++r) {
                CashRegister caja;
                caja.uid = QStringLiteral("caja-%1").arg(r);
                caja.name = QStringLiteral("Caja %1").arg(r + 1);
                caja.branchId = branch.uid;
                db.collection<CashRegister>().put(caja);
            }
            CartItem line;
            line.productId = QStringLiteral("p1");
            line.productName = QStringLiteral("Arroz blanco 1 kg");
            line.productPrice = 32.5;
            line.quantity = 2;
            int serial = 0;
            for (int t = 0; t < turns; ++t) {
                // Each register works one 10-hour turn a day, the registers side by side.
                const int day = t / kRegisters;
                const QString registerUid = QStringLiteral("caja-%1").arg(t % kRegisters);
                CashCut cut;
                cut.uid = QStringLiteral("corte-%1").arg(t, 6, 10, QLatin1Char('0'));
                cut.registerId = registerUid;
                cut.branchId = branch.uid;
                cut.openedAt = start.addMicroseconds(qint64(day) * 24 * hour);
                cut.closedAt = cut.openedAt.addMicroseconds(10 * hour);
                cut.status = CashCutStatus::closed;
                cut.openingAmount = 500;
                cut.closingAmount = 3500;
                cut.expectedAmount = 3520;
                cut.varianceAmount = -20;
                db.collection<CashCut>().put(cut);
                for (int s = 0; s < kSalesPerTurn; ++s) {
                    Sale sale;
                    sale.uid = QStringLiteral("venta-%1").arg(++serial);
                    sale.folio =
                        QStringLiteral("CENTRO-CAJA-%1").arg(serial, 6, 10, QLatin1Char('0'));
                    sale.branchId = branch.uid;
                    sale.registerId = registerUid;
                    sale.corteUid = cut.uid;
                    sale.date = cut.openedAt.addMicroseconds(qint64(s + 1) * 5 * 60 * 1000000LL);
                    sale.items = {line};
                    sale.subtotal = 65;
                    sale.total = 65;
                    db.collection<Sale>().put(sale);
                }
            }
        });
        preferences->setString(BranchProvider::kSelectedBranchKey, QStringLiteral("suc-1"));
        preferences->setString(EnterpriseProvider::kBusinessTypeKey, QStringLiteral("abarrotes"));
        User admin;
        admin.uid = QStringLiteral("admin");
        admin.name = QStringLiteral("Ana");
        admin.email = QStringLiteral("ana@tienda.mx");
        admin.role = UserRole::admin;
        LocalAuthRepository users(*localStore->store(), *preferences);
        users.saveUser(admin);
        users.setLoggedUser(admin.uid);
    }

    // A turn in the middle of the history.
    CashCut middleTurn() const
    {
        auto query = cashCuts(*localStore->store()).query();
        const std::vector<CashCut> all = CashCutQuerySortBy::sortByOpenedAtDesc(query)
                                             .offset(turnCount() / 2)
                                             .limit(1)
                                             .findAll();
        return all.front();
    }
    qint64 turnCount() const { return cashCuts(*localStore->store()).count(); }

    QTemporaryDir dir;
    std::unique_ptr<Preferences> preferences;
    std::unique_ptr<FileSecureStore> secure;
    std::unique_ptr<LocalStoreService> localStore;
    std::unique_ptr<StockAlertProvider> stockAlerts;
    std::unique_ptr<ApiService> api;
    std::unique_ptr<AppState> state;
};

// One shop at a time: the other size's is dropped before this one is built.
std::map<int, std::unique_ptr<CashBenchShop>> &benchShops()
{
    static std::map<int, std::unique_ptr<CashBenchShop>> shops;
    return shops;
}

CashBenchShop &shop(const int sales)
{
    std::map<int, std::unique_ptr<CashBenchShop>> &shops = benchShops();
    if (!shops.contains(sales)) {
        shops.clear();
        shops[sales] = std::make_unique<CashBenchShop>(sales / kSalesPerTurn);
    }
    return *shops[sales];
}

// A window showing a new cash screen, painted once.
std::unique_ptr<QWidget> openScreen(CashBenchShop &s, CashManagementScreen **screen)
{
    auto window = std::make_unique<QWidget>();
    AppScope::install(window.get(), s.state.get());
    auto *layout = new QVBoxLayout(window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    *screen = new CashManagementScreen(*s.state, window.get());
    layout->addWidget(*screen);
    window->resize(1280, 800);
    window->show();
    window->repaint();
    return window;
}

// Opening "/cash-management" and showing the turn history painted, end to end.
void BM_CashHistory_OpenAndShowTurns(benchmark::State &state)
{
    CashBenchShop &s = shop(int(state.range(0)));
    double longest = 0;
    for (auto _ : state) {
        QElapsedTimer opening;
        opening.start();
        CashManagementScreen *screen = nullptr;
        std::unique_ptr<QWidget> window = openScreen(s, &screen);
        longest = std::max(longest, opening.nsecsElapsed() / 1e6);
        QElapsedTimer showing;
        showing.start();
        screen->tabBar()->setCurrent(1);
        window->repaint();
        longest = std::max(longest, showing.nsecsElapsed() / 1e6);
        benchmark::DoNotOptimize(screen->cutsTab()->shown().size());
        state.PauseTiming();
        window.reset();
        state.ResumeTiming();
    }
    state.counters["turns"] = double(s.turnCount());
    state.counters["max_block_ms"] = longest;
}
BENCHMARK(BM_CashHistory_OpenAndShowTurns)->Arg(1000)->Arg(200000)->Unit(benchmark::kMillisecond);

// Baselines: the store's read of the same turn's sales through the window's index alone, and
// what a read without an index costs (counting the sales that carry the turn's uid).
void BM_CashHistory_RawWindowRead(benchmark::State &state)
{
    CashBenchShop &s = shop(int(state.range(0)));
    const CashCut cut = s.middleTurn();
    LocalCashRepository repository(*s.localStore->store());
    const TurnWindow window = repository.turnWindow(cut, DateTime::now());
    for (auto _ : state) {
        const std::vector<Sale> found = repository.salesOf(window);
        benchmark::DoNotOptimize(found.size());
    }
}
BENCHMARK(BM_CashHistory_RawWindowRead)->Arg(1000)->Arg(200000)->Unit(benchmark::kMillisecond);

void BM_CashHistory_UnindexedTurnCount(benchmark::State &state)
{
    CashBenchShop &s = shop(int(state.range(0)));
    const CashCut cut = s.middleTurn();
    store::Database &db = *s.localStore->store();
    for (auto _ : state) {
        auto query = sales(db).query();
        benchmark::DoNotOptimize(query.equalTo(u"corteUid", cut.uid).count());
    }
}
BENCHMARK(BM_CashHistory_UnindexedTurnCount)->Arg(1000)->Arg(200000)->Unit(benchmark::kMillisecond);

// --- A year's shop, end to end ------------------------------------------------------------------

// Counts the paints of the widgets `watched` accepts, as the user's screen gets them.
class PaintCounter final : public QObject
{
public:
    explicit PaintCounter(std::function<bool(QWidget *)> watched) : m_watched(std::move(watched))
    {
        qApp->installEventFilter(this);
    }
    ~PaintCounter() override { qApp->removeEventFilter(this); }
    int paints() const { return m_paints; }

protected:
    bool eventFilter(QObject *object, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && object->isWidgetType() &&
            m_watched(static_cast<QWidget *>(object)))
            ++m_paints;
        return false;
    }

private:
    std::function<bool(QWidget *)> m_watched;
    int m_paints = 0;
};

// What a year of a busy grocery leaves on the device: 100,000 products of 3 presentations,
// 200,000 sales with the stock movement of each line (the newest hundredth in today's open turn)
// and 20,000 customers, written by the company generator; the program's state on it with its
// catalogue loaded and its alerts evaluated.
class YearShop
{
public:
    YearShop()
    {
        benchShops().clear();
        preferences = std::make_unique<Preferences>(dir.filePath(QStringLiteral("p.json")));
        secure = std::make_unique<FileSecureStore>(dir.filePath(QStringLiteral("s.json")));
        localStore = std::make_unique<LocalStoreService>(*preferences, dir.path());
        localStore->init();
        CompanySize size;
        size.products = 100000;
        size.presentations = 3;
        size.sales = 200000;
        size.customers = 20000;
        CompanyGenerator(*preferences, *localStore).generate(size);
        stockAlerts = std::make_unique<StockAlertProvider>(*preferences, *localStore);
        api = std::make_unique<ApiService>(QStringLiteral("http://127.0.0.1:9"), *secure,
                                           *preferences);
        AppServices services;
        services.preferences = preferences.get();
        services.localStore = localStore.get();
        services.api = api.get();
        services.stockAlerts = stockAlerts.get();
        state = std::make_unique<AppState>(services, 0);
        state->products();
        spinUntil([this] {
            return state->branches().currentBranch().has_value() && !state->auth().isLoading() &&
                   !state->cash().isLoading() && state->products().revision() > 0 &&
                   !state->products().isLoading() && stockAlerts->evaluatedToday();
        });
    }

    CashCut openTurn() const
    {
        return *state->cash().currentOpenCutForRegister(CompanyGenerator::kRegisterUid);
    }

    // A window of the desktop's size showing `screen`, exposed and painted.
    std::unique_ptr<QWidget> show(QWidget *screen)
    {
        auto window = std::make_unique<QWidget>();
        AppScope::install(window.get(), state.get());
        auto *layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(screen);
        window->resize(1280, 800);
        // As the program does once its first frame is painted: the user reaches a screen after
        // the program has shown itself, with the type scale's fonts used once.
        TextWarmUp::afterFirstPaint(window.get());
        window->show();
        spinUntil(
            [&window] { return window->windowHandle() && window->windowHandle()->isExposed(); });
        spinUntil([] { return true; });
        spinUntil(&TextWarmUp::done);
        return window;
    }

    QTemporaryDir dir;
    std::unique_ptr<Preferences> preferences;
    std::unique_ptr<FileSecureStore> secure;
    std::unique_ptr<LocalStoreService> localStore;
    std::unique_ptr<StockAlertProvider> stockAlerts;
    std::unique_ptr<ApiService> api;
    std::unique_ptr<AppState> state;
};

YearShop &yearShop()
{
    static YearShop instance;
    return instance;
}

bool insideTurnDetail(QWidget *widget)
{
    for (QWidget *w = widget; w; w = w->parentWidget()) {
        if (qobject_cast<CutDetailBody *>(w))
            return true;
    }
    return false;
}

// Tapping today's open turn in "Cortes de caja" until its detail, with every ticket in its list,
// is on screen and painted; then closed. Target: 100 ms, the event loop never stalled longer,
// and the memory of each opening given back once it is closed.
void BM_TurnDetail_YearShop_OpenPainted(benchmark::State &state)
{
    YearShop &s = yearShop();
    auto *screen = new CashManagementScreen(*s.state);
    std::unique_ptr<QWidget> window = s.show(screen);
    screen->tabBar()->setCurrent(1);
    CashCutsTab *tab = screen->cutsTab();
    spinUntil([tab] { return tab->list()->showsRows(); });
    const CashCut turn = s.openTurn();
    PaintCounter painted(&insideTurnDetail);
    StallProbe probe;
    std::vector<double> opens;
    std::vector<double> stalls;
    double memoryBefore = 0;
    qint64 tickets = 0;
    int round = 0;
    for (auto _ : state) {
        const int paintsBefore = painted.paints();
        QElapsedTimer clock;
        clock.start();
        probe.start();
        tab->openDetail(turn);
        spinUntil([&] { return painted.paints() > paintsBefore && !tab->openingDetail(); });
        opens.push_back(clock.nsecsElapsed() / 1e6);
        stalls.push_back(probe.stop());
        state.PauseTiming();
        const QList<AppOverlay *> open = AppOverlay::openIn(window.get());
        if (CutDetailBody *body =
                open.isEmpty() ? nullptr : open.last()->findChild<CutDetailBody *>())
            tickets = body->tickets() ? body->tickets()->model().rowCount() : 0;
        for (AppOverlay *overlay : open)
            overlay->finish();
        spinUntil([&window] { return AppOverlay::openIn(window.get()).isEmpty(); });
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // The first opening warms what every later one reuses (fonts, the worker's connection).
        if (round++ == 0)
            memoryBefore = residentMb();
        state.ResumeTiming();
    }
    state.counters["tickets"] = double(tickets);
    // The first opening in the process pays for what the later ones reuse.
    state.counters["open_first_ms"] = opens.empty() ? 0 : opens.front();
    state.counters["open_median_ms"] = median(opens);
    state.counters["open_max_ms"] =
        opens.empty() ? 0 : *std::max_element(opens.begin(), opens.end());
    state.counters["open_target_ms"] = 100;
    state.counters["longest_stall_ms"] =
        stalls.empty() ? 0 : *std::max_element(stalls.begin(), stalls.end());
    state.counters["rss_kept_after_close_MB"] = residentMb() - memoryBefore;
    // The raw read the detail rests on: the turn's sales read straight from the store on the
    // interface's connection, in the same run.
    QElapsedTimer rawClock;
    rawClock.start();
    CashProvider &cash = s.state->cash();
    const TurnSales raw = LocalCashRepository::turnSales(*s.localStore->store(),
                                                         cash.turnWindow(turn, DateTime::now()),
                                                         s.state->enterprise().pricesIncludeTax());
    benchmark::DoNotOptimize(raw.tickets.size());
    const double rawMs = rawClock.nsecsElapsed() / 1e6;
    state.counters["raw_turn_read_ms"] = rawMs;
    // And the whole sales of the turn, every column and line decoded, as a reading of each sale
    // would give them.
    rawClock.start();
    const std::vector<Sale> whole = cash.salesOfTurn(cash.turnWindow(turn, DateTime::now()));
    benchmark::DoNotOptimize(whole.size());
    const double wholeMs = rawClock.nsecsElapsed() / 1e6;
    state.counters["whole_turn_read_ms"] = wholeMs;
    const double target = benchbusy::target(100);
    const double stall = state.counters["longest_stall_ms"];
    std::printf("%s, a turn's detail (%lld tickets): first %.1f ms, median %.1f ms, max %.1f ms "
                "(target <= %.0f); longest stall %.1f ms (target <= %.0f); raw turn read %.1f ms, "
                "whole sales read %.1f ms\n",
                benchbusy::machine(), static_cast<long long>(tickets), opens.front(), median(opens),
                *std::max_element(opens.begin(), opens.end()), target, stall, benchbusy::target(50),
                rawMs, wholeMs);
    std::fflush(stdout);
}
BENCHMARK(BM_TurnDetail_YearShop_OpenPainted)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(12);

// The sales of today's turn, newest first, that a return or a cancellation may take: none that
// an earlier pass (quiet before busy) already returned from, whose unit may be the last one.
std::vector<Sale> activeSalesOfTurn(YearShop &s, LocalSaleRepository &repository)
{
    CashProvider &cash = s.state->cash();
    std::vector<Sale> out;
    for (Sale &sale : cash.salesOfTurn(cash.turnWindow(s.openTurn(), DateTime::now()))) {
        if (sale.status == TransactionStatus::active && !sale.items.empty() &&
            sale.items.front().productId &&
            repository.getReturnedQuantitiesBySale(sale.uid).isEmpty())
            out.push_back(std::move(sale));
    }
    return out;
}

ProductQuantities oneUnitOf(const Sale &sale)
{
    return ProductQuantities{{*sale.items.front().productId, 1}};
}

// A return and a cancellation of one of today's tickets with the sales history on screen: from
// the confirmation until the state has settled and the window is painted again, beside the same
// write made straight through the repository in the same run. Target: 10 times the raw write.
void BM_ReturnAndCancel_YearShop_WithTheScreen(benchmark::State &state)
{
    YearShop &s = yearShop();
    auto *screen = new SalesScreen(*s.state);
    std::unique_ptr<QWidget> window = s.show(screen);
    spinUntil([screen] { return screen->viewComplete() && !screen->queryPending(); });
    window->repaint();
    LocalSaleRepository raw(*s.localStore->store(), *s.preferences);
    std::vector<Sale> sales = activeSalesOfTurn(s, raw);
    StallProbe probe;
    std::vector<double> returned, returnedRaw, cancelled, cancelledRaw, stalls;
    std::size_t next = 0;
    const auto settle = [&] {
        spinUntil([screen] { return !screen->queryPending(); });
        window->repaint();
    };
    for (auto _ : state) {
        if (next + 4 > sales.size()) {
            state.SkipWithError("the turn ran out of tickets");
            break;
        }
        const Sale &a = sales[next++];
        const Sale &b = sales[next++];
        const Sale &c = sales[next++];
        const Sale &d = sales[next++];
        QElapsedTimer clock;

        probe.start();
        clock.start();
        bool done = false;
        const auto returning = [&]() -> QCoro::Task<void> {
            co_await s.state->sales().returnSaleItems(a.uid, oneUnitOf(a));
            done = true;
        };
        returning();
        spinUntil([&done] { return done; });
        settle();
        returned.push_back(clock.nsecsElapsed() / 1e6);
        stalls.push_back(probe.stop());

        clock.start();
        raw.returnSaleItems(b.uid, oneUnitOf(b));
        returnedRaw.push_back(clock.nsecsElapsed() / 1e6);

        probe.start();
        clock.start();
        done = false;
        const auto cancelling = [&]() -> QCoro::Task<void> {
            co_await s.state->sales().cancelSale(c.uid, QStringLiteral("Error de captura"));
            done = true;
        };
        cancelling();
        spinUntil([&done] { return done; });
        settle();
        cancelled.push_back(clock.nsecsElapsed() / 1e6);
        stalls.push_back(probe.stop());

        clock.start();
        raw.cancelSale(d.uid, QStringLiteral("Error de captura"));
        cancelledRaw.push_back(clock.nsecsElapsed() / 1e6);
        // What the raw cancellation announced is in the history and painted before the next
        // round, which would otherwise wait for it.
        spinUntil([&] {
            const std::shared_ptr<const SaleHistoryIndex> history = s.state->sales().history();
            const std::optional<quint32> at = history ? history->positionOf(d.uid) : std::nullopt;
            return at &&
                   TransactionStatus(history->row(*at).status) == TransactionStatus::cancelled &&
                   !screen->queryPending();
        });
        window->repaint();
    }
    const double rawReturn = median(returnedRaw);
    const double rawCancel = median(cancelledRaw);
    state.counters["return_median_ms"] = median(returned);
    state.counters["return_raw_median_ms"] = rawReturn;
    state.counters["return_x_raw"] = rawReturn > 0 ? median(returned) / rawReturn : 0;
    state.counters["cancel_median_ms"] = median(cancelled);
    state.counters["cancel_raw_median_ms"] = rawCancel;
    state.counters["cancel_x_raw"] = rawCancel > 0 ? median(cancelled) / rawCancel : 0;
    state.counters["target_x_raw"] = 10;
    state.counters["longest_stall_ms"] =
        stalls.empty() ? 0 : *std::max_element(stalls.begin(), stalls.end());
}
BENCHMARK(BM_ReturnAndCancel_YearShop_WithTheScreen)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(15);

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
    return benchbusy::runMain(argc, argv);
}
