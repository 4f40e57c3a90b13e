#include <gtest/gtest.h>

#include <QSignalSpy>

#include <sqlite3.h>

#include "app/models/product_presentation_schema.h"
#include "app/models/product_schema.h"
#include "app/providers/product_provider.h"
#include "app/providers/stock_alert_provider.h"
#include "app/repositories/product_repository.h"
#include "catalog_test_helpers.h"
#include "tests/support/catalogue_match.h"
#include "tests/support/first_page_hold.h"
#include "tests/support/run_task.h"

using namespace Qt::StringLiterals;
using catalogtest::presentation;
using catalogtest::product;

namespace {

class ProductProviderTest : public catalogtest::CatalogFixture
{
protected:
    void SetUp() override
    {
        CatalogFixture::SetUp();
        alerts = std::make_unique<StockAlertProvider>(*preferences, *localStore);
    }
    std::unique_ptr<ProductProvider> make()
    {
        auto provider = std::make_unique<ProductProvider>(db(), *alerts);
        EXPECT_TRUE(waitUntil([&] { return !provider->isLoading(); }));
        return provider;
    }
    QStringList uidsOf(std::span<const ProductPresentation> list) const
    {
        QStringList out;
        for (const ProductPresentation &p : list)
            out.append(p.uid);
        return out;
    }
    QStringList alertKeys() const
    {
        QStringList out;
        for (const StockAlertEvent &e : alerts->alerts())
            out.append(e.key);
        return out;
    }

    std::unique_ptr<StockAlertProvider> alerts;
};

} // namespace

TEST_F(ProductProviderTest, CacheLookups)
{
    ProductPresentation inactive = presentation(u"b-off"_s, u"b"_s, u"750B"_s);
    inactive.isActive = false;
    put({product(u"a"_s, u"A"_s), product(u"b"_s, u"B"_s), product(u"c"_s, u"C"_s),
         product(u"d"_s, u"D"_s)},
        {presentation(u"a1"_s, u"a"_s, u"750A"_s), presentation(u"a2"_s, u"a"_s, {}, true),
         presentation(u"a3"_s, u"a"_s, {}, true), presentation(u"b1"_s, u"b"_s), inactive,
         presentation(u"orphan"_s, u"gone"_s, u"750A"_s)});
    // One more of "a", stored after the others: still listed with them, in store order.
    ProductPresentation late = presentation(u"a9"_s, u"a"_s);
    productPresentations(db()).put(late);
    const auto provider = make();

    ASSERT_EQ(provider->products().size(), 4u);
    EXPECT_EQ(uidsOf(provider->cachedPresentationsFor(u"a"_s)),
              (QStringList{"a1", "a2", "a3", "a9"}));
    EXPECT_EQ(uidsOf(provider->cachedPresentationsFor(u"b"_s)), (QStringList{"b1", "b-off"}));
    EXPECT_TRUE(provider->cachedPresentationsFor(u"nadie"_s).empty());
    const struct
    {
        const char *product;
        const char *expected; // "" for none
    } defaults[] = {{"a", "a2"}, {"b", "b1"}, {"c", ""}, {"nadie", ""}};
    for (const auto &c : defaults) {
        const auto found = provider->defaultPresentationFor(QString::fromLatin1(c.product));
        EXPECT_EQ(found ? found->uid : QString(), QString::fromLatin1(c.expected)) << c.product;
    }
    EXPECT_EQ(provider->presentationByUid(u"b-off"_s)->productUid, u"b"_s);
    EXPECT_EQ(provider->presentationByUid(u"orphan"_s)->productUid, u"gone"_s);
    EXPECT_FALSE(provider->presentationByUid(u"x"_s));
    EXPECT_EQ(provider->productByUid(u"c"_s)->name, u"C"_s);

    // The barcode lookup reads the store: exact text, first stored, any product.
    EXPECT_EQ(runTask(provider->getPresentationByBarcode(u"750A"_s))->uid, u"a1"_s);
    EXPECT_EQ(runTask(provider->getPresentationByBarcode(u"750B"_s))->uid, u"b-off"_s);
    for (const QString &miss : {u"750a"_s, u" 750A"_s, u"750A "_s, u""_s})
        EXPECT_FALSE(runTask(provider->getPresentationByBarcode(miss))) << miss.toStdString();
    EXPECT_EQ(uidsOf(runTask(provider->getPresentationsForProduct(u"b"_s))),
              (QStringList{"b1", "b-off"}));
}

