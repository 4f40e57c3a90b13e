#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <memory>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>

#include "app/models/branch_schema.h"
#include "app/models/cash_cut_schema.h"
#include "app/models/cash_register_schema.h"
#include "app/models/customer_schema.h"
#include "app/models/product_presentation_schema.h"
#include "app/models/product_schema.h"
#include "app/models/sale_schema.h"
#include "app/providers/app_state.h"
#include "app/providers/auth_provider.h"
#include "app/providers/branch_provider.h"
#include "app/providers/customer_provider.h"
#include "app/providers/enterprise_provider.h"
#include "app/providers/sales_provider.h"
#include "app/providers/stock_alert_provider.h"
#include "app/repositories/auth_repository.h"
#include "app/repositories/local_store_service.h"
#include "app/repositories/sale_repo/sale_history_index.h"
#include "app/repositories/sale_repository.h"
#include "app/screens/sales_screen.h"
#include "app/services/api_service.h"
#include "app/theme/app_theme.h"
#include "app/utils/app_format.h"
#include "app/utils/app_transitions.h"
#include "app/widgets/common/app_scope.h"
#include "app/widgets/ui/data_list_view.h"
#include "app/widgets/ui/empty_state_widget.h"
#include "bench/bench_busy.h"
#include "bench/bench_frame.h"
#include "platform/preferences/preferences.h"
#include "platform/secure_store/file_secure_store.h"
#include "platform/store/database.h"

// The sales history of a shop with years of sales: 200,000 stored sales of 3 lines each and
// 100,000 products. Measured with the event loop running, as the user feels it: the first
// screenful of "/sales" against reading the same rows straight from the collection layer and
// painting them; a keystroke in the search and a filter change until the list is painted
// again; the longest stall of the event loop while a synchronisation writes sales (beside a
// whole reading on the worker, and the whole read on the event loop both replace); the resident
// memory opening the history adds.
namespace {

using benchframe::residentMb;
using benchframe::spinUntil;

constexpr int kSales = 200000;
constexpr int kProducts = 100000;
constexpr int kCustomers = 10000;
// Rows of a 1280 x 800 window: what the baseline reads and paints.
constexpr int kScreenful = 16;

const char *const kWords[] = {"Agua",  "Leche",  "Refresco", "Galletas", "Pan",    "Queso",
                              "Jabón", "Arroz",  "Frijol",   "Aceite",   "Azúcar", "Café",
                              "Atún",  "Cereal", "Yogur",    "Jugo",     "Cloro",  "Papel",
                              "Salsa", "Chiles", "Harina",   "Sopa",     "Crema",  "Huevo"};

class HistoryShop
{
public:
    HistoryShop()
    {
        preferences = std::make_unique<Preferences>(dir.filePath(QStringLiteral("p.json")));
        secure = std::make_unique<FileSecureStore>(dir.filePath(QStringLiteral("s.json")));
        localStore = std::make_unique<LocalStoreService>(*preferences, dir.path());
        localStore->init();
        stockAlerts = std::make_unique<StockAlertProvider>(*preferences, *localStore);
        api = std::make_unique<ApiService>(QStringLiteral("http://127.0.0.1:9"), *secure,
                                           *preferences);
        seed();
        AppServices services;
        services.preferences = preferences.get();
        services.localStore = localStore.get();
        services.api = api.get();
        services.stockAlerts = stockAlerts.get();
        state = std::make_unique<AppState>(services, 0);
        spinUntil([this] {
            return !state->auth().isLoading() && state->branches().currentBranch().has_value() &&
                   !state->customers().isLoading() && !state->customers().customers().empty();
        });
        state->sales();
    }

