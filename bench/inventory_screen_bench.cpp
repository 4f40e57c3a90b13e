#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

#include <sys/prctl.h>
#include <csignal>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QProcess>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

#include "app/models/product_schema.h"
#include "app/models/stock_movement_schema.h"
#include "app/providers/app_state.h"
#include "app/providers/enterprise_provider.h"
#include "app/providers/inventory_provider.h"
#include "app/providers/product_provider.h"
#include "app/providers/stock_alert_provider.h"
#include "app/repositories/kardex_reader.h"
#include "app/repositories/local_store_service.h"
#include "app/screens/inventory/inventory_screen.h"
#include "app/screens/inventory/inventory_tab_bar.h"
#include "app/screens/inventory/kardex_tab.h"
#include "app/screens/inventory/stock_tab.h"
#include "app/screens/inventory/stock_tab_index.h"
#include "app/services/api_service.h"
#include "app/utils/app_transitions.h"
#include "app/widgets/common/app_scope.h"
#include "app/widgets/common/text_warm_up.h"
#include "app/widgets/ui/data_list_canvas.h"
#include "app/widgets/ui/data_list_view.h"
#include "app/widgets/ui/search_field.h"
#include "app/widgets/ui/search_filters_bar.h"
#include "bench/bench_busy.h"
#include "bench/bench_frame.h"
#include "platform/core/background_threads.h"
#include "platform/preferences/preferences.h"
#include "platform/secure_store/file_secure_store.h"
#include "platform/store/database.h"
#include "tools/gen-company/company_generator.h"

// "Inventario" on a year's shop, as its user waits for it: the gen-company tool's shop of
// 100,000 products x 3 presentations and 200,000 sales with their stock movements, plus one best
// seller with 10,000 movements of its own. The real screen is shown in a window, exposed and
// painted with the event loop running, while a probe measures the longest the loop waits between
// two turns. Each figure is printed beside its target and beside the raw read it rests on (the
// ledger's indexed page read straight from the store), measured in the same run:
//   - opening the screen until its first rows are painted (target 100 ms, no stall over 50 ms),
//     first in the process as a user can, once the program has painted its first frame and warmed
//     its fonts in idle pieces (that warm-up's longest stall is printed too);
//   - the kardex's first search in a freshly opened screen: a product's name (or one word of it)
//     typed at a person's pace, from the field's report until the rows are painted (target
//     50 ms);
//   - the kardex tab until its first rows are painted (the year's movements);
//   - a product's kardex: its name searched until its rows are painted (target 50 ms).
namespace {

using benchframe::median;
using benchframe::residentMb;
using benchframe::spinUntil;
using benchframe::StallProbe;

constexpr int kProducts = 100000;
constexpr int kPresentations = 3;
constexpr int kSales = 200000;
constexpr int kCustomers = 20000;
constexpr int kBestSellerMovements = 10000;
// A person types a few keys a second.
constexpr double kPersonKeyGapMs = 180;
const QString kBestSeller = QStringLiteral("Producto estrella de la tienda");
const QString kBestSellerUid = QStringLiteral("prod-estrella");

struct Target
{
    double firstMs;
    double stallMs;
};

void dieWithParent()
{
    prctl(PR_SET_PDEATHSIG, SIGKILL);
}

// Counts the paints of a widget, so that a wait can ask for one after the rows arrived.
class PaintCounter final : public QObject
{
public:
    explicit PaintCounter(QWidget *widget) { widget->installEventFilter(this); }
    int paints = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

// The generated shop, made once per machine by the gen-company tool and kept in the temporary
// folder (a tool newer than the copy makes it again).
QString generatedShop(QString &error)
{
    const QString root = QDir(QDir::tempPath()).filePath(QStringLiteral("velmora-inventory-shop"));
    const QString marker = root + QStringLiteral(".ready");
    const QString tool = QStringLiteral(GEN_COMPANY_PATH);
    const QString stamp = QString::number(QFileInfo(tool).lastModified().toSecsSinceEpoch());
    QFile ready(marker);
    if (ready.open(QIODevice::ReadOnly) && QString::fromUtf8(ready.readAll()) == stamp)
        return root;
    ready.close();
    QDir(root).removeRecursively();
    QProcess generator;
    generator.setChildProcessModifier(dieWithParent);
    generator.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    const QStringList arguments = {root,
                                   QStringLiteral("--products"),
                                   QString::number(kProducts),
                                   QStringLiteral("--presentations"),
                                   QString::number(kPresentations),
                                   QStringLiteral("--sales"),
                                   QString::number(kSales),
                                   QStringLiteral("--customers"),
                                   QString::number(kCustomers)};
    std::fprintf(stderr, "Generating the shop in %s (once)...\n", qPrintable(root));
    generator.start(tool, arguments);
    if (!generator.waitForFinished(-1) || generator.exitStatus() != QProcess::NormalExit ||
        generator.exitCode() != 0) {
        error = QStringLiteral("gen-company failed");
        return {};
    }
    if (ready.open(QIODevice::WriteOnly))
        ready.write(stamp.toUtf8());
    return root;
}

class Shop
{
public:
    Shop()
    {
        const QString root = generatedShop(error);
        if (!error.isEmpty())
            return;
        for (const auto &[name, value] : DeviceFolder{root}.environment())
            qputenv(name.toUtf8().constData(), value.toUtf8());
        preferences = std::make_unique<Preferences>(Preferences::defaultPath());
        secure = std::make_unique<FileSecureStore>(QDir(root).filePath(QStringLiteral("s.json")));
        localStore =
            std::make_unique<LocalStoreService>(*preferences, LocalStoreService::defaultFolder());
        localStore->init();
        if (!localStore->store()) {
            error = QStringLiteral("the generated company did not open");
            return;
        }
        addBestSeller();
        stockAlerts = std::make_unique<StockAlertProvider>(*preferences, *localStore);
        api = std::make_unique<ApiService>(QStringLiteral("http://127.0.0.1:9"), *secure,
                                           *preferences);
        AppServices services;
        services.preferences = preferences.get();
        services.localStore = localStore.get();
        services.api = api.get();
        services.stockAlerts = stockAlerts.get();
        state = std::make_unique<AppState>(services, 0);
        // The catalogue as the program has it when the user reaches the screen.
        spinUntil([this] {
            return !state->products().isLoading() &&
                   state->products().products().size() >= std::size_t(kProducts) &&
                   !state->enterprise().warehouses().empty();
        });
        state->products().productByUid(kBestSellerUid);
        movements = stockMovements(*localStore->store()).count();
    }