TEST_F(ProductProviderTest, AddAndUpdateStoreWhatTheyAreGiven)
{
    put({product(u"a"_s, u"A"_s)}, {presentation(u"a1"_s, u"a"_s)});
    const auto provider = make();
    LocalProductRepository repository(db());

    Product added = product(u"n"_s, u"Nuevo"_s);
    added.syncStatus = u"sincronizado"_s;
    EXPECT_TRUE(runTask(provider->addProduct(added, {presentation(u"n1"_s, u"n"_s)})));
    EXPECT_EQ(repository.getProductByUid(u"n"_s)->syncStatus, u"sincronizado"_s);
    EXPECT_EQ(uidsOf(provider->cachedPresentationsFor(u"n"_s)), QStringList{"n1"});

    // An empty list in an addition keeps the stored presentations.
    EXPECT_TRUE(runTask(provider->addProduct(product(u"a"_s, u"A2"_s), {})));
    EXPECT_EQ(uidsOf(provider->cachedPresentationsFor(u"a"_s)), QStringList{"a1"});

    // An update is always "pendiente"; without a list the presentations stay, an empty list
    // removes them.
    added.name = u"Cambiado"_s;
    EXPECT_TRUE(runTask(provider->updateProduct(added)));
    EXPECT_EQ(repository.getProductByUid(u"n"_s)->syncStatus, u"pendiente"_s);
    EXPECT_EQ(provider->productByUid(u"n"_s)->name, u"Cambiado"_s);
    EXPECT_EQ(uidsOf(provider->cachedPresentationsFor(u"n"_s)), QStringList{"n1"});
    EXPECT_TRUE(runTask(provider->updateProduct(added, std::vector<ProductPresentation>{})));
    EXPECT_TRUE(provider->cachedPresentationsFor(u"n"_s).empty());
    EXPECT_TRUE(repository.getPresentationsForProduct(u"n"_s).empty());
}

// A failed save answers false, tells the listeners and leaves nothing half stored.
TEST_F(ProductProviderTest, AFailedSaveIsReportedAndLeavesNothingBehind)
{
    put({product(u"a"_s, u"A"_s)}, {presentation(u"a1"_s, u"a"_s)});
    const auto provider = make();
    QSignalSpy spy(provider.get(), &ProductProvider::changed);
    hideTable(store::StoreAdapter<ProductPresentation>::schema().name, true);
    EXPECT_FALSE(runTask(
        provider->updateProduct(product(u"a"_s, u"Otro"_s), std::vector<ProductPresentation>{})));
    EXPECT_FALSE(
        runTask(provider->addProduct(product(u"z"_s, u"Z"_s), {presentation(u"z1"_s, u"z"_s)})));
    EXPECT_GE(spy.count(), 2);
    hideTable(store::StoreAdapter<ProductPresentation>::schema().name, false);
    LocalProductRepository repository(db());
    EXPECT_EQ(repository.getProductByUid(u"a"_s)->name, u"A"_s);
    EXPECT_FALSE(repository.getProductByUid(u"z"_s));
    EXPECT_EQ(repository.getPresentationsForProduct(u"a"_s).size(), 1u);

    // A failed load keeps what it had and ends.
    hideTable(store::StoreAdapter<Product>::schema().name, true);
    runTask(provider->loadProducts());
    EXPECT_FALSE(provider->isLoading());
    EXPECT_EQ(provider->products().size(), 1u);
    hideTable(store::StoreAdapter<Product>::schema().name, false);
}

