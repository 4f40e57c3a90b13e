/*
 * Measures how long a product search takes in the inventory count, both through the CountTab
 * widget and by calling the search functions directly. shop() builds one seeded store with its
 * AppState on first use, and all the benchmarks share its product provider. The search benchmarks
 * run one untimed search first, because the first one after a load also prepares the candidates;
 * BM_CandidatesPrepare times that step by reloading the catalogue before each iteration. The
 * baseline does without prepared candidates and gives the figure to compare with.
 */
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTimer>

#include "app/models/product_presentation_schema.h"
#include "app/models/product_schema.h"
#include "app/models/user.h"
#include "app/providers/app_state.h"
#include "app/providers/auth_provider.h"
#include "app/providers/count_candidates.h"
#include "app/providers/product_provider.h"
#include "app/providers/stock_alert_provider.h"
#include "app/repositories/auth_repository.h"
#include "app/repositories/local_store_service.h"
#include "app/screens/physical_inventory/count_tab.h"
#include "app/services/api_service.h"
#include "app/theme/app_theme.h"
#include "app/utils/app_transitions.h"
#include "app/utils/normalizar.h"
#include "bench/bench_busy.h"
#include "platform/preferences/preferences.h"
#include "platform/secure_store/file_secure_store.h"
#include "platform/store/database.h"

// The count tab's candidate search over 100,000 products with three presentations each: a
// submitted name (Enter until the choice is painted), the searches alone, the preparation after
// a catalogue load, and the plain walk that builds the candidates again for every search.
namespace {

constexpr int kProducts = 100000;

// Runs the event loop in slices of about 5 ms until the condition holds, so that timers, signals
// and replies the condition depends on can be delivered. The condition is tested first, so one
// that is already true returns without spinning the loop.
void wait(const std::function<bool()> &done)
{
    while (!done()) {
        QEventLoop loop;
        QTimer::singleShot(5, &loop, &QEventLoop::quit);
        loop.exec();
    }
}

// Owns everything an AppState needs, on disk in a temporary directory. The constructor order
// matters: the store is initialised before it is seeded, and seeded before AppState is created, so
// that the provider's load finds the full catalogue and a logged-in user.
class CountBenchShop
{
public:
    CountBenchShop()
    {
        preferences = std::make_unique<Preferences>(dir.filePath(QStringLiteral("p.json")));
        secure = std::make_unique<FileSecureStore>(dir.filePath(QStringLiteral("s.json")));
        localStore = std::make_unique<LocalStoreService>(*preferences, dir.path());
        localStore->init();
        stockAlerts = std::make_unique<StockAlertProvider>(*preferences, *localStore);
        // Nothing listens there: the tab's own list fails at once and stays out of the way.
        api = std::make_unique<ApiService>(QStringLiteral("http://127.0.0.1:9"), *secure,
                                           *preferences);
        seed();
        AppServices services;
        // AppServices receives plain pointers; the shop keeps ownership and has to outlive the
        // state.
        services.preferences = preferences.get();
        services.localStore = localStore.get();
        services.api = api.get();
        services.stockAlerts = stockAlerts.get();
        state = std::make_unique<AppState>(services, 0);
        // The size is tested as well as the loading flag, so a provider that is idle but has not
        // yet received the rows does not end the wait.
        wait([this] {
            return !state->products().isLoading() &&
                   state->products().products().size() == std::size_t(kProducts);
        });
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
        static const char *const units[] = {"Pieza", "Paquete", "Caja"};
        store::Database &db = *localStore->store();
        db.writeTxn([&] {
            for (int i = 0; i < kProducts; ++i) {
                Product p;
                p.uid = QStringLiteral("p%1").arg(i);
                // Word and size repeat every 180 products, and the appended number makes each name
                // unique: product 31 is "Leche 500 ml 31". The first arg() call fills both texts
                // at once and the second fills the number. The words hold accented letters, hence
                // fromUtf8.
                p.name = QStringLiteral("%1 %2 %3")
                             .arg(QString::fromUtf8(words[i % 30]),
                                  QString::fromUtf8(sizes[(i / 30) % 6]))
                             .arg(i);
                db.collection<Product>().put(p);
                for (int k = 0; k < 3; ++k) {
                    ProductPresentation r;
                    r.uid = p.uid + QStringLiteral("-%1").arg(k);
                    r.productUid = p.uid;
                    r.nombre = QString::fromLatin1(units[k]);
                    // The digit after 75 is the presentation and the rest is the product number
                    // padded to ten digits, giving 13 in all: presentation 1 of product 42 is
                    // 7510000000042. Queries and lookups below depend on this form.
                    r.barcode = QStringLiteral("75%1%2").arg(k).arg(i, 10, 10, QLatin1Char('0'));
                    r.esPredeterminada = k == 0;
                    db.collection<ProductPresentation>().put(r);
                }
            }
        });
        User admin;
        admin.uid = QStringLiteral("admin");
        admin.name = QStringLiteral("Ana");
        admin.email = QStringLiteral("ana@tienda.mx");
        admin.role = UserRole::admin;
        LocalAuthRepository users(*localStore->store(), *preferences);
        users.saveUser(admin);
        users.setLoggedUser(admin.uid);
    }