    // One product sold all year: its kardex is 10,000 lines among the year's.
    void addBestSeller()
    {
        store::Database &db = *localStore->store();
        auto ledger = stockMovements(db);
        auto mine = ledger.query();
        if (mine.equalTo(u"productId", kBestSellerUid).count() >= kBestSellerMovements)
            return;
        const qint64 now = DateTime::now().microsecondsSinceEpoch();
        const qint64 year = 365LL * 24 * 3600 * 1000000;
        db.writeTxn([&] {
            Product product;
            product.uid = kBestSellerUid;
            product.name = kBestSeller;
            product.stockBalances = {WarehouseStock{CompanyGenerator::kWarehouseUid, 5000}};
            product.syncStatus = QStringLiteral("sincronizado");
            db.collection<Product>().put(product);
            double balance = 5000 + kBestSellerMovements;
            for (int i = 0; i < kBestSellerMovements; ++i) {
                balance -= 1;
                StockMovement m({.productId = kBestSellerUid,
                                 .warehouseId = CompanyGenerator::kWarehouseUid,
                                 .type = MovementType::sale,
                                 .quantity = -1,
                                 .balanceAfter = balance,
                                 .referenceId = QStringLiteral("estrella-%1").arg(i),
                                 .reason = QStringLiteral("Venta: ESTRELLA-%1").arg(i),
                                 .date = DateTime::fromMicrosecondsSinceEpoch(
                                     now - year + year / kBestSellerMovements * i)});
                ledger.put(m);
            }
        });
    }

    std::unique_ptr<QWidget> window()
    {
        auto window = std::make_unique<QWidget>();
        AppScope::install(window.get(), state.get());
        auto *layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        window->resize(1280, 800);
        // As the program does once its first frame is painted.
        TextWarmUp::afterFirstPaint(window.get());
        window->show();
        spinUntil(
            [&window] { return window->windowHandle() && window->windowHandle()->isExposed(); });
        // The user reaches the menu after the program has shown itself (and after logging in):
        // the warm-up has run by then. Its own longest stall is measured.
        if (!TextWarmUp::done()) {
            StallProbe probe;
            probe.start();
            spinUntil(&TextWarmUp::done);
            warmUpStallMs = probe.stop();
        }
        return window;
    }

