#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <vector>

#include <QCoreApplication>
#include <QTemporaryDir>

#include "app/models/product_presentation_schema.h"
#include "app/models/product_schema.h"
#include "app/providers/product_provider.h"
#include "app/providers/stock_alert_provider.h"
#include "app/repositories/local_store_service.h"
#include "bench/bench_busy.h"
#include "platform/preferences/preferences.h"

// The catalogue state at scale: 100,000 products with three presentations each, every tenth
// tracking lots (three lots each), loaded into ProductProvider and evaluated for stock alerts.
// The load is compared with the collection layer's own read of the same records; an evaluation
// told which product changed is compared with the evaluation of one product.
namespace {

constexpr int kProducts = 100'000;
constexpr int kPresentationsPerProduct = 3;

DateTime dayFromNow(const int days)
{
    const DateTime now = DateTime::now();
    const QDate d = QDate(now.year(), now.month(), now.day()).addDays(days);
    return DateTime::local(d.year(), d.month(), d.day());
}

Product makeProduct(const int i)
{
    Product p;
    p.uid = QStringLiteral("17%1").arg(100000 + i);
    p.name = QStringLiteral("Producto de prueba %1").arg(i);
    p.category = QStringLiteral("Categoría %1").arg(i % 40);
    p.categoryId = QStringLiteral("CAT-%1").arg(i % 40);
    p.taxId = QStringLiteral("IVA16");
    p.stockBalances = {{QStringLiteral("ALM-1"), double(i % 50)}, {QStringLiteral("ALM-2"), 3.5}};
    p.detail.edit().minStock = i % 7 == 0 ? std::optional<double>(10) : std::nullopt;
    p.detail.edit().maxStock = i % 11 == 0 ? std::optional<double>(40) : std::nullopt;
    if (i % 10 == 0) {
        p.trackLots = p.trackExpiry = true;
        for (int k = 0; k < 3; ++k) {
            ProductLot lot;
            lot.warehouseId = QStringLiteral("ALM-1");
            lot.lotCode = QStringLiteral("L-%1-%2").arg(i).arg(k);
            lot.quantity = 4;
            lot.unitCost = 12.5;
            lot.expirationDate = dayFromNow((i / 10 + k * 20) % 90 - 10);
            p.lots.push_back(lot);
        }
    }
    p.syncStatus = QStringLiteral("sincronizado");
    return p;
}

std::vector<ProductPresentation> makePresentations(const Product &product, const int i)
{
    std::vector<ProductPresentation> out;
    for (int k = 0; k < kPresentationsPerProduct; ++k) {
        ProductPresentation p;
        p.uid = product.uid + QStringLiteral("-%1").arg(k);
        p.productUid = product.uid;
        p.nombre = k == 0 ? QStringLiteral("Pieza") : QStringLiteral("Caja con %1").arg(6 * k);
        p.factorConversion = k == 0 ? 1 : 6 * k;
        p.barcode = QStringLiteral("750%1%2").arg(1000000 + i).arg(k);
        p.precio = 10.5 + i % 90;
        p.costo = 5.25 + i % 40;
        p.esPredeterminada = k == 0;
        p.priceListPrices = {ProductPrice{QStringLiteral("LP-MAYOREO"), 9.0 + i % 90, 10}};
        p.syncStatus = QStringLiteral("sincronizado");
        out.push_back(p);
    }
    return out;
}

// One company database filled once for every benchmark of the run.
struct Fixture
{
    QTemporaryDir dir;
    std::unique_ptr<Preferences> preferences;
    std::unique_ptr<LocalStoreService> localStore;
    std::unique_ptr<StockAlertProvider> alerts;

