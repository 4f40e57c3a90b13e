#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>

#include <QApplication>
#include <QKeyEvent>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>

#include "app/models/branch_schema.h"
#include "app/models/cash_cut_schema.h"
#include "app/models/cash_register_schema.h"
#include "app/models/product_presentation_schema.h"
#include "app/models/product_schema.h"
#include "app/providers/app_state.h"
#include "app/providers/auth_provider.h"
#include "app/providers/branch_provider.h"
#include "app/providers/cart_provider.h"
#include "app/providers/enterprise_provider.h"
#include "app/providers/pos/product_catalogue.h"
#include "app/providers/product_provider.h"
#include "app/providers/stock_alert_provider.h"
#include "app/repositories/auth_repository.h"
#include "app/repositories/local_store_service.h"
#include "app/repositories/product_repository.h"
#include "app/screens/pos/pos_catalogue_filter.h"
#include "app/screens/pos/pos_screen.h"
#include "app/services/api_service.h"
#include "app/theme/app_theme.h"
#include "app/utils/app_transitions.h"
#include "app/widgets/common/text_warm_up.h"
#include "app/widgets/pos/catalogue_grid.h"
#include "platform/core/background_threads.h"
#include "platform/preferences/preferences.h"
#include "platform/secure_store/file_secure_store.h"
#include "platform/store/database.h"
#include "bench/bench_busy.h"
#include "bench/bench_frame.h"

// The sale screen over 100,000 products (or VELMORA_BENCH_PRODUCTS, 1000000 for the largest
// shops), shown in an exposed window with its event loop running: a keystroke in the search until
// its frame is painted, the first paint of the grid, the screen following a sale, and the
// longest stall of the event loop meanwhile. Beside each, the raw baseline in the same run: the
// same names searched by hand (lowered once beforehand, a plain substring scan). The target of a
// keystroke is one frame (16 ms) with its paint.
namespace {

// 100,000 unless VELMORA_BENCH_PRODUCTS asks for another size (1000000 for the largest shops).
const int kProducts = [] {
    bool ok = false;
    const int asked = qEnvironmentVariableIntValue("VELMORA_BENCH_PRODUCTS", &ok);
    return ok && asked > 0 ? asked : 100000;
}();

constexpr double kKeystrokeTargetMs = 16;

void posBenchWait(const std::function<bool()> &done)
{
    while (!done()) {
        QEventLoop loop;
        QTimer::singleShot(5, &loop, &QEventLoop::quit);
        loop.exec();
    }
}

// A shop whose catalogue has 100,000 products, selling on an open register.
class PosBenchShop
{
public:
    PosBenchShop()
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
        posBenchWait([this] {
            return !state->products().isLoading() &&
                   state->products().products().size() == std::size_t(kProducts) &&
                   state->branches().currentBranch().has_value() && !state->auth().isLoading();
        });
        state->cart().setSelectedRegister(QStringLiteral("caja-1"));
    }