    QString error;
    std::unique_ptr<Preferences> preferences;
    std::unique_ptr<FileSecureStore> secure;
    std::unique_ptr<LocalStoreService> localStore;
    std::unique_ptr<StockAlertProvider> stockAlerts;
    std::unique_ptr<ApiService> api;
    std::unique_ptr<AppState> state;
    qint64 movements = 0;
    double warmUpStallMs = 0;
};

Shop &shop()
{
    static Shop instance;
    return instance;
}

double millis(const QElapsedTimer &clock)
{
    return double(clock.nsecsElapsed()) / 1e6;
}

void print(const char *what, const double ms, const Target target, const double stall,
           const double raw, const char *rawWhat)
{
    std::printf("%-5s %-44s %8.1f ms (target <= %.0f)  longest stall %7.1f ms (target <= %.0f)  "
                "raw %s %6.2f ms\n",
                benchbusy::machine(), what, ms, benchbusy::target(target.firstMs), stall,
                benchbusy::target(target.stallMs), rawWhat, raw);
    std::fflush(stdout);
}

// The raw read the screens rest on: a page of the ledger through its indexes, on the
// interface's connection, without the worker or any widget.
double rawPage(const KardexQuery &query, const KardexReader::Part part)
{
    QElapsedTimer clock;
    clock.start();
    const std::vector<StockMovement> rows =
        KardexReader(*shop().localStore->store())
            .page(query, std::nullopt, KardexTab::kFirstPage, part);
    benchmark::DoNotOptimize(rows.data());
    return millis(clock);
}

// A fresh "Inventario" in the window, once it made its stock tab (in a turn of its own after it
// is shown).
InventoryScreen *openInventory(QWidget &window)
{
    auto *screen = new InventoryScreen(*shop().state);
    window.layout()->addWidget(screen);
    spinUntil([screen] { return screen->findChild<StockTab *>() != nullptr; });
    return screen;
}

// Closes the window of an iteration, outside the timing.
void closeUntimed(benchmark::State &state, std::unique_ptr<QWidget> &window)
{
    state.PauseTiming();
    window.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    state.ResumeTiming();
}

bool listPainted(DataListView *list, const PaintCounter &paints, const int after)
{
    return list->showsRows() && list->model().rowCount() > 0 && paints.paints > after;
}

// Runs the loop for `ms` of the wall clock: the pause between two keys of a person typing.
void pause(const double ms)
{
    QElapsedTimer clock;
    clock.start();
    spinUntil([&] { return millis(clock) >= ms; });
}

// A click at the middle of `box` in `widget`, as the mouse sends it.
void click(QWidget *widget, const QRect &box)
{
    const QPointF at = box.center();
    const QPointF global = widget->mapToGlobal(at);
    QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(widget, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(widget, &release);
}

// When the search field last reported its text: the start of the timer event that ended its
// pause in typing (the last timer event seen while it was still waiting).
class ReportClock final : public QObject
{
public:
    explicit ReportClock(SearchField *field) : m_field(field)
    {
        m_clock.start();
        qApp->installEventFilter(this);
    }
    ~ReportClock() override { qApp->removeEventFilter(this); }
    ReportClock(const ReportClock &) = delete;
    ReportClock &operator=(const ReportClock &) = delete;

    // Milliseconds since the report; negative while the field still waits.
    double sinceReport() const
    {
        if (m_field->isWaiting() || m_lastTimer < 0)
            return -1;
        return double(m_clock.nsecsElapsed() - m_lastTimer) / 1e6;
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Timer && m_field->isWaiting())
            m_lastTimer = m_clock.nsecsElapsed();
        return false;
    }

private:
    SearchField *m_field;
    QElapsedTimer m_clock;
    qint64 m_lastTimer = -1;
};

// "Inventario" opened: the window with the screen until the stock tab's first rows are painted.
void BM_Inventory_Open(benchmark::State &state)
{
    if (!shop().error.isEmpty()) {
        state.SkipWithError(shop().error.toStdString().c_str());
        return;
    }
    std::vector<double> firsts;
    std::vector<double> stalls;
    std::vector<double> held;
    for (auto _ : state) {
        std::unique_ptr<QWidget> window = shop().window();
        const double before = residentMb();
        StallProbe probe;
        probe.start();
        QElapsedTimer clock;
        clock.start();
        InventoryScreen *screen = openInventory(*window);
        DataListView *list = screen->stockTab()->list();
        PaintCounter paints(list->canvas()->viewport());
        spinUntil([&] { return listPainted(list, paints, 0); });
        firsts.push_back(millis(clock));
        // Settled: a few more turns of the loop with nothing left to do.
        spinUntil([&] { return millis(clock) > firsts.back() + 200; });
        stalls.push_back(probe.stop());
        held.push_back(residentMb() - before);
        closeUntimed(state, window);
    }
    const double raw = rawPage({}, KardexReader::Part::whole);
    state.counters["first_screenful_ms"] = median(firsts);
    state.counters["max_stall_ms"] = *std::max_element(stalls.begin(), stalls.end());
    state.counters["held_MB"] = median(held);
    state.counters["raw_page_ms"] = raw;
    state.counters["movements"] = double(shop().movements);
    state.counters["warm_up_stall_ms"] = shop().warmUpStallMs;
    state.counters["process_first_ms"] = firsts.front();
    print("open Inventario (first screenful)", median(firsts), {100, 50},
          state.counters["max_stall_ms"], raw, "ledger page");
    std::printf("%-5s %-44s %8.1f ms (target <= %.0f)\n", benchbusy::machine(),
                "  ... the process's first opening", firsts.front(), benchbusy::target(100));
    std::printf("%-44s %8.1f ms (target <= 50)\n", "  text warm-up after the first frame, stall",
                shop().warmUpStallMs);
}
BENCHMARK(BM_Inventory_Open)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// The first search of the kardex in a freshly opened "Inventario", as a person makes it: the
// screen opened, its kardex tab clicked once its stock is shown, and a product's name typed a
// key at a time at a person's pace once the tab shows the ledger; measured from the moment the
// field reports the text (after its pause in typing) until the product's rows are painted.
// Registered before the other kardex measures: the first iteration is the process's first kardex,
// whose search reads the catalogue's names for the first time.
void BM_Inventory_FirstKardexSearch(benchmark::State &state)
{
    if (!shop().error.isEmpty()) {
        state.SkipWithError(shop().error.toStdString().c_str());
        return;
    }
    ProductProvider &products = shop().state->products();
    const Product &wanted = products.products()[products.products().size() * 3 / 5];
    // A whole name (one product), or its first word (the many products that share it).
    const bool whole = state.range(0) == 0;
    const QString name = whole ? wanted.name : wanted.name.section(u' ', 0, 0);
    const QString uid = wanted.uid;
    const auto answers = [&](const StockMovement &movement) {
        if (whole)
            return movement.productId == uid;
        const Product *product = products.productByUid(movement.productId);
        return product && product->name.contains(name, Qt::CaseInsensitive);
    };
    std::vector<double> times;
    double stall = 0;
    for (auto _ : state) {
        std::unique_ptr<QWidget> window = shop().window();
        InventoryScreen *screen = openInventory(*window);
        spinUntil([screen] { return screen->stockTab()->list()->showsRows(); });
        click(screen->tabBar(), screen->tabBar()->tabRect(1));
        KardexTab *kardex = screen->kardexTab();
        PaintCounter paints(kardex->list()->canvas()->viewport());
        spinUntil([&] { return listPainted(kardex->list(), paints, 0); });
        SearchField *field = kardex->searchBar()->search();
        QLineEdit *edit = field->edit();
        ReportClock reported(field);
        StallProbe probe;
        probe.start();
        for (const QChar c : name) {
            QKeyEvent press(QEvent::KeyPress, c.toUpper().unicode(), Qt::NoModifier, QString(c));
            QApplication::sendEvent(edit, &press);
            QKeyEvent release(QEvent::KeyRelease, c.toUpper().unicode(), Qt::NoModifier,
                              QString(c));
            QApplication::sendEvent(edit, &release);
            pause(kPersonKeyGapMs);
        }
        int before = -1;
        spinUntil([&] {
            if (reported.sinceReport() < 0)
                return false;
            if (before < 0)
                before = paints.paints;
            const std::vector<StockMovement> &rows = kardex->rows();
            return !rows.empty() && answers(rows.front()) && paints.paints > before;
        });
        times.push_back(reported.sinceReport());
        stall = std::max(stall, probe.stop());
        closeUntimed(state, window);
    }
    // The raw read: the named products found in the folded names, and the page of the part that
    // answers first (a few products through their index; many while the ledger is walked).
    KardexQuery named;
    named.search = name.toLower();
    const QFuture<std::shared_ptr<const KardexNames>> folded = products.loweredNames();
    spinUntil([&folded] { return folded.isFinished(); });
    QElapsedTimer clock;
    clock.start();
    named.productsNamed = KardexReader::productsNamed(*folded.result(), named.search);
    const double raw = millis(clock) + rawPage(named, named.productsNamed.size() == 1
                                                          ? KardexReader::Part::byName
                                                          : KardexReader::Part::byText);
    state.counters["first_answer_ms"] = times.front();
    state.counters["median_answer_ms"] = median(times);
    state.counters["max_stall_ms"] = stall;
    state.counters["raw_page_ms"] = raw;
    print(whole ? "first kardex search, a product's whole name" : "first kardex search, one word",
          times.front(), {50, 50}, stall, raw, "named page");
    std::printf("%-5s %-44s %8.1f ms (target <= %.0f)\n", benchbusy::machine(),
                "  ... median of the fresh openings", median(times), benchbusy::target(50));
}
BENCHMARK(BM_Inventory_FirstKardexSearch)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5);

// The stock tab's first search in a freshly opened screen (as the field reports it after the
// pause in typing): one word of the names, until the rows it finds are painted. The first search
// reads every product's texts, in pieces between turns of the event loop.
void BM_Inventory_StockSearch(benchmark::State &state)
{
    if (!shop().error.isEmpty()) {
        state.SkipWithError(shop().error.toStdString().c_str());
        return;
    }
    ProductProvider &products = shop().state->products();
    const QString word =
        products.products()[products.products().size() / 3].name.section(u' ', 0, 0);
    std::vector<double> times;
    double stall = 0;
    for (auto _ : state) {
        std::unique_ptr<QWidget> window = shop().window();
        InventoryScreen *screen = openInventory(*window);
        StockTab *tab = screen->stockTab();
        spinUntil([tab] { return !tab->building() && tab->list()->showsRows(); });
        PaintCounter paints(tab->list()->canvas()->viewport());
        StallProbe probe;
        probe.start();
        QElapsedTimer clock;
        clock.start();
        StockFilters filters = tab->filters();
        filters.search = word;
        tab->setFilters(filters);
        const int before = paints.paints;
        spinUntil(
            [&] { return !tab->building() && tab->list()->showsRows() && paints.paints > before; });
        times.push_back(millis(clock));
        stall = std::max(stall, probe.stop());
        closeUntimed(state, window);
    }
    // The raw work: the same view made at once on a fresh index, without the event loop.
    QElapsedTimer clock;
    clock.start();
    StockTabIndex index;
    StockFilters filters;
    filters.search = word;
    const StockView view = computeStockView(products, index, filters, QDate::currentDate());
    benchmark::DoNotOptimize(view.rows.size());
    const double raw = millis(clock);
    state.counters["first_ms"] = times.front();
    state.counters["max_stall_ms"] = stall;
    state.counters["raw_at_once_ms"] = raw;
    // No target of its own but the loop's: the texts read at once stalled it for all of them.
    std::printf("%-5s %-44s %8.1f ms (first %.1f)  longest stall %7.1f ms (target <= %.0f)  "
                "raw at once %6.2f ms\n",
                benchbusy::machine(), "stock tab's first search (one word)", median(times),
                times.front(), stall, benchbusy::target(50), raw);
    std::fflush(stdout);
}
BENCHMARK(BM_Inventory_StockSearch)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// One window with the screen open on its kardex tab, for the measures that follow.
struct OpenKardex
{
    OpenKardex()
    {
        window = shop().window();
        screen = new InventoryScreen(*shop().state);
        window->layout()->addWidget(screen);
        spinUntil([this] { return screen->stockTab()->list()->showsRows(); });
    }
    // The kardex tab selected (it is made then), with a counter of its list's paints.
    void selectKardex()
    {
        screen->tabBar()->setCurrent(1);
        kardex = screen->kardexTab();
        paints = std::make_unique<PaintCounter>(kardex->list()->canvas()->viewport());
    }
    // Until the kardex has settled its question and painted it.
    void settle()
    {
        spinUntil([this] { return !kardex->busy(); });
        const int now = paints->paints;
        kardex->list()->canvas()->viewport()->update();
        spinUntil([this, now] { return paints->paints > now; });
    }