// A save reads again what was written since the last read, its own product and any written
// elsewhere, with their alerts: the lists then equal a full load of the store.
TEST_F(ProductProviderTest, WritesKeepTheAlertsCurrent)
{
    put({product(u"a"_s, u"A"_s, {{u"x"_s, 50}}), product(u"b"_s, u"B"_s, {{u"x"_s, 50}})});
    const auto provider = make();
    EXPECT_TRUE(alertKeys().isEmpty());

    EXPECT_TRUE(runTask(provider->updateProduct(product(u"a"_s, u"A"_s, {{u"x"_s, 2}}))));
    EXPECT_EQ(alertKeys(), QStringList{"a:lowStock"});

    LocalProductRepository(db()).saveProduct(product(u"b"_s, u"B"_s, {{u"x"_s, 1}}));
    EXPECT_TRUE(runTask(provider->addProduct(product(u"c"_s, u"C"_s, {{u"x"_s, 90}}), {})));
    EXPECT_EQ(alertKeys(), (QStringList{"a:lowStock", "b:lowStock"}));
    EXPECT_EQ(provider->productByUid(u"b"_s)->stockBalances[0].quantity, 1);
    expectSameAsFullLoad(*provider, db(), *alerts);
}

// A large catalogue is read on the worker. The lists stay as they were until it ends; a product
// saved meanwhile is stored at once and shows after the read, and the bell's evaluation is left
// to the read. At the end everything equals a full load of the store.
TEST_F(ProductProviderTest, AWholeLoadOnTheWorkerEndsAsAFullLoad)
{
    put({product(u"a"_s, u"A"_s, {{u"x"_s, 50}}), product(u"b"_s, u"B"_s, {{u"x"_s, 1}})},
        {presentation(u"a1"_s, u"a"_s, u"750A"_s), presentation(u"b1"_s, u"b"_s)});
    // Without a first page read before it (a test of its own below).
    const struct Lowered
    {
        qint64 threshold = ProductProvider::setReadElsewhereFrom(0);
        qint64 page = ProductProvider::setFirstPage(0);
        ~Lowered()
        {
            ProductProvider::setFirstPage(page);
            ProductProvider::setReadElsewhereFrom(threshold);
        }
    } lowered;
    const auto provider = std::make_unique<ProductProvider>(db(), *alerts);
    EXPECT_TRUE(provider->isLoading());
    EXPECT_TRUE(provider->products().empty());

    runTask(alerts->evaluateLatestProducts());
    EXPECT_TRUE(alertKeys().isEmpty());
    QCoro::Task<bool> saving =
        provider->updateProduct(product(u"a"_s, u"A nuevo"_s, {{u"x"_s, 2}}));
    EXPECT_EQ(LocalProductRepository(db()).getProductByUid(u"a"_s)->name, u"A nuevo"_s);
    EXPECT_TRUE(provider->products().empty());

    EXPECT_TRUE(runTask(std::move(saving)));
    EXPECT_FALSE(provider->isLoading());
    EXPECT_EQ(provider->productByUid(u"a"_s)->name, u"A nuevo"_s);
    EXPECT_EQ(alertKeys(), (QStringList{"a:lowStock", "b:lowStock"}));
    expectSameAsFullLoad(*provider, db(), *alerts);

    // The lists show as soon as a whole read has replaced them, while its alerts are computed on
    // the worker. A reload started then waits for them before it edits the list they read.
    bool reloadStarted = false;
    QObject::connect(provider.get(), &ProductProvider::changed, provider.get(), [&] {
        if (provider->isLoading() || reloadStarted)
            return;
        reloadStarted = true;
        LocalProductRepository(db()).saveProduct(product(u"b"_s, u"B otra vez"_s, {{u"x"_s, 70}}));
        provider->reloadProducts({u"b"_s});
    });
    runTask(provider->loadProducts());
    EXPECT_TRUE(reloadStarted);
    EXPECT_TRUE(waitUntil([&] { return !provider->isLoading(); }));
    EXPECT_EQ(provider->productByUid(u"b"_s)->name, u"B otra vez"_s);
    EXPECT_TRUE(waitUntil([&] { return alertKeys() == QStringList{"a:lowStock"}; }));
    expectSameAsFullLoad(*provider, db(), *alerts);
}