    // Declared in dependency order, since destruction runs backwards: the state goes first, then
    // the services it points to, and the directory holding their files last.
    QTemporaryDir dir;
    std::unique_ptr<Preferences> preferences;
    std::unique_ptr<FileSecureStore> secure;
    std::unique_ptr<LocalStoreService> localStore;
    std::unique_ptr<StockAlertProvider> stockAlerts;
    std::unique_ptr<ApiService> api;
    std::unique_ptr<AppState> state;
};

// Built on the first call, from inside a benchmark, when main() has already created the
// QApplication that the event loops and the widget need.
CountBenchShop &shop()
{
    static CountBenchShop instance;
    return instance;
}

// Names a counter types: common words (tens of thousands of matches), narrower ones, accents
// and capitals, and a barcode fragment.
const QStringList &queries()
{
    // Each product word occurs in about 3,333 names, or some 10,000 presentations. The fragment
    // 75100 is the start of the second presentation's barcode in every product, because product
    // numbers below 100,000 are padded with at least five zeros.
    static const QStringList list = {
        QStringLiteral("leche"),       QStringLiteral("Galletas 500"), QStringLiteral("cafe 1 kg"),
        QStringLiteral("JABÓN pieza"), QStringLiteral("agua caja"),    QStringLiteral("azucar 12"),
        QStringLiteral("atun 250 g"),  QStringLiteral("75100"),        QStringLiteral("queso 99"),
    };
    return list;
}

// Adds the median and the 95th percentile, in milliseconds, to the report, as the library's own
// time is a mean and hides the spread between queries. Sorts the samples in place. With 90 samples
// it takes indexes 45 and 85; with the baseline's 18, indexes 9 and 17, so there the p95 is the
// slowest search.
void reportMedian(benchmark::State &state, std::vector<double> &samples)
{
    if (samples.empty())
        return;
    std::sort(samples.begin(), samples.end());
    state.counters["median_ms"] = samples[samples.size() / 2];
    state.counters["p95_ms"] = samples[std::min(samples.size() - 1, samples.size() * 95 / 100)];
}

// Enter in the count tab with a name that matches several products, until the choice is
// painted: what the counter feels.
void BM_CountTab_NameSubmitted(benchmark::State &state)
{
    CountBenchShop &s = shop();
    CountTab tab(*s.state, QStringLiteral("inv-bench"), 0, [] {});
    tab.resize(1280, 720);
    tab.show();
    // Waits for the tab's own list to finish, with a result or an error, so that its reply does
    // not arrive during a timed search.
    wait([&] { return tab.capturas().has_value() || tab.errorCapturas().has_value(); });
    // The first search after the catalogue load prepares it; measured on its own below.
    physinv::porNombre(s.state->products(), QStringLiteral("x"));
    std::vector<double> samples;
    int i = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        // Typed, as a counter does: the edit drops the previous search's choice.
        const QString &query = queries()[i++ % queries().size()];
        tab.field()->setText(query);
        // QLineEdit emits textEdited only for edits by the user, not for setText(), so the signal
        // is sent by hand.
        emit tab.field()->textEdited(query);
        tab.submit();
        // repaint() paints at once, inside the timed span; update() would only queue the painting
        // for a later turn of the event loop.
        tab.repaint();
        samples.push_back(double(clock.nsecsElapsed()) / 1e6);
        // Checked after the sample is taken, so the check is not in the median. A submit that left
        // no choice, or went on to send a count, would be timing something else, so the run is
        // reported as an error.
        if (!tab.eleccion() || tab.enviando())
            state.SkipWithError("the name did not end in a choice");
    }
    reportMedian(state, samples);
}
// Ninety iterations are ten rounds of the nine queries, so each weighs the same in the median.
// Keep the count a multiple of the list size when adding queries.
BENCHMARK(BM_CountTab_NameSubmitted)->Unit(benchmark::kMillisecond)->Iterations(90);

// porNombre alone, the queries in turn.
void measureNameSearches(benchmark::State &state, const QStringList &list)
{
    ProductProvider &products = shop().state->products();
    physinv::porNombre(products, QStringLiteral("x"));
    std::vector<double> samples;
    int i = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        benchmark::DoNotOptimize(physinv::porNombre(products, list[i++ % list.size()]));
        samples.push_back(double(clock.nsecsElapsed()) / 1e6);
    }
    reportMedian(state, samples);
}