    std::unique_ptr<QWidget> window;
    InventoryScreen *screen = nullptr;
    KardexTab *kardex = nullptr;
    std::unique_ptr<PaintCounter> paints;
};

// The kardex tab opened on the year's movements, until its first rows are painted.
void BM_Inventory_KardexTab(benchmark::State &state)
{
    if (!shop().error.isEmpty()) {
        state.SkipWithError(shop().error.toStdString().c_str());
        return;
    }
    std::vector<double> firsts;
    std::vector<double> whole;
    double stall = 0;
    for (auto _ : state) {
        OpenKardex open;
        StallProbe probe;
        probe.start();
        QElapsedTimer clock;
        clock.start();
        open.selectKardex();
        spinUntil([&] { return listPainted(open.kardex->list(), *open.paints, 0); });
        firsts.push_back(millis(clock));
        // The totals of the year counted on the worker.
        spinUntil([&] { return !open.kardex->busy(); });
        whole.push_back(millis(clock));
        stall = std::max(stall, probe.stop());
        closeUntimed(state, open.window);
    }
    const double raw = rawPage({}, KardexReader::Part::whole);
    state.counters["first_screenful_ms"] = median(firsts);
    state.counters["with_totals_ms"] = median(whole);
    state.counters["max_stall_ms"] = stall;
    state.counters["raw_page_ms"] = raw;
    print("kardex tab, the year's movements", median(firsts), {100, 50}, stall, raw, "ledger page");
    std::printf("%-44s %8.1f ms\n", "  ... with the year's totals counted", median(whole));
}
BENCHMARK(BM_Inventory_KardexTab)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// A product's kardex: the best seller's name searched (as the field reports it after the pause
// in typing) until its first rows are painted; then the search cleared again.
void BM_Inventory_ProductKardex(benchmark::State &state)
{
    if (!shop().error.isEmpty()) {
        state.SkipWithError(shop().error.toStdString().c_str());
        return;
    }
    OpenKardex open;
    open.selectKardex();
    open.settle();
    std::vector<double> firsts;
    std::vector<double> whole;
    double stall = 0;
    for (auto _ : state) {
        StallProbe probe;
        probe.start();
        QElapsedTimer clock;
        clock.start();
        const int before = open.paints->paints;
        open.kardex->setSearch(kBestSeller);
        spinUntil([&] {
            const std::vector<StockMovement> &rows = open.kardex->rows();
            return !rows.empty() && rows.front().productId == kBestSellerUid &&
                   open.paints->paints > before;
        });
        firsts.push_back(millis(clock));
        spinUntil([&] { return !open.kardex->busy(); });
        whole.push_back(millis(clock));
        stall = std::max(stall, probe.stop());
        state.PauseTiming();
        open.kardex->setSearch(QString());
        open.settle();
        state.ResumeTiming();
    }
    KardexQuery named;
    named.search = QStringLiteral("producto estrella de la tienda");
    named.productsNamed = {kBestSellerUid};
    const double raw = rawPage(named, KardexReader::Part::byName);
    const double rawText = rawPage(named, KardexReader::Part::byText);
    state.counters["first_screenful_ms"] = median(firsts);
    state.counters["with_texts_and_totals_ms"] = median(whole);
    state.counters["max_stall_ms"] = stall;
    state.counters["raw_product_page_ms"] = raw;
    state.counters["raw_text_pass_ms"] = rawText;
    print("a product's kardex (10,000 of the year's)", median(firsts), {50, 50}, stall, raw,
          "product page");
    // The first search of a freshly opened tab included: it reads the catalogue's names.
    state.counters["first_search_ms"] = firsts.front();
    std::printf("%-5s %-44s %8.1f ms (target <= %.0f)\n", benchbusy::machine(),
                "  ... the tab's first search", firsts.front(), benchbusy::target(50));
    std::printf("%-44s %8.1f ms (raw pass over the texts %.1f ms)\n",
                "  ... with the texts searched and totals", median(whole), rawText);
}
BENCHMARK(BM_Inventory_ProductKardex)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

} // namespace

int main(int argc, char **argv)
{
    QApplication application(argc, argv);
    AppTransitions::setAnimationsDisabled(true);
    // As the program sets its threads up at its start.
    background_threads::configureSharedPool();
    benchmark::Initialize(&argc, argv);
    if (shop().error.isEmpty())
        std::printf("Shop: %d products x %d, %d sales, %lld stock movements; load %s\n", kProducts,
                    kPresentations, kSales, static_cast<long long>(shop().movements),
                    qPrintable(QString::fromUtf8([] {
                        QFile load(QStringLiteral("/proc/loadavg"));
                        return load.open(QIODevice::ReadOnly) ? load.readAll().trimmed()
                                                              : QByteArray();
                    }())));
    benchbusy::runQuietThenBusy();
    benchmark::Shutdown();
    return 0;
}