    void seed()
    {
        store::Database &db = *localStore->store();
        db.writeTxn([&] {
            Branch branch;
            branch.uid = QStringLiteral("suc-1");
            branch.name = QStringLiteral("Centro");
            branch.defaultWarehouseId = QStringLiteral("alm");
            db.collection<Branch>().put(branch);
            CashRegister caja;
            caja.uid = QStringLiteral("caja-1");
            caja.name = QStringLiteral("Caja 1");
            caja.branchId = branch.uid;
            db.collection<CashRegister>().put(caja);
            for (int i = 0; i < kProducts; ++i) {
                Product p;
                p.uid = QStringLiteral("p%1").arg(i);
                p.name = QStringLiteral("%1 %2").arg(QString::fromUtf8(kWords[i % 24])).arg(i);
                p.stockBalances = {WarehouseStock{QStringLiteral("alm"), double(i % 50)}};
                db.collection<Product>().put(p);
                ProductPresentation r;
                r.uid = p.uid + QStringLiteral("-pz");
                r.productUid = p.uid;
                r.precio = 10 + i % 90;
                r.esPredeterminada = true;
                db.collection<ProductPresentation>().put(r);
            }
            for (int i = 0; i < kCustomers; ++i) {
                Customer c;
                c.uid = QStringLiteral("cli-%1").arg(i);
                c.name =
                    QStringLiteral("Cliente %1 %2").arg(QString::fromUtf8(kWords[i % 24])).arg(i);
                db.collection<Customer>().put(c);
            }
            const qint64 start = DateTime::local(2021, 1, 1).microsecondsSinceEpoch();
            for (int i = 0; i < kSales; ++i) {
                Sale s;
                s.uid = QString::number(1600000000000LL + i);
                s.date = DateTime::fromMicrosecondsSinceEpoch(start + qint64(i) * 600'000'000);
                for (int l = 0; l < 3; ++l) {
                    const int product = (i * 7 + l * 13) % kProducts;
                    CartItem line;
                    line.productId = QStringLiteral("p%1").arg(product);
                    line.productName = QStringLiteral("%1 %2")
                                           .arg(QString::fromUtf8(kWords[product % 24]))
                                           .arg(product);
                    line.productPrice = 10 + product % 90;
                    line.quantity = 1 + l;
                    line.presentationId = QStringLiteral("p%1-pz").arg(product);
                    s.items.push_back(line);
                    s.subtotal += *line.productPrice * line.quantity;
                }
                s.total = s.subtotal;
                s.branchId = QStringLiteral("suc-1");
                s.registerId = QStringLiteral("caja-1");
                s.serialNumber = i + 1;
                s.folio = QStringLiteral("SUC1-CAJA1-%1").arg(i + 1, 6, 10, QLatin1Char('0'));
                s.paymentMethod = PaymentMethod(i % 3);
                if (i % 5 == 0)
                    s.customerId = QStringLiteral("cli-%1").arg(i % kCustomers);
                s.syncStatus = QStringLiteral("sincronizado");
                db.collection<Sale>().put(s);
            }
        });
        preferences->setString(BranchProvider::kSelectedBranchKey, QStringLiteral("suc-1"));
        User admin;
        admin.uid = QStringLiteral("admin");
        admin.name = QStringLiteral("Ana");
        admin.email = QStringLiteral("ana@tienda.mx");
        admin.role = UserRole::admin;
        LocalAuthRepository users(*localStore->store(), *preferences);
        users.saveUser(admin);
        users.setLoggedUser(admin.uid);
    }

