/*
 * Measures how long a large product catalogue takes to go from parsed JSON to typed records, from
 * records to the local store, and from the store back to memory. One JSON array, built on first
 * use and kept for the whole process, feeds both benchmarks. The first benchmark starts each round
 * with a new database and times reading and storing apart; the second fills one database before
 * its loop and times two full queries. Each adds up its own milliseconds per stage and reports the
 * mean per iteration as counters.
 */
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <vector>

#include <QTemporaryDir>

#include "app/models/product_presentation_schema.h"
#include "app/models/product_schema.h"
#include "bench/bench_busy.h"

// The catalogue pull at scale: 100,000 server products with three presentations each, read
// with the records' readers and stored in one write transaction; then loaded back.
namespace {

constexpr int kProducts = 100'000;
constexpr int kPresentationsPerProduct = 3;

// Built on the first call and shared afterwards. Both benchmarks call it before their timed loops,
// so generating the JSON is in none of the figures.
const Json &serverProducts()
{
    static const Json entries = [] {
        Json all = Json::array();
        for (int i = 0; i < kProducts; ++i) {
            // Starting at 100000 keeps the suffix at six digits for every product: i = 0 gives
            // 17000000100000 and i = 99999 gives 17000000199999, so the uids are unique and
            // equally long.
            const std::string uid = "17000000" + std::to_string(100000 + i);
            Json presentations = Json::array();
            for (int k = 0; k < kPresentationsPerProduct; ++k) {
                // Factors, prices and costs are text, so the readers must also convert them to
                // numbers. The barcode joins i and k to stay unique: i = 42, k = 1 gives
                // 75010000421.
                presentations.push_back(Json{
                    {"uid", uid + "-" + std::to_string(k)},
                    {"nombre", k == 0 ? "Pieza" : (k == 1 ? "Caja con 12" : "Paquete con 6")},
                    {"clave_unidad", k == 0 ? "pieza" : "caja"},
                    {"nombre_unidad", k == 0 ? "Pieza" : "Caja"},
                    {"simbolo_unidad", k == 0 ? "pz" : "cj"},
                    {"factor_conversion", k == 0 ? "1.000" : (k == 1 ? "12.000" : "6.000")},
                    {"codigo_barras", "750" + std::to_string(1000000 + i) + std::to_string(k)},
                    {"precio", std::to_string(10 + i % 90) + ".50"},
                    {"costo", std::to_string(5 + i % 40) + ".25"},
                    {"es_a_granel", false},
                    {"es_vendible", true},
                    {"es_comprable", true},
                    {"es_predeterminada", k == 0},
                    {"es_activo", true},
                    {"priceListPrices",
                     Json::array({{{"priceListId", "LP-MAYOREO"},
                                   {"price", std::to_string(9 + i % 90) + ".00"},
                                   {"applyAfterQuantity", "10.000"}}})},
                });
            }
            // Quantities come both as a number and as text, and min_stock is null, so one product
            // takes the reader through several forms of value.
            Json entry{
                {"uid", uid},
                {"nombre", "Producto de prueba " + std::to_string(i)},
                {"categoria_uid", "CAT-" + std::to_string(i % 40)},
                {"categoria", "Categoría " + std::to_string(i % 40)},
                {"stock_por_almacen", Json::array({{{"almacen_uid", "ALM-1"}, {"cantidad", i % 50}},
                                                   {{"almacen_uid", "ALM-2"}, {"cantidad", "3.5"}}})},
                {"imagen", ""},
                {"impuesto_uid", "IVA16"},
                {"proveedor_uid", "PROV-" + std::to_string(i % 15)},
                {"es_activo", true},
                {"tipo_producto", "producto"},
                {"clave_unidad", "pieza"},
                {"nombre_unidad", "Pieza"},
                {"simbolo_unidad", "pz"},
                {"rastrear_lotes", i % 10 == 0},
                {"rastrear_caducidad", i % 10 == 0},
                {"low_stock_threshold", 5},
                {"min_stock", nullptr},
                {"requiere_receta", false},
                {"variante", Json{{"talla", "M"}, {"color", "Azul"}}},
                {"presentaciones", std::move(presentations)},
            };
            // The same test as the two rastrear flags above: only products that track lots carry
            // one, 10,000 of the 100,000.
            if (i % 10 == 0) {
                entry["lotes"] = Json::array({{{"almacen_uid", "ALM-1"},
                                               {"codigo_lote", "L-" + std::to_string(i)},
                                               {"cantidad", 4},
                                               {"costo_unitario", "12.5"},
                                               {"recibido_en", "2025-01-15T10:00:00Z"},
                                               {"fecha_caducidad", "2026-03-01"}}});
            }
            all.push_back(std::move(entry));
        }
        return all;
    }();
    return entries;
}

// The directory must outlive the returned database, since QTemporaryDir deletes its files when
// destroyed. Callers therefore declare it first.
std::unique_ptr<store::Database> openDatabase(const QTemporaryDir &dir)
{
    return store::Database::open(dir.path(), QStringLiteral("empresa"),
                                 {&store::StoreAdapter<Product>::schema(),
                                  &store::StoreAdapter<ProductPresentation>::schema()});
}

struct Catalogue
{
    std::vector<Product> products;
    std::vector<ProductPresentation> presentations;
};

Catalogue readAll(const Json &entries)
{
    Catalogue out;
    out.products.reserve(entries.size());
    // Room for 300,000 presentations up front, so growing the vector does not add copying to the
    // measured read.
    out.presentations.reserve(entries.size() * kPresentationsPerProduct);
    for (const Json &entry : entries) {
        out.products.push_back(Product::fromJson(entry));
        // The product is stored before its presentations are read because they take their uid from
        // products.back(). An entry without the list still yields its product.
        if (const Json *list = json::list(entry, {"presentaciones"})) {
            for (const Json &presentation : *list)
                out.presentations.push_back(
                    ProductPresentation::fromJson(out.products.back().uid, presentation));
        }
    }
    return out;
}

void storeAll(store::Database &db, Catalogue &catalogue)
{
    db.writeTxn([&] {
        products(db).putAll(catalogue.products);
        productPresentations(db).putAll(catalogue.presentations);
    });
}

// Keeps fractions of a millisecond, and the steady clock is not moved by changes to the system
// time.
double millisSince(const std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

void BM_ReadAndStoreCatalogue(benchmark::State &state)
{
    const Json &entries = serverProducts();
    double readMs = 0;
    double storeMs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        auto db = openDatabase(dir);
        state.ResumeTiming();

        const auto readStart = std::chrono::steady_clock::now();
        Catalogue catalogue = readAll(entries);
        readMs += millisSince(readStart);

        const auto storeStart = std::chrono::steady_clock::now();
        storeAll(*db, catalogue);
        storeMs += millisSince(storeStart);

        state.PauseTiming();
        // Closing the database and freeing 400,000 records happen while the timer is paused, so
        // neither counts towards the iteration.
        db.reset();
        catalogue = {};
        state.ResumeTiming();
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["read_ms"] = readMs / n;
    state.counters["store_ms"] = storeMs / n;
    state.counters["products"] = kProducts;
    state.counters["presentations"] = kProducts * kPresentationsPerProduct;
}
BENCHMARK(BM_ReadAndStoreCatalogue)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_LoadCatalogue(benchmark::State &state)
{
    QTemporaryDir dir;
    auto db = openDatabase(dir);
    {
        // The inner scope frees these records before the loop, leaving the queries to run without
        // a second catalogue in memory.
        Catalogue catalogue = readAll(serverProducts());
        storeAll(*db, catalogue);
    }
    double productsMs = 0;
    double presentationsMs = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const std::vector<Product> loaded = products(*db).query().findAll();
        productsMs += millisSince(start);
        const auto presentationsStart = std::chrono::steady_clock::now();
        // The products stay in memory during this query, and both vectors are freed after the two
        // sums are taken.
        const std::vector<ProductPresentation> loadedPresentations =
            productPresentations(*db).query().findAll();
        presentationsMs += millisSince(presentationsStart);
        // A short or excessive load fails the run instead of reporting a time for the wrong amount
        // of work.
        if (loaded.size() != static_cast<size_t>(kProducts)
            || loadedPresentations.size() != static_cast<size_t>(kProducts * kPresentationsPerProduct))
            state.SkipWithError("wrong number of records loaded");
        benchmark::DoNotOptimize(loaded.data());
        benchmark::DoNotOptimize(loadedPresentations.data());
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["products_ms"] = productsMs / n;
    state.counters["presentations_ms"] = presentationsMs / n;
}
BENCHMARK(BM_LoadCatalogue)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char **argv)
{
    return benchbusy::runMain(argc, argv);
}