void BM_PorNombre(benchmark::State &state)
{
    measureNameSearches(state, queries());
}
BENCHMARK(BM_PorNombre)->Unit(benchmark::kMillisecond)->Iterations(90);

// Short words match most of the catalogue: "1" is in nearly every name and barcode.
void BM_PorNombre_ShortWords(benchmark::State &state)
{
    static const QStringList list = {QStringLiteral("1"), QStringLiteral("a"),
                                     QStringLiteral("7 l"), QStringLiteral("5 a 0")};
    measureNameSearches(state, list);
}
// Four queries, ten rounds each.
BENCHMARK(BM_PorNombre_ShortWords)->Unit(benchmark::kMillisecond)->Iterations(40);

// Looks up whole barcodes instead of fragments. The prefix 752 belongs to a product's third
// presentation, and the lookup before the loop keeps any first-call preparation out of the timing.
// Formatting the code is part of the measured time.
void BM_PorCodigo(benchmark::State &state)
{
    ProductProvider &products = shop().state->products();
    physinv::porCodigo(products, QStringLiteral("x"));
    int i = 0;
    for (auto _ : state) {
        const QString code =
            QStringLiteral("752%1").arg((i++ * 7919) % kProducts, 10, 10, QLatin1Char('0'));
        benchmark::DoNotOptimize(physinv::porCodigo(products, code));
    }
}
BENCHMARK(BM_PorCodigo)->Unit(benchmark::kMillisecond);

// The first search after a catalogue load: the candidates and their folded texts are prepared.
void BM_CandidatesPrepare(benchmark::State &state)
{
    ProductProvider &products = shop().state->products();
    for (auto _ : state) {
        state.PauseTiming();
        // A reload of the same rows hands the search a new catalogue.
        products.loadProducts();
        // Loading finishes while the timer is paused, so reading the rows from the store is not
        // counted.
        wait([&] { return !products.isLoading(); });
        state.ResumeTiming();
        // No seeded name, unit or barcode contains an x, so there are no matches to rank and the
        // time is mostly the preparation.
        benchmark::DoNotOptimize(physinv::porNombre(products, QStringLiteral("x")));
    }
}
BENCHMARK(BM_CandidatesPrepare)->Unit(benchmark::kMillisecond)->Iterations(5);

// The baseline: the candidates built again from the catalogue for every search, each label
// normalised and every word looked for in it, then the best first.
void BM_Baseline_RebuildEverySearch(benchmark::State &state)
{
    ProductProvider &products = shop().state->products();
    std::vector<double> samples;
    int i = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        // The query is normalised like the labels, so "JABÓN" and "Jabón" meet in the same form.
        // Every query has at least one word, which words.first() below needs.
        const QStringList words = normalizar(queries()[i++ % queries().size()])
                                      .split(QLatin1Char(' '), Qt::SkipEmptyParts);
        std::vector<std::pair<bool, QString>> kept;
        for (const Product &product : products.products()) {
            const auto list = products.cachedPresentationsFor(product.uid);
            for (const ProductPresentation &presentation : list) {
                const QString label =
                    normalizar(product.name + QStringLiteral(" · ") + presentation.nombre);
                const QString code = normalizar(presentation.barcode.value_or(QString()));
                // Each word may be found in the label or in the barcode, independently of the
                // others, but all of them must be found.
                const bool all = std::all_of(words.begin(), words.end(), [&](const QString &w) {
                    return label.contains(w) || code.contains(w);
                });
                // The flag is false when the label begins with the first word, and false sorts
                // before true. For "leche", labels starting with it come first, and within each
                // group the order is by label.
                if (all)
                    kept.emplace_back(!label.startsWith(words.first()), label);
            }
        }
        std::sort(kept.begin(), kept.end());
        // Keeps the best eight; the minimum stops resize() from padding a shorter result with
        // empty entries.
        kept.resize(std::min<std::size_t>(kept.size(), 8));
        benchmark::DoNotOptimize(kept);
        samples.push_back(double(clock.nsecsElapsed()) / 1e6);
    }
    reportMedian(state, samples);
}
// Two rounds of the nine queries, fewer than the other searches get, as every iteration walks and
// normalises 300,000 presentations.
BENCHMARK(BM_Baseline_RebuildEverySearch)->Unit(benchmark::kMillisecond)->Iterations(18);

} // namespace

int main(int argc, char **argv)
{
    // Must be set before the QApplication is constructed, since that is when Qt picks its platform
    // plugin. Offscreen lets the widget paint without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    AppTheme::apply(AppTheme::light());
    // Without animations the choice can be complete in the single repaint that
    // BM_CountTab_NameSubmitted times.
    AppTransitions::setAnimationsDisabled(true);
    return benchbusy::runMain(argc, argv);
}