// The first whole read on the worker hands over the first products in store order with all
// their presentations (one stored apart too) before the rest; the whole catalogue then replaces
// them as a full load would.
TEST_F(ProductProviderTest, TheFirstPageComesBeforeTheWholeCatalogue)
{
    // Stocked: no alerts to wait for.
    put({product(u"a"_s, u"A"_s, {{u"x"_s, 50}}), product(u"b"_s, u"B"_s, {{u"x"_s, 50}}),
         product(u"c"_s, u"C"_s, {{u"x"_s, 50}})},
        {presentation(u"a1"_s, u"a"_s, u"750A"_s), presentation(u"c1"_s, u"c"_s),
         presentation(u"b1"_s, u"b"_s)});
    ProductPresentation late = presentation(u"a9"_s, u"a"_s);
    productPresentations(db()).put(late);
    FirstPageHold hold(2);
    const auto provider = std::make_unique<ProductProvider>(db(), *alerts);
    ASSERT_TRUE(waitUntil([&] { return provider->holdsFirstPageOnly(); }));
    EXPECT_TRUE(provider->isLoading());
    EXPECT_FALSE(provider->wholeCatalogue().isFinished());
    ASSERT_EQ(provider->products().size(), 2u);
    EXPECT_EQ(provider->products()[1].uid, u"b"_s);
    EXPECT_EQ(uidsOf(provider->cachedPresentationsFor(u"a"_s)), (QStringList{"a1", "a9"}));
    EXPECT_EQ(uidsOf(provider->cachedPresentationsFor(u"b"_s)), QStringList{"b1"});
    EXPECT_FALSE(provider->productByUid(u"c"_s));
    EXPECT_FALSE(provider->presentationByUid(u"c1"_s));

    hold.release();
    EXPECT_TRUE(waitUntil([&] { return !provider->isLoading(); }));
    EXPECT_FALSE(provider->holdsFirstPageOnly());
    EXPECT_TRUE(provider->wholeCatalogue().isFinished());
    EXPECT_EQ(provider->products().size(), 3u);
    expectSameAsFullLoad(*provider, db(), *alerts);
}

// Loads started while another runs (a listener reloading when told a load began) keep the
// loading flag on until the last one ends, and the newest read stays.
TEST_F(ProductProviderTest, OverlappingLoadsEndTogether)
{
    put({product(u"a"_s, u"A"_s)});
    const auto provider = make();
    std::vector<bool> seen;
    int nested = 0;
    QObject::connect(provider.get(), &ProductProvider::changed, provider.get(), [&] {
        seen.push_back(provider->isLoading());
        if (provider->isLoading() && nested == 0) {
            ++nested;
            LocalProductRepository(db()).saveProduct(product(u"b"_s, u"B"_s));
            provider->loadProducts();
        }
    });
    runTask(provider->loadProducts());
    EXPECT_EQ(seen, (std::vector<bool>{true, true, true, false}));
    EXPECT_FALSE(provider->isLoading());
    EXPECT_EQ(provider->products().size(), 2u);
}

