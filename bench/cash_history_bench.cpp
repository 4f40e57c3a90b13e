#include <benchmark/benchmark.h>

#include <functional>
#include <map>
#include <memory>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>

#include "app/models/branch_schema.h"
#include "app/models/cash_cut_schema.h"
#include "app/models/cash_register_schema.h"
#include "app/models/sale_schema.h"
#include "app/providers/app_state.h"
#include "app/providers/auth_provider.h"
#include "app/providers/branch_provider.h"
#include "app/providers/cash_provider.h"
#include "app/providers/enterprise_provider.h"
#include "app/providers/stock_alert_provider.h"
#include "app/repositories/auth_repository.h"
#include "app/repositories/cash_repository.h"
#include "app/repositories/local_store_service.h"
#include "app/screens/cash_management/cash_cut_detail.h"
#include "app/screens/cash_management/cash_management_tabs.h"
#include "app/screens/cash_management_screen.h"
#include "app/screens/inventory/inventory_tab_bar.h"
#include "app/services/api_service.h"
#include "app/theme/app_theme.h"
#include "app/utils/app_transitions.h"
#include "app/widgets/common/app_scope.h"
#include "platform/preferences/preferences.h"
#include "platform/secure_store/file_secure_store.h"
#include "platform/store/database.h"

// The cash history at a shop's size: the turn history tab (the screen opened, the tab shown and
// painted with what each visible turn sold) and one turn's detail (its sales window and totals),
// with 1,000 stored sales over 10 turns and with 200,000 sales over 2,000 turns (100 sales a
// turn both times, on 4 registers). The store's read of the same turn's sales is the baseline.
// "max_block_ms" is the longest the event loop waited while "/cash-management" opened.
namespace {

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

CashBenchShop &shop(const int sales)
{
    // One shop at a time: the other size's is dropped before this one is built.
    static std::map<int, std::unique_ptr<CashBenchShop>> shops;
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

// One turn's detail: its window, sales, movements and totals, and the sheet's body built.
void BM_CashHistory_TurnDetail(benchmark::State &state)
{
    CashBenchShop &s = shop(int(state.range(0)));
    const CashCut cut = s.middleTurn();
    const CutLookups lookups = CutLookups::of(*s.state);
    for (auto _ : state) {
        const CutSummary summary = CutSummary::of(*s.state, lookups, cut, DateTime::now());
        CutDetailBody body(summary);
        benchmark::DoNotOptimize(summary.totalSold);
    }
}
BENCHMARK(BM_CashHistory_TurnDetail)->Arg(1000)->Arg(200000)->Unit(benchmark::kMillisecond);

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

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    AppTheme::apply(AppTheme::light());
    AppTransitions::setAnimationsDisabled(true);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
