/*
 * Checks how EnterpriseProvider edits its catalogues: payment methods, categories, suppliers,
 * units and production recipes. Categories and products live in the database, while payment
 * methods, units and recipes are JSON texts in the preferences, so the tests seed one or the other
 * before make() builds a provider that loads them. Each edit is then judged by the provider's own
 * lists, by what was stored, and often by the number of changed signals. Edits of units and
 * recipes also set a dirty flag and record the keys they remove, and both must stay untouched when
 * an edit is refused.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTcpServer>

#include "app/providers/product_provider.h"
#include "app/providers/stock_alert_provider.h"
#include "app/repositories/category_repository.h"
#include "app/repositories/product_repository.h"
#include "app/services/api_exception.h"
#include "tests/app/providers/enterprise_test_helpers.h"

namespace {

using EP = EnterpriseProvider;
using Recipe = EnterpriseProductionRecipe;

class EnterpriseCatalogsTest : public EnterpriseFixture
{
protected:
    // Writes straight to the repository, past the provider, so a test must call it before make()
    // for the category to be in the loaded list.
    void storeCategory(const QString &uid, const QString &name)
    {
        Category category;
        category.uid = uid;
        category.name = name;
        LocalCategoryRepository(db()).saveCategory(category);
    }
    // Keeps the provider's order, so a comparison also checks where a new category was placed.
    QStringList categoryUids(const EnterpriseProvider &enterprise) const
    {
        QStringList uids;
        for (const Category &category : enterprise.categories())
            uids << category.uid;
        return uids;
    }
    Json storedJson(const QString &key) const { return json::parse(text(key)); }
};

// The lookup neither trims nor ignores case: "Tarjeta" and " vales" both miss their stored entries
// and come back as cash. "monedero" is answered although the stored list lacks it, while
// "transferencia", equally absent, falls back to cash.
TEST_F(EnterpriseCatalogsTest, MetodoPagoMatchesExactlyElseCash)
{
    preferences->setString(EP::kPaymentMethodsKey,
                           R"([{"key":"tarjeta","name":"Tarjeta","iconKey":"tarjeta"},)"
                           R"({"key":"vales","name":"Vales","iconKey":"x"}])");
    const auto enterprise = make();
    const struct
    {
        QString key;
        EnterprisePaymentMethod expected;
    } cases[] = {
        {"monedero", {"monedero", "Monedero", "wallet"}},
        {"vales", {"vales", "Vales", "x"}},
        {"tarjeta", {"tarjeta", "Tarjeta", "tarjeta"}},
        {"Tarjeta", {"efectivo", "Efectivo", "efectivo"}},
        {" vales", {"efectivo", "Efectivo", "efectivo"}},
        {"transferencia", {"efectivo", "Efectivo", "efectivo"}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(enterprise->metodoPago(c.key), c.expected) << qPrintable(c.key);
}

TEST_F(EnterpriseCatalogsTest, AddCategoryDerivesUidsAndSkipsDuplicates)
{
    storeCategory("cat-bebidas", "Bebidas");
    const auto enterprise = make();
    QSignalSpy spy(enterprise.get(), &EnterpriseProvider::changed);
    // The name is compared trimmed and without regard to case, so this equals the stored
    // "Bebidas". A blank name is ignored too, and neither call signals a change.
    runTask(enterprise->addCategory("  bebidas "));
    runTask(enterprise->addCategory("   "));
    EXPECT_EQ(spy.count(), 0);

    // The uid is "cat-" plus the lower-cased name with spaces, punctuation and accented letters
    // dropped, not replaced: "Bebidas 2" gives cat-bebidas2 and "Panadería Fina" gives
    // cat-panaderafina. "Bebidas!!" reduces to cat-bebidas, which is taken, so it gets the suffix
    // -2 and becomes cat-bebidas-2, distinct from cat-bebidas2.
    runTask(enterprise->addCategory(" Bebidas 2 "));
    runTask(enterprise->addCategory(QString::fromUtf8("Panadería Fina")));
    // Same derived uid as "Bebidas", another name: the stored category is not replaced.
    runTask(enterprise->addCategory("Bebidas!!"));
    EXPECT_EQ(spy.count(), 3);
    EXPECT_EQ(categoryUids(*enterprise),
              (QStringList{"cat-bebidas", "cat-bebidas2", "cat-panaderafina", "cat-bebidas-2"}));
    EXPECT_EQ(enterprise->categories()[1].name, "Bebidas 2");
    EXPECT_EQ(enterprise->categories()[1].syncStatus, "pendiente");

    // "ñÁé" has no character that a uid keeps, so the clock value is used in its place. The id
    // source is reset first so that ids given out earlier cannot shift the expected number, and
    // again afterwards so that this far-off time does not linger in it.
    UniqueClockIds::resetForTesting();
    Clock::setForTesting([] { return 4000000000000000; });
    runTask(enterprise->addCategory(QString::fromUtf8("ñÁé")));
    UniqueClockIds::resetForTesting();
    EXPECT_EQ(enterprise->categories().back().uid, "cat-4000000000000000");
}

TEST_F(EnterpriseCatalogsTest, UpdateCategoryRenamesTheCategoryAndItsProducts)
{
    storeCategory("cat-pan", "Pan");
    LocalProductRepository productRepository(db());
    const struct
    {
        const char *uid;
        // The three spellings separate trimming from case: " Pan " and "Pan" belong to the
        // category "Pan", "pan" does not.
        const char *category;
    } stored[] = {{"p1", " Pan "}, {"p2", "pan"}, {"p3", "Pan"}};
    for (const auto &s : stored) {
        Product product;
        product.uid = s.uid;
        product.name = s.uid;
        product.category = s.category;
        // Starting as synchronised makes a rewritten product recognisable, since a rename turns
        // the status to "pendiente".
        product.syncStatus = "sincronizado";
        productRepository.saveProduct(product);
    }
    StockAlertProvider alerts(*preferences, *store);
    ProductProvider products(db(), alerts);
    // The product provider is still loading after its construction. Waiting here keeps that first
    // load apart from the reload that the rename causes.
    ASSERT_TRUE(waitUntil([&] { return !products.isLoading(); }));
    const auto enterprise = make();
    QSignalSpy spy(enterprise.get(), &EnterpriseProvider::changed);

    // Both names are the same once trimmed, so nothing is written and no signal is sent.
    runTask(enterprise->updateCategory(" Pan ", "Pan", products));
    EXPECT_EQ(spy.count(), 0);

    runTask(enterprise->updateCategory(" Pan ", " Panes ", products));
    EXPECT_EQ(spy.count(), 1);
    EXPECT_EQ(enterprise->categories()[0].name, "Panes");
    // A rename keeps the uid, even though cat-pan no longer matches what would be derived from
    // "Panes".
    EXPECT_EQ(enterprise->categories()[0].uid, "cat-pan");
    EXPECT_EQ(enterprise->categories()[0].syncStatus, "pendiente");
    const struct
    {
        const char *uid;
        const char *category;
        const char *syncStatus;
    } expected[] = {
        {"p1", "Panes", "pendiente"}, {"p2", "pan", "sincronizado"}, {"p3", "Panes", "pendiente"}};
    for (const auto &e : expected) {
        // Read back from the repository and not from the provider, so this checks what was really
        // stored.
        const auto product = productRepository.getProductByUid(e.uid);
        ASSERT_TRUE(product);
        EXPECT_EQ(product->category, e.category) << e.uid;
        EXPECT_EQ(product->syncStatus, e.syncStatus) << e.uid;
    }
    // The product catalogue was reloaded.
    for (const Product &product : products.products()) {
        if (product.uid == "p1") {
            EXPECT_EQ(product.category, "Panes");
        }
    }

    // No category of that name: the products are renamed all the same.
    runTask(enterprise->updateCategory("pan", "Harinas", products));
    // "pan" now matches p2 exactly. The category list stays as it was, because its only entry is
    // called "Panes".
    EXPECT_EQ(productRepository.getProductByUid("p2")->category, "Harinas");
    EXPECT_EQ(enterprise->categories()[0].name, "Panes");
}

// The local rows go only after the server has accepted the deletion. A refusal and a lost
// connection both reach the caller as ApiException and leave the category in place.
TEST_F(EnterpriseCatalogsTest, DeleteCategoriesAsksTheServerFirst)
{
    storeCategory("cat-a", "A");
    storeCategory("cat-b", "B");
    // This is the standing answer for the path. The 400 queued further down takes its place for
    // one request.
    server.route("POST", EP::kCategoriesDeletePath, [](const FakeRequest &) {
        return FakeResponse::json(200, {{"ok", true}});
    });
    auto enterprise = make();
    runTask(enterprise->deleteCategories({"cat-a"}));
    EXPECT_EQ(categoryUids(*enterprise), QStringList{"cat-b"});
    ASSERT_EQ(server.count("POST", EP::kCategoriesDeletePath), 1);
    EXPECT_EQ(server.requestsTo("POST", EP::kCategoriesDeletePath)[0].json(),
              (Json{{"uids", Json::array({"cat-a"})}}));

    // Server refuses: nothing is deleted and the caller gets the failure.
    server.enqueue("POST", EP::kCategoriesDeletePath,
                   FakeResponse::json(400, {{"detail", "No se puede borrar."}}));
    EXPECT_THROW(runTask(enterprise->deleteCategories({"cat-b"})), ApiException);
    EXPECT_EQ(categoryUids(*enterprise), QStringList{"cat-b"});

    // Server unreachable: the same.
    QTcpServer closed;
    // Listening and closing again yields a port number on which nothing answers, so the request
    // fails at the connection.
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const QString deadUrl = QStringLiteral("http://127.0.0.1:%1").arg(closed.serverPort());
    closed.close();
    ApiService offline(deadUrl, *secure, *preferences);
    // A second provider on the same database, so cat-b is there for it to lose.
    EnterpriseProvider unreachable(db(), *preferences, offline);
    EXPECT_THROW(runTask(unreachable.deleteCategories({"cat-b"})), ApiException);
    EXPECT_EQ(LocalCategoryRepository(db()).getCategories().size(), 1u);
}

// The saved supplier must show in the provider's list without another init().
TEST_F(EnterpriseCatalogsTest, SaveSupplierStoresAndReloads)
{
    const auto enterprise = make();
    Supplier supplier;
    supplier.uid = "prov-1";
    supplier.name = "Harinas del Norte";
    runTask(enterprise->saveSupplier(supplier));
    ASSERT_EQ(enterprise->suppliers().size(), 1u);
    EXPECT_EQ(enterprise->suppliers()[0].name, "Harinas del Norte");
}

TEST_F(EnterpriseCatalogsTest, SaveUnitReplacesByNameAndRecordsTheOldKey)
{
    preferences->setString(EP::kUnitsKey, R"([{"key":"kg","name":"Kilo","symbol":"kg"},)"
                                          R"({"key":"pz","name":"Pieza","symbol":"pz"}])");
    // An earlier removal is already on record. It has to survive, with the new key added behind
    // it.
    preferences->setString(EP::kCatalogosEliminadosKey, R"({"units":["lt"]})");
    const auto enterprise = make();
    QSignalSpy spy(enterprise.get(), &EnterpriseProvider::changed);

    // A unit needs a name and a symbol that are not blank. A refused unit must not set the dirty
    // flag either.
    runTask(enterprise->saveUnit({"x", "  ", "x"}));
    runTask(enterprise->saveUnit({"x", "Caja", " "}));
    EXPECT_EQ(spy.count(), 0);
    EXPECT_FALSE(preferences->containsKey(EP::kSettingsDirtyKey));

    // The three fields are trimmed and the name is matched without regard to case, so " KILO "
    // replaces "Kilo" at its place in the list. The key changes from kg to kilogramo, which is why
    // kg is recorded as removed. "Caja" matches nothing and is appended, with no removal to
    // record.
    runTask(enterprise->saveUnit({" kilogramo ", " KILO ", " kg "}));
    runTask(enterprise->saveUnit({"cj", "Caja", "cj"}));
    EXPECT_EQ(spy.count(), 2);
    const std::vector<EnterpriseUnit> expected{
        {"kilogramo", "KILO", "kg"}, {"pz", "Pieza", "pz"}, {"cj", "Caja", "cj"}};
    EXPECT_EQ(enterprise->units(), expected);
    EXPECT_EQ(storedJson(EP::kUnitsKey).size(), 3u);
    EXPECT_EQ(storedJson(EP::kCatalogosEliminadosKey), Json::parse(R"({"units":["lt","kg"]})"));
    EXPECT_EQ(preferences->getBool(EP::kSettingsDirtyKey), true);
    // A new provider has only the stored text to go by, so this shows that the list survives a
    // restart.
    EXPECT_EQ(make()->units(), expected);
}

TEST_F(EnterpriseCatalogsTest, RecipeWritesRecordRemovedProducts)
{
    preferences->setString(
        EP::kProductionRecipesKey,
        R"([{"productId":"pan","ingredients":[{"productId":"harina","quantity":2}]},)"
        R"({"productId":"torta","ingredients":[{"productId":"pan","quantity":1}]}])");
    const auto enterprise = make();
    QSignalSpy spy(enterprise.get(), &EnterpriseProvider::changed);

    // A recipe without a product is refused with false and no signal.
    EXPECT_FALSE(runTask(enterprise->saveProductionRecipe({"  ", {{"harina", 1}}})));
    EXPECT_EQ(spy.count(), 0);

    // Saving for a known product replaces its whole ingredient list in place: pan goes from 2 to 3
    // harina, and the blank ingredient is dropped. An unknown product is appended. Neither case
    // removes a product from the list, so no removal is recorded.
    EXPECT_TRUE(runTask(enterprise->saveProductionRecipe({" pan ", {{" harina ", 3}, {" ", 1}}})));
    EXPECT_TRUE(runTask(enterprise->saveProductionRecipe({"bolillo", {{"harina", 1}}})));
    EXPECT_EQ(enterprise->productionRecipes(), (std::vector<Recipe>{{"pan", {{"harina", 3}}},
                                                                    {"torta", {{"pan", 1}}},
                                                                    {"bolillo", {{"harina", 1}}}}));
    EXPECT_FALSE(preferences->containsKey(EP::kCatalogosEliminadosKey));

    // Blank ingredients only: the recipe goes, and the product is recorded as removed.
    EXPECT_TRUE(runTask(enterprise->saveProductionRecipe({"torta", {{"  ", 2}}})));
    EXPECT_TRUE(runTask(enterprise->deleteProductionRecipe(" bolillo ", false)));
    // Four writes succeeded but only three signals arrived. The delete is the one called with
    // false as its second argument.
    EXPECT_EQ(spy.count(), 3);
    EXPECT_EQ(enterprise->productionRecipes(), (std::vector<Recipe>{{"pan", {{"harina", 3}}}}));
    // Removed products are recorded in the order in which they went.
    EXPECT_EQ(storedJson(EP::kCatalogosEliminadosKey),
              Json::parse(R"({"production_recipes":["torta","bolillo"]})"));
    EXPECT_EQ(text(EP::kProductionRecipesKey),
              R"([{"productId":"pan","ingredients":[{"productId":"harina","quantity":3}]}])");
    EXPECT_EQ(preferences->getBool(EP::kSettingsDirtyKey), true);
}

// Replacing "Kilo" under a new key would record kg as removed, but the existing record cannot be
// parsed. Its text is left as it is, not overwritten with a fresh record, and the unit is saved
// all the same.
TEST_F(EnterpriseCatalogsTest, RemovedKeysAreNotRecordedFromAnUnreadableRecord)
{
    preferences->setString(EP::kUnitsKey, R"([{"key":"kg","name":"Kilo","symbol":"kg"}])");
    preferences->setString(EP::kCatalogosEliminadosKey, "[no map");
    const auto enterprise = make();
    runTask(enterprise->saveUnit({"g", "Kilo", "g"}));
    EXPECT_EQ(text(EP::kCatalogosEliminadosKey), "[no map");
    EXPECT_EQ(enterprise->units(), (std::vector<EnterpriseUnit>{{"g", "Kilo", "g"}}));
}

TEST_F(EnterpriseCatalogsTest, AnUnreadableRecipeListRefusesWritesUntilItReadsAgain)
{
    const QString good =
        R"({"productId":"pan","ingredients":[{"productId":"harina","quantity":2}]})";
    // One bad quantity inside a valid list, an object where a list belongs, and text that is not
    // JSON. In the first case the good recipe for pan is held back as well, so a partial list is
    // not taken for the whole.
    const QString unreadable[] = {
        "[" + good +
            R"(,{"productId":"torta","ingredients":[{"productId":"pan","quantity":"dos"}]}])",
        R"({"productId":"pan"})",
        "[{no json",
    };
    for (const QString &stored : unreadable) {
        preferences->setString(EP::kProductionRecipesKey, stored);
        // The previous round ended with a successful write, which leaves its traces in these keys.
        // They are cleared so that the checks below speak of this round only.
        preferences->remove(EP::kCatalogosEliminadosKey);
        preferences->remove(EP::kSettingsDirtyKey);
        const auto enterprise = make();
        EXPECT_TRUE(enterprise->productionRecipes().empty());
        // The error tells an unreadable list apart from one that is simply empty, since
        // productionRecipes() is empty in both cases.
        ASSERT_TRUE(enterprise->recipesError()) << qPrintable(stored);

        // The provider holds an empty list here, so a write based on it would wipe the stored
        // recipes. Adding, emptying and deleting all return false, and the stored text, the
        // removal record and the dirty flag stay untouched.
        EXPECT_FALSE(runTask(enterprise->saveProductionRecipe({"bolillo", {{"harina", 1}}})));
        EXPECT_FALSE(runTask(enterprise->saveProductionRecipe({"pan", {}})));
        EXPECT_FALSE(runTask(enterprise->deleteProductionRecipe("pan")));
        EXPECT_EQ(text(EP::kProductionRecipesKey), stored);
        EXPECT_FALSE(preferences->containsKey(EP::kCatalogosEliminadosKey));
        EXPECT_FALSE(preferences->containsKey(EP::kSettingsDirtyKey));
        EXPECT_TRUE(enterprise->productionRecipes().empty());

        // The list is readable again (a pull rewrote it): writes go through.
        preferences->setString(EP::kProductionRecipesKey, "[" + good + "]");
        // init() reads the list again and clears the error. The new bolillo then joins pan, which
        // gives two recipes.
        runTask(enterprise->init());
        EXPECT_FALSE(enterprise->recipesError());
        EXPECT_TRUE(runTask(enterprise->saveProductionRecipe({"bolillo", {{"harina", 1}}})));
        EXPECT_EQ(enterprise->productionRecipes().size(), 2u);
    }
}

} // namespace