// A reload of some products after writes to the store leaves what a full load of it gives, the
// lookups and alerts included; a list handed out before it keeps its length and order.
TEST_F(ProductProviderTest, AReloadOfSomeProductsEqualsAFullLoad)
{
    put({product(u"a"_s, u"A"_s, {{u"x"_s, 50}}), product(u"b"_s, u"B"_s, {{u"x"_s, 1}}),
         product(u"c"_s, u"C"_s, {{u"x"_s, 50}}), product(u"g"_s, u"G"_s, {{u"x"_s, 50}})},
        {presentation(u"a1"_s, u"a"_s, u"750A"_s), presentation(u"b1"_s, u"b"_s),
         presentation(u"c1"_s, u"c"_s, u"750C"_s), presentation(u"g1"_s, u"g"_s)});
    // Stored apart from its other one.
    ProductPresentation apart = presentation(u"g2"_s, u"g"_s, u"750G"_s);
    productPresentations(db()).put(apart);
    const auto provider = make();
    LocalProductRepository repository(db());
    const auto stored = [&](const QString &uid) { return *repository.getProductByUid(uid); };
    const auto storedPresentation = [&](const QString &uid) {
        auto query = productPresentations(db()).query();
        return *ProductPresentationQueryFilter::uidEqualTo(query, uid).findFirst();
    };
    const auto removeProduct = [&](const QString &uid) {
        auto productQuery = products(db()).query();
        ProductQueryFilter::uidEqualTo(productQuery, uid).deleteAll();
        auto presentationQuery = productPresentations(db()).query();
        ProductPresentationQueryFilter::productUidEqualTo(presentationQuery, uid).deleteAll();
    };

    const struct
    {
        const char *name;
        std::function<void()> write;
        QStringList reloaded;
    } cases[] = {
        {"stock and price of a product in its place",
         [&] {
             Product a = stored(u"a"_s);
             a.stockBalances = {WarehouseStock{u"x"_s, 2}};
             repository.saveProduct(a);
             ProductPresentation a1 = storedPresentation(u"a1"_s);
             a1.precio = 12.5;
             productPresentations(db()).put(a1);
         },
         {u"a"_s}},
        {"a presentation stored apart changes",
         [&] {
             ProductPresentation g2 = storedPresentation(u"g2"_s);
             g2.precio = 99;
             g2.barcode = u"750G2"_s;
             productPresentations(db()).put(g2);
         },
         {u"g"_s}},
        {"a new presentation", [&] {
             ProductPresentation a2 = presentation(u"a2"_s, u"a"_s, u"750A2"_s, true);
             productPresentations(db()).put(a2);
         },
         {u"a"_s}},
        {"a deleted product", [&] { removeProduct(u"b"_s); }, {u"b"_s}},
        {"a new product",
         [&] {
             put({product(u"n"_s, u"N"_s)}, {presentation(u"n1"_s, u"n"_s, u"750N"_s)});
         },
         {u"n"_s}},
        {"a product stored again under a new id",
         [&] {
             removeProduct(u"c"_s);
             put({product(u"c"_s, u"C2"_s, {{u"x"_s, 3}})}, {presentation(u"c9"_s, u"c"_s)});
         },
         {u"c"_s}},
        {"several at once, one never stored",
         [&] {
             Product g = stored(u"g"_s);
             g.stockBalances = {};
             repository.saveProduct(g);
             Product a = stored(u"a"_s);
             a.name = u"A nuevo"_s;
             repository.saveProduct(a);
         },
         {u"g"_s, u"a"_s, u"nadie"_s, u"g"_s}},
    };
    const auto placesOf = [](const std::vector<Product> &list) {
        std::vector<std::pair<qint64, QString>> places;
        for (const Product &product : list)
            places.emplace_back(product.id, product.uid);
        return places;
    };
    // Every other case holds the list across the reload: it keeps its length and order.
    bool hold = true;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ProductProvider::ProductList before = hold ? provider->sharedProducts() : nullptr;
        const auto beforePlaces = placesOf(provider->products());
        const quint64 revision = provider->revision();
        c.write();
        QSignalSpy spy(provider.get(), &ProductProvider::changed);
        runTask(provider->reloadProducts(c.reloaded));
        EXPECT_FALSE(provider->isLoading());
        EXPECT_EQ(spy.count(), 2);
        EXPECT_NE(provider->revision(), revision);
        if (before) {
            EXPECT_EQ(placesOf(*before), beforePlaces);
        }
        before.reset();
        hold = !hold;
        expectSameAsFullLoad(*provider, db(), *alerts, {u"b"_s, u"nadie"_s});
    }
    EXPECT_FALSE(provider->productByUid(u"b"_s));
    EXPECT_TRUE(alertKeys().contains(u"c:lowStock"_s));
    EXPECT_FALSE(alertKeys().contains(u"b:lowStock"_s));
}