    Fixture()
    {
        preferences = std::make_unique<Preferences>(dir.filePath(QStringLiteral("p.json")));
        localStore = std::make_unique<LocalStoreService>(*preferences, dir.path());
        localStore->init();
        store::Database &db = *localStore->store();
        std::vector<Product> products;
        std::vector<ProductPresentation> presentations;
        products.reserve(kProducts);
        presentations.reserve(kProducts * kPresentationsPerProduct);
        for (int i = 0; i < kProducts; ++i) {
            products.push_back(makeProduct(i));
            for (ProductPresentation &p : makePresentations(products.back(), i))
                presentations.push_back(std::move(p));
        }
        db.writeTxn([&] {
            ::products(db).putAll(products);
            productPresentations(db).putAll(presentations);
        });
        alerts = std::make_unique<StockAlertProvider>(*preferences, *localStore);
    }
    store::Database &db() { return *localStore->store(); }
};

Fixture &fixture()
{
    static Fixture f;
    return f;
}

// Runs a task to its end, turning the event loop while it waits: a catalogue this large is read
// on the worker.
template <class T> void finish(QCoro::Task<T> task)
{
    QCoro::waitFor(std::move(task));
}

// The provider's first load, started by its constructor, ended.
void loaded(const ProductProvider &provider)
{
    while (provider.isLoading())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

void BM_CollectionRead(benchmark::State &state)
{
    store::Database &db = fixture().db();
    for (auto _ : state) {
        const std::vector<Product> loaded = products(db).query().findAll();
        const std::vector<ProductPresentation> presentations =
            productPresentations(db).query().findAll();
        if (loaded.size() != std::size_t(kProducts))
            state.SkipWithError("wrong number of products");
        benchmark::DoNotOptimize(loaded.data());
        benchmark::DoNotOptimize(presentations.data());
    }
}
BENCHMARK(BM_CollectionRead)->Unit(benchmark::kMillisecond)->Iterations(5);

// loadProducts: both reads, the grouping and lookups, and the complete alert evaluation.
void BM_ProviderLoad(benchmark::State &state)
{
    Fixture &f = fixture();
    ProductProvider provider(f.db(), *f.alerts);
    loaded(provider);
    for (auto _ : state) {
        finish(provider.loadProducts());
        if (provider.products().size() != std::size_t(kProducts) || provider.isLoading())
            state.SkipWithError("the load did not complete");
    }
    state.counters["alerts"] = double(f.alerts->alerts().size());
}
BENCHMARK(BM_ProviderLoad)->Unit(benchmark::kMillisecond)->Iterations(5);

double millisSince(const std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

// The two side by side in every round, so that the load of a shared machine weighs on both
// alike: "ratio" is the provider's load time over the collection layer's read.
void BM_LoadOverRead(benchmark::State &state)
{
    Fixture &f = fixture();
    ProductProvider provider(f.db(), *f.alerts);
    loaded(provider);
    double readMs = 0;
    double loadMs = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        {
            const std::vector<Product> loaded = products(f.db()).query().findAll();
            const std::vector<ProductPresentation> presentations =
                productPresentations(f.db()).query().findAll();
            benchmark::DoNotOptimize(loaded.data());
            benchmark::DoNotOptimize(presentations.data());
        }
        readMs += millisSince(start);
        start = std::chrono::steady_clock::now();
        finish(provider.loadProducts());
        loadMs += millisSince(start);
    }
    const double n = double(state.iterations());
    state.counters["read_ms"] = readMs / n;
    state.counters["load_ms"] = loadMs / n;
    state.counters["ratio"] = loadMs / readMs;
}
BENCHMARK(BM_LoadOverRead)->Unit(benchmark::kMillisecond)->Iterations(6);

void BM_EvaluateCatalogue(benchmark::State &state)
{
    Fixture &f = fixture();
    ProductProvider provider(f.db(), *f.alerts);
    loaded(provider);
    const auto list = provider.sharedProducts();
    for (auto _ : state)
        finish(f.alerts->evaluateProducts(list));
}
BENCHMARK(BM_EvaluateCatalogue)->Unit(benchmark::kMillisecond)->Iterations(10);

// One product changed (its stock crosses its threshold back and forth): only it is recomputed.
void BM_EvaluateOneChanged(benchmark::State &state)
{
    Fixture &f = fixture();
    ProductProvider provider(f.db(), *f.alerts);
    loaded(provider);
    const auto list = provider.sharedProducts();
    finish(f.alerts->evaluateProducts(list));
    Product changed = list->at(4242);
    int round = 0;
    for (auto _ : state) {
        changed.stockBalances[0].quantity = (++round % 2) ? 1 : 60;
        finish(f.alerts->evaluateProducts(list, std::vector<Product>{changed}));
    }
}
BENCHMARK(BM_EvaluateOneChanged)->Unit(benchmark::kMicrosecond);

// The reference: the evaluation of a catalogue holding that one product.
void BM_EvaluateSingleProductCatalogue(benchmark::State &state)
{
    Fixture &f = fixture();
    StockAlertProvider alone(*f.preferences, *f.localStore);
    Product product = makeProduct(4242);
    int round = 0;
    for (auto _ : state) {
        product.stockBalances[0].quantity = (++round % 2) ? 1 : 60;
        finish(alone.evaluateProducts(std::vector<Product>{product}));
    }
}
BENCHMARK(BM_EvaluateSingleProductCatalogue)->Unit(benchmark::kMicrosecond);

// The rules alone for one product (no state kept).
void BM_RulesForOneProduct(benchmark::State &state)
{
    const Product product = makeProduct(4240);
    const QDate today = QDate::currentDate();
    for (auto _ : state)
        benchmark::DoNotOptimize(StockAlertProvider::alertsFor(product, today));
}
BENCHMARK(BM_RulesForOneProduct)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    return benchbusy::runMain(argc, argv);
}
