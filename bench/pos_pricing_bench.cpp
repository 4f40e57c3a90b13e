// Line pricing on a busy ticket: a 200-line ticket in a catalogue of 100,000 products, with 500
// active promotions (fixed, percent, buy X pay Y and buy X get Y, each covering a few of the
// ticket's products, with dates, weekdays and hours to check).
//
//   BM_RepriceAfterQuantityChange  the ticket sheet's stepper on one line: new quantity, gifts
//                                  rebuilt for the whole ticket, the line repriced.
//   BM_AddLine                     the sale screen's addition of a product not yet on the ticket.
//   BM_AddLineAmongOtherPromotions the same addition with 5 or 500 further promotions that cover
//                                  other products: the cost must not follow their number.
//
// Target: each under one frame (16 ms); the last within 1.5x between 5 and 500.

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include <QCoreApplication>
#include <QTemporaryDir>

#include "app/models/product.h"
#include "app/models/product_presentation.h"
#include "app/providers/cart_provider.h"
#include "app/providers/pos/catalogue_index.h"
#include "app/providers/pos/pos_pricing.h"
#include "app/providers/promotion_provider.h"
#include "bench/bench_busy.h"
#include "platform/core/clock.h"
#include "platform/core/date_time.h"
#include "platform/preferences/preferences.h"

namespace {

using namespace Qt::StringLiterals;

constexpr int kProducts = 100000;
constexpr int kTicketLines = 200;
constexpr int kTicketPromotions = 500;

QString productUid(const int i)
{
    return u"prod-"_s + QString::number(i);
}

QString presentationUid(const int i)
{
    return u"pres-"_s + QString::number(i);
}

Json ruleJson(const int n, const QStringList &presentations)
{
    static const char *const kTypes[] = {"fixedPrice", "percentOff", "buyXPayY", "buyXGetY"};
    Json rule = Json::object();
    rule["id"] = json::fromQString(u"promo-"_s + QString::number(n));
    rule["name"] = json::fromQString(u"Promoción "_s + QString::number(n));
    rule["type"] = kTypes[n % 4];
    rule["startDate"] = "2024-01-01T00:00:00";
    rule["endDate"] = "2024-12-31T00:00:00";
    rule["weekdays"] = Json::array({1, 2, 3, 4, 5, 6, 7});
    rule["startTime"] = "07:00";
    rule["endTime"] = "23:00";
    rule["productIds"] = json::fromStringList(presentations);
    rule["promotionalPrice"] = 40 + n % 10;
    rule["percentOff"] = 5 + n % 20;
    rule["buyQuantity"] = 2 + n % 3;
    rule["payQuantity"] = 1 + n % 2;
    // Gifts are presentations of products far from the ticket's.
    rule["giftProductId"] = json::fromQString(presentationUid(50000 + n));
    rule["giftQuantity"] = 1;
    rule["giftDiscountPct"] = 100;
    return rule;
}

// The catalogue, the promotions and the ticket, built once per benchmark.
struct PosScene
{
    explicit PosScene(const int otherPromotions)
        : preferences(dir.filePath(u"prefs.json"_s)), index(products, presentations),
          promotions(preferences)
    {
        // A Wednesday afternoon inside every rule's dates and hours.
        Clock::setForTesting(
            [] { return DateTime::local(2024, 6, 12, 16, 30).microsecondsSinceEpoch(); });
        products.reserve(kProducts);
        for (int i = 0; i < kProducts; ++i) {
            Product p;
            p.uid = productUid(i);
            p.name = u"Producto "_s + QString::number(i);
            p.taxId = u"iva"_s;
            p.stockBalances.push_back(WarehouseStock{u"alm"_s, 50});
            products.push_back(std::move(p));
            ProductPresentation r;
            r.uid = presentationUid(i);
            r.productUid = productUid(i);
            r.precio = 50 + i % 100;
            r.esPredeterminada = true;
            r.priceListPrices = {ProductPrice{u"mayoreo"_s, 45.0 + i % 100, 6},
                                 ProductPrice{u"caja"_s, 40.0 + i % 100, 12}};
            presentations[r.productUid].push_back(std::move(r));
        }

        Json rules = Json::array();
        for (int n = 0; n < kTicketPromotions; ++n) {
            // Each rule covers three of the ticket's presentations.
            rules.push_back(ruleJson(n, {presentationUid(n % kTicketLines),
                                         presentationUid((n * 7 + 3) % kTicketLines),
                                         presentationUid((n * 13 + 5) % kTicketLines)}));
        }
        for (int n = 0; n < otherPromotions; ++n) {
            rules.push_back(ruleJson(kTicketPromotions + n,
                                     {presentationUid(10000 + n), presentationUid(20000 + n)}));
        }
        preferences.setString(PromotionProvider::kConfigKey, json::dump(rules));
        promotions.load();

        settings.activePriceListIds = {u"mayoreo"_s, u"caja"_s};
        settings.taxes.push_back(Tax{});
        settings.taxes.back().uid = u"iva"_s;
        settings.taxes.back().percentage = 16;
        settings.pricesIncludeTax = false;
        settings.allowSaleWithoutStock = false;
        settings.branch = Branch{};
        settings.branch->priceAdjustPct = 5;
        settings.branch->priceRounding = 0.5;

        const PosPricing pricing = this->pricing();
        for (int i = 0; i < kTicketLines; ++i) {
            pricing.addProductToCart(cart, products[i], presentations[productUid(i)].front(),
                                     1 + i % 4);
        }
    }
    ~PosScene() { Clock::setForTesting(nullptr); }

