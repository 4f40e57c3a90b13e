/*
 * Checks that a catalogue obtained once from a product provider still answers lookups by uid
 * correctly after the provider reloads. Products are written straight to a temporary store through
 * a repository, the provider is told to reload, and the same catalogue reference is then asked for
 * the new entry and for the first one. The reload has to end before the lookups, because the write
 * itself does not go through the provider.
 */
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "app/providers/pos/product_catalogue.h"
#include "app/providers/product_provider.h"
#include "app/providers/stock_alert_provider.h"
#include "app/repositories/local_store_service.h"
#include "app/repositories/product_repository.h"
#include "platform/preferences/preferences.h"
#include "tests/support/run_task.h"

namespace {

using namespace Qt::StringLiterals;

// The uid doubles as the name, so a lookup is checked by comparing the name with the uid asked
// for.
void storeProduct(store::Database &db, const QString &uid, const QString &presentationUid)
{
    LocalProductRepository repository(db);
    Product product;
    product.uid = uid;
    product.name = uid;
    repository.saveProduct(product);
    ProductPresentation presentation;
    presentation.uid = presentationUid;
    presentation.productUid = uid;
    repository.replacePresentationsForProduct(uid, {presentation});
}

// The catalogue view follows the provider's reloads (its lists are replaced whole).
TEST(ProductCatalogue, FollowsEachReloadOfTheProvider)
{
    QTemporaryDir dir;
    Preferences preferences(dir.filePath(u"p.json"_s));
    LocalStoreService localStore(preferences, dir.path());
    localStore.init();
    store::Database &db = *localStore.store();
    storeProduct(db, u"p1"_s, u"r1"_s);
    StockAlertProvider alerts(preferences, localStore);
    ProductProvider products(db, alerts);
    ASSERT_TRUE(waitUntil([&] { return !products.isLoading(); }));

    ProductCatalogue &catalogue = ProductCatalogue::of(products);
    EXPECT_EQ(&ProductCatalogue::of(products), &catalogue);
    ASSERT_NE(catalogue.productByUid(u"p1"_s), nullptr);
    EXPECT_EQ(catalogue.presentationByUid(u"r1"_s)->productUid, u"p1"_s);
    EXPECT_EQ(catalogue.defaultPresentationFor(u"p1"_s)->uid, u"r1"_s);
    EXPECT_EQ(catalogue.productByUid(u"p2"_s), nullptr);

    for (int i = 2; i <= 4; ++i) {
        storeProduct(db, u"p"_s + QString::number(i), u"r"_s + QString::number(i));
        // In the round with i = 3 the store holds p1 to p3, so three products are expected.
        runTask(products.loadProducts());
        EXPECT_EQ(catalogue.productByUid(u"p"_s + QString::number(i))->name,
                  u"p"_s + QString::number(i));
        EXPECT_EQ(catalogue.presentationByUid(u"r1"_s)->productUid, u"p1"_s);
        EXPECT_EQ(catalogue.products().size(), static_cast<std::size_t>(i));
    }
}

} // namespace