    std::unique_ptr<QWidget> window()
    {
        auto window = std::make_unique<QWidget>();
        AppScope::install(window.get(), state.get());
        auto *layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        window->resize(1280, 800);
        window->show();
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

HistoryShop &shop()
{
    static HistoryShop instance;
    return instance;
}

// "/sales" opened until its first rows are painted. The history's whole reading goes on in
// the background and is dropped when the page closes.
void BM_SalesHistory_FirstScreenful(benchmark::State &state)
{
    shop();
    for (auto _ : state) {
        std::unique_ptr<QWidget> window = shop().window();
        auto *screen = new SalesScreen(*shop().state);
        window->layout()->addWidget(screen);
        window->repaint();
        if (!screen->list()->showsRows())
            state.SkipWithError("the first screenful showed no rows");
        state.PauseTiming();
        window.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_SalesHistory_FirstScreenful)->Unit(benchmark::kMillisecond)->UseRealTime();

// The history opened and closed again and again (a user going back and forth), then opened to
// stay: the time until it shows the whole history, and the most resident memory the process
// held meanwhile, beside one whole reading of the history on the worker's kind of connection in
// the same run. A reading whose screen closed stops and a later opening takes over the one under
// way: the time stays near one reading (target: 2 of them) and the memory near one history.
void BM_SalesHistory_OpenAfterManyCloses(benchmark::State &state)
{
    constexpr int kCloses = 100;
    shop();
    store::Database &db = *shop().localStore->store();
    std::vector<double> opens;
    std::vector<double> raws;
    double peakAdded = 0;
    for (auto _ : state) {
        const double before = residentMb();
        QElapsedTimer clock;
        clock.start();
        for (int i = 0; i < kCloses; ++i) {
            std::unique_ptr<QWidget> window = shop().window();
            window->layout()->addWidget(new SalesScreen(*shop().state));
            window->repaint();
        }
        std::unique_ptr<QWidget> window = shop().window();
        auto *screen = new SalesScreen(*shop().state);
        window->layout()->addWidget(screen);
        double peak = residentMb();
        QTimer sample;
        QObject::connect(&sample, &QTimer::timeout, [&peak] { peak = std::max(peak, residentMb()); });
        sample.start(20);
        spinUntil([screen] { return screen->viewComplete() && !screen->queryPending(); });
        window->repaint();
        opens.push_back(clock.nsecsElapsed() / 1e6);
        peakAdded = std::max(peakAdded, peak - before);
        state.PauseTiming();
        window.reset();
        clock.restart();
        benchmark::DoNotOptimize(SaleHistoryIndex::read(db).get());
        raws.push_back(clock.nsecsElapsed() / 1e6);
        state.ResumeTiming();
    }
    const double open = benchframe::median(opens);
    const double raw = benchframe::median(raws);
    state.counters["open_ms"] = open;
    state.counters["raw_read_ms"] = raw;
    state.counters["x_raw"] = open / raw;
    state.counters["peak_added_MB"] = peakAdded;
    std::printf("history opened after %d closings, %s: %.0f ms, %.2fx one whole reading (%.0f ms; "
                "target <= 2x), peak memory added %.0f MB\n",
                kCloses, benchbusy::machine(), open, open / raw, raw, peakAdded);
    std::fflush(stdout);
}
BENCHMARK(BM_SalesHistory_OpenAfterManyCloses)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(2);

// The baseline: the same first rows read straight from the collection layer through the date
// index and painted in the same list.
void BM_SalesHistory_FirstScreenfulBaseline(benchmark::State &state)
{
    store::Database &db = *shop().localStore->store();
    for (auto _ : state) {
        std::unique_ptr<QWidget> window = shop().window();
        auto query = sales(db).query();
        QList<Sale> rows;
        for (Sale &sale : query.sortByDesc(u"date").limit(kScreenful).findAll())
            rows.append(std::move(sale));
        auto *list = new DataListView(new EmptyStateWidget(AppIconName::receipt, {}, {}));
        QList<DataColumnDef<Sale>> columns;
        columns.append({QStringLiteral("Venta"), [](const Sale &s) { return s.folio; }, 3});
        columns.append({QStringLiteral("Fecha"),
                        [](const Sale &s) { return AppFormat::dateTime(s.date); }, 2});
        columns.append({QStringLiteral("Cliente"),
                        [](const Sale &s) { return s.customerId.value_or(QString()); }, 2});
        columns.append({QStringLiteral("Sucursal"), [](const Sale &s) { return s.branchId; }, 2});
        columns.append({QStringLiteral("Pago"), [](const Sale &s) { return s.paymentLabel; }, 2});
        columns.append({QStringLiteral("Artículos"),
                        [](const Sale &s) { return QString::number(s.items.size()); }, 1, true});
        columns.append({QStringLiteral("Total"),
                        [](const Sale &s) { return AppFormat::money(s.total); }, 2, true});
        list->setItems(rows, columns);
        window->layout()->addWidget(list);
        window->repaint();
    }
}
BENCHMARK(BM_SalesHistory_FirstScreenfulBaseline)->Unit(benchmark::kMillisecond)->UseRealTime();

// One window with the whole history read, kept for the measures that follow.
struct OpenHistory
{
    OpenHistory()
    {
        window = shop().window();
        screen = new SalesScreen(*shop().state);
        window->layout()->addWidget(screen);
        spinUntil([this] { return screen->viewComplete() && !screen->queryPending(); });
        window->repaint();
    }

    // Until the list shows the answer of what was asked, painted.
    void settle()
    {
        spinUntil([this] { return !screen->queryPending(); });
        window->repaint();
    }

    std::unique_ptr<QWidget> window;
    SalesScreen *screen = nullptr;
};

void report(benchmark::State &state, std::vector<double> times)
{
    if (times.empty())
        return;
    std::sort(times.begin(), times.end());
    state.counters["median_ms"] = times[times.size() / 2];
    state.counters["p90_ms"] = times[times.size() * 9 / 10];
    state.counters["max_ms"] = times.back();
}

// Typing a customer's name and a product's, one keystroke at a time, and clearing it: each
// keystroke until the list shows its rows, painted.
void BM_SalesHistory_Keystroke(benchmark::State &state)
{
    OpenHistory open;
    const QStringList steps = {QStringLiteral("c"),
                               QStringLiteral("cl"),
                               QStringLiteral("cli"),
                               QStringLiteral("cliente 12"),
                               QString(),
                               QStringLiteral("j"),
                               QStringLiteral("ja"),
                               QStringLiteral("jab"),
                               QStringLiteral("jabón"),
                               QStringLiteral("jabón 3"),
                               QString(),
                               QStringLiteral("000123")};
    std::vector<double> times;
    int i = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        open.screen->setSearchText(steps[i++ % steps.size()]);
        open.settle();
        times.push_back(clock.nsecsElapsed() / 1e6);
    }
    report(state, times);
}
BENCHMARK(BM_SalesHistory_Keystroke)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(60);

// A filter change from the sheet (branch, method, credit, a range of days, the order).
void BM_SalesHistory_FilterChange(benchmark::State &state)
{
    OpenHistory open;
    std::vector<SalesFilters> steps(5);
    steps[0].payment = PaymentMethod::card;
    steps[1].branch = QStringLiteral("suc-1");
    steps[1].sort = SalesSortOption::totalDesc;
    steps[2].days = DayRange{QDate(2022, 3, 1), QDate(2022, 3, 31)};
    steps[3].creditOnly = true;
    std::vector<double> times;
    int i = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        open.screen->setFilters(steps[std::size_t(i++) % steps.size()], nullptr);
        open.settle();
        times.push_back(clock.nsecsElapsed() / 1e6);
    }
    report(state, times);
}
BENCHMARK(BM_SalesHistory_FilterChange)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(40);

// The longest the event loop waits between two turns while `work` runs, until `done` holds and
// the window is painted.
double longestStall(QWidget &window, const std::function<void()> &work,
                    const std::function<bool()> &done)
{
    QElapsedTimer gap;
    double longest = 0;
    QTimer probe;
    QObject::connect(&probe, &QTimer::timeout, [&] {
        longest = std::max(longest, gap.nsecsElapsed() / 1e6);
        gap.restart();
    });
    gap.start();
    probe.start(0);
    work();
    spinUntil(done);
    window.repaint();
    return std::max(longest, gap.nsecsElapsed() / 1e6);
}

// What a synchronisation run writes while the history is open: the 50 sales it pushed marked
// as synchronised (one transaction) and 200 sales pulled from the server (one transaction each,
// one per turn of the event loop, as the pull stores them). The longest stall of the event loop
// until the list shows the last pulled sale; the store names the sales written and the history
// reads only those again.
void BM_SalesHistory_ReloadAfterSync(benchmark::State &state)
{
    OpenHistory open;
    store::Database &db = *shop().localStore->store();
    double worst = 0;
    int run = 0;
    for (auto _ : state) {
        const QString last = QStringLiteral("srv-%1-199").arg(run);
        int written = 0;
        QTimer writer;
        QObject::connect(&writer, &QTimer::timeout, [&] {
            if (written == 0) {
                db.writeTxn([&] {
                    auto stored = db.collection<Sale>();
                    for (Sale sale : stored.query().limit(50).findAll()) {
                        sale.syncStatus = QStringLiteral("sincronizado");
                        sale.lastSyncError = QString();
                        stored.put(sale);
                    }
                });
            }
            Sale pulled;
            pulled.uid = QStringLiteral("srv-%1-%2").arg(run).arg(written);
            pulled.date = DateTime::local(2026, 12, 1).addMicroseconds(qint64(written) * 1000);
            CartItem line;
            line.productId = QStringLiteral("p1");
            line.productName = QStringLiteral("Leche 1");
            line.productPrice = 21;
            line.quantity = 1;
            pulled.items = {line};
            pulled.total = 21;
            pulled.branchId = QStringLiteral("suc-1");
            pulled.registerId = QStringLiteral("caja-1");
            pulled.syncStatus = QStringLiteral("sincronizado");
            db.collection<Sale>().put(pulled);
            if (++written == 200)
                writer.stop();
        });
        const double longest = longestStall(
            *open.window, [&] { writer.start(0); },
            [&] {
                const std::shared_ptr<const SaleHistoryIndex> history =
                    shop().state->sales().history();
                return written == 200 && history && history->positionOf(last) &&
                       !open.screen->queryPending();
            });
        worst = std::max(worst, longest);
        ++run;
    }
    state.counters["longest_stall_ms"] = worst;
}
BENCHMARK(BM_SalesHistory_ReloadAfterSync)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5);

// The whole reading again (what every synchronisation did before its writes were named), on the
// worker: the longest stall of the event loop until the list shows it.
void BM_SalesHistory_WholeReload(benchmark::State &state)
{
    OpenHistory open;
    double worst = 0;
    for (auto _ : state) {
        const std::shared_ptr<const SaleHistoryIndex> before = shop().state->sales().history();
        const double longest = longestStall(
            *open.window, [] { shop().state->sales().refresh(); },
            [&] {
                return shop().state->sales().history() != before && !open.screen->queryPending();
            });
        worst = std::max(worst, longest);
    }
    state.counters["longest_stall_ms"] = worst;
}
BENCHMARK(BM_SalesHistory_WholeReload)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// What the reload replaces: every sale read and sorted on the event loop.
void BM_SalesHistory_ReloadBaselineWholeRead(benchmark::State &state)
{
    store::Database &db = *shop().localStore->store();
    LocalSaleRepository repository(db, *shop().preferences);
    for (auto _ : state)
        benchmark::DoNotOptimize(repository.getSales().size());
}
BENCHMARK(BM_SalesHistory_ReloadBaselineWholeRead)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(2);

// The resident memory the open history adds, its rows read.
void BM_SalesHistory_Memory(benchmark::State &state)
{
    shop();
    for (auto _ : state) {
        const double before = residentMb();
        OpenHistory open;
        const double after = residentMb();
        state.counters["rss_added_MB"] = after - before;
        state.counters["index_MB"] =
            double(shop().state->sales().history()->memoryBytes()) / (1024.0 * 1024.0);
    }
}
BENCHMARK(BM_SalesHistory_Memory)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    AppTheme::apply(AppTheme::light());
    AppTransitions::setAnimationsDisabled(true);
    return benchbusy::runMain(argc, argv);
}