    PosPricing pricing() const { return PosPricing(settings, promotions, index); }

    QTemporaryDir dir;
    Preferences preferences;
    std::vector<Product> products;
    CatalogueIndex::Presentations presentations;
    CatalogueIndex index;
    PromotionProvider promotions;
    PricingSettings settings;
    CartProvider cart;
};

void BM_RepriceAfterQuantityChange(benchmark::State &state)
{
    PosScene scene(0);
    const PosPricing pricing = scene.pricing();
    const QString key = presentationUid(kTicketLines / 2);
    double quantity = 5;
    for (auto _ : state) {
        // 5 <-> 6 crosses the price list's threshold: the line really changes price.
        quantity = quantity == 5 ? 6 : 5;
        pricing.updateQuantityWithAutoPrice(scene.cart, *scene.cart.lineFor(key), quantity);
        benchmark::DoNotOptimize(scene.cart.total());
    }
    state.counters["lines"] = static_cast<double>(scene.cart.items().size());
    state.counters["rules"] = static_cast<double>(scene.promotions.promotions().size());
}

void addAndTakeBack(benchmark::State &state, PosScene &scene)
{
    const PosPricing pricing = scene.pricing();
    const int added = 70000;
    const Product &product = scene.products[added];
    const ProductPresentation &presentation = scene.presentations[productUid(added)].front();
    for (auto _ : state) {
        pricing.addProductToCart(scene.cart, product, presentation);
        benchmark::DoNotOptimize(scene.cart.total());
        state.PauseTiming();
        scene.cart.removeItem(product.uid, presentation.uid);
        state.ResumeTiming();
    }
    state.counters["lines"] = static_cast<double>(scene.cart.items().size() + 1);
    state.counters["rules"] = static_cast<double>(scene.promotions.promotions().size());
}

void BM_AddLine(benchmark::State &state)
{
    PosScene scene(0);
    addAndTakeBack(state, scene);
}

void BM_AddLineAmongOtherPromotions(benchmark::State &state)
{
    PosScene scene(static_cast<int>(state.range(0)));
    addAndTakeBack(state, scene);
}

} // namespace

BENCHMARK(BM_RepriceAfterQuantityChange)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AddLine)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AddLineAmongOtherPromotions)->Arg(5)->Arg(500)->Unit(benchmark::kMicrosecond);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    return benchbusy::runMain(argc, argv);
}