    void seed()
    {
        static const char *const words[] = {
            "Agua",        "Leche",  "Refresco", "Galletas",   "Pan",      "Queso",
            "Jabón",       "Arroz",  "Frijol",   "Aceite",     "Azúcar",   "Café",
            "Atún",        "Cereal", "Yogur",    "Jugo",       "Cloro",    "Papel",
            "Salsa",       "Chiles", "Harina",   "Sopa",       "Mayonesa", "Crema",
            "Mantequilla", "Huevo",  "Tortilla", "Detergente", "Shampoo",  "Pasta"};
        static const char *const sizes[] = {"1 L", "500 ml", "1 kg", "250 g", "pieza", "12 pzas"};
        store::Database &db = *localStore->store();
        db.writeTxn([&] {
            Branch branch;
            branch.uid = QStringLiteral("suc-1");
            branch.name = QStringLiteral("Centro");
            db.collection<Branch>().put(branch);
            CashCut cut;
            cut.uid = QStringLiteral("corte-1");
            cut.registerId = QStringLiteral("caja-1");
            cut.branchId = branch.uid;
            cut.openedByUserId = QStringLiteral("admin");
            db.collection<CashCut>().put(cut);
            CashRegister caja;
            caja.uid = QStringLiteral("caja-1");
            caja.name = QStringLiteral("Caja 1");
            caja.branchId = branch.uid;
            caja.currentCutId = cut.uid;
            db.collection<CashRegister>().put(caja);
            for (int i = 0; i < kProducts; ++i) {
                Product p;
                p.uid = QStringLiteral("p%1").arg(i);
                p.name = QStringLiteral("%1 %2 %3")
                             .arg(QString::fromUtf8(words[i % 30]),
                                  QString::fromUtf8(sizes[(i / 30) % 6]))
                             .arg(i);
                p.category = QString::fromUtf8(words[(i / 7) % 30]);
                p.stockBalances = {WarehouseStock{QStringLiteral("alm"), double(i % 50)}};
                db.collection<Product>().put(p);
                ProductPresentation r;
                r.uid = p.uid + QStringLiteral("-pz");
                r.productUid = p.uid;
                r.precio = 10 + i % 90;
                r.barcode = QStringLiteral("750%1").arg(i, 10, 10, QLatin1Char('0'));
                r.esPredeterminada = true;
                db.collection<ProductPresentation>().put(r);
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

    // A window 1280 wide showing a new sale screen, exposed and painted with its cards.
    std::unique_ptr<QWidget> openScreen(PosScreen **screen)
    {
        auto window = std::make_unique<QWidget>();
        auto *layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        *screen = new PosScreen(*state, PosSheets{}, window.get());
        layout->addWidget(*screen);
        window->resize(1280, 800);
        // As the program does once its first frame is painted: the cashier reaches the sale
        // screen after the program has shown itself, with the type scale's fonts used once.
        TextWarmUp::afterFirstPaint(window.get());
        benchframe::showExposed(*window);
        benchframe::spinUntil(&TextWarmUp::done);
        CatalogueGrid *grid = (*screen)->productsGrid();
        benchframe::spinUntil([grid] { return grid->isVisible() && !grid->builtCells().empty(); });
        benchframe::PaintCounter painted(grid);
        if (painted.count() == 0)
            grid->viewport()->update();
        painted.waitForFrame();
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

PosBenchShop &shop()
{
    static PosBenchShop instance;
    return instance;
}

// The raw baseline of a search: the names lowered once beforehand, scanned for a plain substring.
class HandScan
{
public:
    explicit HandScan(const std::vector<Product> &products)
    {
        m_lowered.reserve(products.size());
        for (const Product &p : products)
            m_lowered.push_back(p.name.toLower());
    }
    double timeMs(const QString &query) const
    {
        const auto start = std::chrono::steady_clock::now();
        std::vector<int> found;
        for (std::size_t k = 0; k < m_lowered.size(); ++k) {
            if (m_lowered[k].contains(query))
                found.push_back(int(k));
        }
        benchmark::DoNotOptimize(found);
        return benchframe::millisSince(start);
    }

private:
    std::vector<QString> m_lowered;
};

const HandScan &handScan()
{
    static const HandScan scan(shop().state->products().products());
    return scan;
}

// One key typed into the search, as the keyboard delivers it.
void typeKey(QWidget *field, const int key, const QString &text)
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QCoreApplication::sendEvent(field, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QCoreApplication::sendEvent(field, &release);
}

// Keystrokes until their frame is painted, with the stall probe running, each beside the hand
// scan of the text it leaves: `edit` makes the next keystroke (unmeasured preparation may come
// before it) and answers the text searched. The hand scans run after the keys: on the event loop
// they would count as its stalls.
void runKeystrokes(benchmark::State &state, const char *what,
                   const std::function<QString(int, QLineEdit *)> &edit)
{
    handScan();
    PosScreen *screen = nullptr;
    std::unique_ptr<QWidget> window = shop().openScreen(&screen);
    // The window's frame, not the grid's: a key that leaves the found products as they were
    // ("agu" after "ag") repaints only the search field, and that frame is what the user waits for.
    benchframe::PaintCounter painted(window.get());
    benchframe::StallProbe probe;
    std::vector<double> keyMs;
    std::vector<QString> searches;
    QLineEdit *field = screen->searchField();
    field->setFocus();
    probe.start();
    int i = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const int before = painted.count();
        const QString searched = edit(i++, field);
        benchframe::spinUntil([&] { return painted.count() > before; });
        QCoreApplication::processEvents();
        const double ms = benchframe::millisSince(start);
        state.SetIterationTime(ms / 1000);
        keyMs.push_back(ms);
        searches.push_back(searched.toLower());
    }
    const double stall = probe.stop();
    std::vector<double> rawMs;
    for (const QString &searched : searches)
        rawMs.push_back(handScan().timeMs(searched));
    const double keyMedian = benchframe::median(keyMs);
    const double keyWorst = *std::max_element(keyMs.begin(), keyMs.end());
    state.counters["products"] = kProducts;
    state.counters["keystroke_ms"] = keyMedian;
    state.counters["max_keystroke_ms"] = keyWorst;
    state.counters["target_ms"] = kKeystrokeTargetMs;
    state.counters["raw_ms"] = benchframe::median(rawMs);
    state.counters["longest_stall_ms"] = stall;
    std::printf("keystroke, %s, %d products: median %.1f ms (worst %.1f), longest stall %.1f ms; "
                "target < %.0f ms with paint: %s; raw scan %.1f ms\n",
                what, kProducts, keyMedian, keyWorst, stall, kKeystrokeTargetMs,
                keyMedian < kKeystrokeTargetMs && keyWorst < kKeystrokeTargetMs ? "met" : "MISSED",
                benchframe::median(rawMs));
    std::fflush(stdout);
}

// Typing "agua 1" one key at a time, then clearing it (all selected, one Backspace): the filter
// narrowing as the text grows, and the painted frame of each key.
void BM_PosScreen_KeystrokeTyping(benchmark::State &state)
{
    const QString word = QStringLiteral("agua 1");
    runKeystrokes(state, "typing", [&word](const int i, QLineEdit *field) {
        const int step = i % (int(word.size()) + 1);
        if (step == int(word.size())) {
            field->selectAll();
            typeKey(field, Qt::Key_Backspace, QString());
            return QString();
        }
        const QChar c = word[step];
        typeKey(field, c == u' ' ? int(Qt::Key_Space) : int(c.toUpper().unicode()), QString(c));
        return field->text();
    });
}
// Ten times the word and its clearing; one run, so the figures are printed once.
BENCHMARK(BM_PosScreen_KeystrokeTyping)
    ->UseManualTime()
    ->Iterations(70)
    ->Unit(benchmark::kMillisecond);

// The worst keystroke: a text that is not an extension of the last (pasted over the selected
// search), so every product is looked at again.
void BM_PosScreen_KeystrokeNewSearch(benchmark::State &state)
{
    runKeystrokes(state, "new search", [](const int i, QLineEdit *field) {
        const QString text = i % 2 ? QStringLiteral("leche") : QStringLiteral("galletas 2");
        field->selectAll();
        field->insert(text);
        return text;
    });
}
BENCHMARK(BM_PosScreen_KeystrokeNewSearch)
    ->UseManualTime()
    ->Iterations(60)
    ->Unit(benchmark::kMillisecond);

// A new sale screen until its cards are painted.
void BM_PosScreen_FirstPaint(benchmark::State &state)
{
    shop();
    benchframe::StallProbe probe;
    probe.start();
    for (auto _ : state) {
        PosScreen *screen = nullptr;
        std::unique_ptr<QWidget> window = shop().openScreen(&screen);
        benchmark::DoNotOptimize(screen);
    }
    state.counters["longest_stall_ms"] = probe.longestMs();
}
BENCHMARK(BM_PosScreen_FirstPaint)->Unit(benchmark::kMillisecond);

// What follows "Cobrar" on the open sale screen: the sold product, its stock changed in the
// store, is read again (as the sale's completion does) and the screen follows it until its frame
// is painted; the longest stall of the loop meanwhile.
void BM_PosScreen_SaleReload(benchmark::State &state)
{
    PosScreen *screen = nullptr;
    std::unique_ptr<QWidget> window = shop().openScreen(&screen);
    ProductProvider &products = shop().state->products();
    LocalProductRepository repository(*shop().localStore->store());
    benchframe::StallProbe probe;
    probe.start();
    int i = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const QString uid = QStringLiteral("p%1").arg((i * 7919) % kProducts);
        std::optional<Product> sold = repository.getProductByUid(uid);
        sold->stockBalances = {WarehouseStock{QStringLiteral("alm"), double(++i % 40)}};
        repository.saveProduct(*sold);
        state.ResumeTiming();
        QCoro::Task<void> reloading = products.reloadProducts({uid});
        benchframe::spinUntil([&products] { return !products.isLoading(); });
        screen->productsGrid()->viewport()->update();
        benchframe::PaintCounter(screen->productsGrid()).waitForFrame();
    }
    state.counters["longest_stall_ms"] = probe.longestMs();
}
BENCHMARK(BM_PosScreen_SaleReload)->Unit(benchmark::kMillisecond);

// The search's filter alone, a new search each time (no narrowing), over the same products.
void BM_PosSearchFilter_NewSearch(benchmark::State &state)
{
    ProductProvider &products = shop().state->products();
    PosCatalogueFilter filter;
    filter.rebuild(products.products(), posCodesOf(products));
    int i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            filter.filter(i++ % 2 ? QStringLiteral("leche") : QStringLiteral("galletas 2"),
                          QStringLiteral("Todos")));
    }
}
BENCHMARK(BM_PosSearchFilter_NewSearch)->Unit(benchmark::kMillisecond);

// The reference: the same names scanned by hand, ignoring case, with no preparation.
void BM_LinearScanByHand(benchmark::State &state)
{
    const std::vector<Product> &products = shop().state->products().products();
    int i = 0;
    for (auto _ : state) {
        const QString query = i++ % 2 ? QStringLiteral("leche") : QStringLiteral("galletas 2");
        std::vector<int> found;
        for (std::size_t k = 0; k < products.size(); ++k) {
            if (products[k].name.contains(query, Qt::CaseInsensitive))
                found.push_back(int(k));
        }
        benchmark::DoNotOptimize(found);
    }
}
BENCHMARK(BM_LinearScanByHand)->Unit(benchmark::kMillisecond);

// The same scan over the names lowered once beforehand, as the search prepares them.
void BM_LinearScanByHandLowered(benchmark::State &state)
{
    const std::vector<Product> &products = shop().state->products().products();
    std::vector<QString> lowered;
    lowered.reserve(products.size());
    for (const Product &p : products)
        lowered.push_back(p.name.toLower());
    int i = 0;
    for (auto _ : state) {
        const QString query = i++ % 2 ? QStringLiteral("leche") : QStringLiteral("galletas 2");
        std::vector<int> found;
        for (std::size_t k = 0; k < lowered.size(); ++k) {
            if (lowered[k].contains(query))
                found.push_back(int(k));
        }
        benchmark::DoNotOptimize(found);
    }
}
BENCHMARK(BM_LinearScanByHandLowered)->Unit(benchmark::kMillisecond);

// Preparing the search when the catalogue loads (part of the first paint).
void BM_PosSearchPrepare(benchmark::State &state)
{
    ProductProvider &products = shop().state->products();
    for (auto _ : state) {
        PosCatalogueFilter filter;
        filter.rebuild(products.products(), posCodesOf(products));
        benchmark::DoNotOptimize(filter.offeredCount());
    }
}
BENCHMARK(BM_PosSearchPrepare)->Unit(benchmark::kMillisecond);


} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    AppTheme::apply(AppTheme::light());
    AppTransitions::setAnimationsDisabled(true);
    // As the program starts: the shared pool, where the painting splits its large fills, keeps
    // a core free and its threads made.
    background_threads::configureSharedPool();
    return benchbusy::runMain(argc, argv);
}