// What a synchronisation wrote (products changed, added, deleted, stored again, presentations
// replaced by the pull's bulk delete) is read again from the records the store named: the same
// as a full load, while a row changed behind the store's back stays as it was read.
TEST_F(ProductProviderTest, TheWrittenProductsAloneAreReadAgain)
{
    put({product(u"a"_s, u"A"_s, {{u"x"_s, 50}}), product(u"b"_s, u"B"_s, {{u"x"_s, 50}}),
         product(u"c"_s, u"C"_s, {{u"x"_s, 50}}), product(u"z"_s, u"Z"_s, {{u"x"_s, 50}})},
        {presentation(u"a1"_s, u"a"_s, u"750A"_s), presentation(u"b1"_s, u"b"_s),
         presentation(u"c1"_s, u"c"_s), presentation(u"z1"_s, u"z"_s)});
    const auto provider = make();
    LocalProductRepository repository(db());

    Product a = *repository.getProductByUid(u"a"_s);
    a.stockBalances = {WarehouseStock{u"x"_s, 1}};
    repository.saveProduct(a);
    repository.replacePresentationsForProduct(
        u"a"_s, {presentation(u"a1"_s, u"a"_s, u"750A"_s), presentation(u"a2"_s, u"a"_s)});
    auto gone = products(db()).query();
    ProductQueryFilter::uidEqualTo(gone, u"b"_s).deleteAll();
    put({product(u"c"_s, u"C nuevo"_s), product(u"n"_s, u"N"_s)},
        {presentation(u"n1"_s, u"n"_s, u"750N"_s)});
    // Not through the store: nothing names it, so it is not read again.
    sqlite3_exec(db().handle(), "UPDATE \"Product\" SET \"name\" = 'Z cambiado' WHERE \"uid\" = 'z'",
                 nullptr, nullptr, nullptr);

    runTask(provider->reloadWritten());
    EXPECT_EQ(provider->productByUid(u"z"_s)->name, u"Z"_s);
    EXPECT_FALSE(provider->productByUid(u"b"_s));
    EXPECT_TRUE(alertKeys().contains(u"a:lowStock"_s));
    sqlite3_exec(db().handle(), "UPDATE \"Product\" SET \"name\" = 'Z' WHERE \"uid\" = 'z'",
                 nullptr, nullptr, nullptr);
    expectSameAsFullLoad(*provider, db(), *alerts, {u"b"_s});

    // A clear names no record: everything is read again.
    productPresentations(db()).clear();
    runTask(provider->reloadWritten());
    EXPECT_TRUE(provider->cachedPresentationsFor(u"a"_s).empty());
    expectSameAsFullLoad(*provider, db(), *alerts);
}

// The alerts' own evaluation (the bell, a cancelled sale) reads the catalogue held here while
// nothing was written since it was read, and the store as soon as something was: a row changed
// behind the store's back shows which of the two it read.
TEST_F(ProductProviderTest, TheAlertsReadTheHeldCatalogueOnlyWhileItIsCurrent)
{
    put({product(u"a"_s, u"A"_s, {{u"x"_s, 50}})}, {presentation(u"a1"_s, u"a"_s)});
    const auto provider = make();
    const auto alertNames = [this] {
        QStringList names;
        for (const StockAlertEvent &e : alerts->alerts())
            names.append(e.productName);
        return names;
    };

    LocalProductRepository repository(db());
    Product a = *repository.getProductByUid(u"a"_s);
    a.stockBalances = {WarehouseStock{u"x"_s, 1}};
    repository.saveProduct(a);
    sqlite3_exec(db().handle(), "UPDATE \"Product\" SET \"name\" = 'Del almacén'", nullptr,
                 nullptr, nullptr);
    runTask(alerts->evaluateLatestProducts());
    EXPECT_EQ(alertNames(), QStringList{u"Del almacén"_s});

    runTask(provider->reloadWritten());
    sqlite3_exec(db().handle(), "UPDATE \"Product\" SET \"name\" = 'Cambiado'", nullptr, nullptr,
                 nullptr);
    runTask(alerts->evaluateLatestProducts());
    EXPECT_EQ(alertNames(), QStringList{u"Del almacén"_s});
}

// A provider that goes stops lending its catalogue: the next evaluation reads the store.
TEST_F(ProductProviderTest, TheAlertsReadTheStoreOnceTheCatalogueIsGone)
{
    put({product(u"a"_s, u"A"_s, {{u"x"_s, 1}})}, {presentation(u"a1"_s, u"a"_s)});
    auto provider = make();
    sqlite3_exec(db().handle(), "UPDATE \"Product\" SET \"name\" = 'Cambiado'", nullptr, nullptr,
                 nullptr);
    provider.reset();
    runTask(alerts->evaluateLatestProducts());
    ASSERT_EQ(alerts->alerts().size(), 1u);
    EXPECT_EQ(alerts->alerts().front().productName, u"Cambiado"_s);
}
