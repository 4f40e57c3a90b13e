/*
 * Checks how EnterpriseProvider loads its settings from the preferences, how it cleans up what it
 * finds, and how its setters write back. Tests put raw values under the preference keys, build a
 * provider with make() and compare its getters. Setters are also judged by the stored text, the
 * changed signal, the dirty flag and the time of last change. The last tests cover data moved from
 * former preference keys into database records, and loads during which a table cannot be read. The
 * currency also reaches AppFormat, which is shared state outside the provider.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "app/models/doctor_schema.h"
#include "app/models/product_schema.h"
#include "app/models/tax_schema.h"
#include "app/repositories/catalog_repositories.h"
#include "app/repositories/product_repository.h"
#include "tests/app/providers/enterprise_test_helpers.h"

namespace {

using Methods = std::vector<EnterprisePaymentMethod>;
using EP = EnterpriseProvider;

// 2026-03-01T12:30:00Z
constexpr qint64 kFixedMicros = 1772368200000000;

// Adds nothing to the shared fixture; it only gives these tests a suite name of their own.
class EnterpriseSettingsTest : public EnterpriseFixture
{};

TEST_F(EnterpriseSettingsTest, DefaultsWhenNothingIsStored)
{
    const auto enterprise = make();
    EXPECT_FALSE(enterprise->isLoading());
    EXPECT_FALSE(enterprise->loadError());
    EXPECT_TRUE(enterprise->pricesIncludeTax());
    EXPECT_TRUE(enterprise->allowSaleWithoutStock());
    EXPECT_FALSE(enterprise->easyModeEnabled());
    // A missing key counts as completed, so the setup is open only when false has been stored.
    EXPECT_TRUE(enterprise->initialSetupCompleted());
    EXPECT_EQ(enterprise->businessType(), "general");
    EXPECT_EQ(enterprise->moneda(), "MXN");
    EXPECT_EQ(enterprise->paymentMethods(), EnterprisePaymentMethod::builtIn());
    EXPECT_TRUE(enterprise->units().empty());
    EXPECT_TRUE(enterprise->productionRecipes().empty());
    EXPECT_TRUE(enterprise->doctors().empty());
    EXPECT_TRUE(enterprise->hiddenModuleRoutes().empty());
    EXPECT_TRUE(enterprise->seededBusinessTypes().empty());
    EXPECT_DOUBLE_EQ(enterprise->apartadoAnticipoMinimoPct(), 20);
    EXPECT_EQ(enterprise->apartadoDias(), 30);
    EXPECT_DOUBLE_EQ(enterprise->apartadoPenalizacionPct(), 0);
    EXPECT_EQ(enterprise->comprasAjustePrecio(), "porcentaje");
    EXPECT_TRUE(enterprise->comprasActualizanCosto());
    EXPECT_FALSE(enterprise->transferenciasDosPasos());
    EXPECT_FALSE(enterprise->comprasConOrden());
    EXPECT_FALSE(enterprise->promocionesAcumulables());
    EXPECT_FALSE(enterprise->variantesActivas());
    // Reading writes nothing, the dirty flag included.
    EXPECT_TRUE(preferences->keys().isEmpty());
}

TEST_F(EnterpriseSettingsTest, ReadsStoredValuesOfEveryKind)
{
    // Each value differs from the default for its setting, so a getter that ignored the store
    // would fail here.
    preferences->setBool(EP::kPricesIncludeTaxKey, false);
    preferences->setBool(EP::kTransferenciasDosPasosKey, true);
    preferences->setString(EP::kComprasAjustePrecioKey, "monto");
    preferences->setInt(EP::kApartadoAnticipoMinimoPctKey, 35); // a whole number still reads
    preferences->setInt(EP::kApartadoDiasKey, 45);
    preferences->setDouble(EP::kApartadoPenalizacionPctKey, 12.5);
    preferences->setBool(EP::kEasyModeKey, true);
    preferences->setBool(EP::kInitialSetupKey, false);
    preferences->setString(EP::kMonedaKey, "EUR");
    const auto enterprise = make();
    EXPECT_FALSE(enterprise->pricesIncludeTax());
    EXPECT_TRUE(enterprise->transferenciasDosPasos());
    EXPECT_EQ(enterprise->comprasAjustePrecio(), "monto");
    EXPECT_DOUBLE_EQ(enterprise->apartadoAnticipoMinimoPct(), 35);
    EXPECT_EQ(enterprise->apartadoDias(), 45);
    EXPECT_DOUBLE_EQ(enterprise->apartadoPenalizacionPct(), 12.5);
    EXPECT_TRUE(enterprise->easyModeEnabled());
    EXPECT_FALSE(enterprise->initialSetupCompleted());
    // Loading is enough to switch the shared formatter, with no call to setMoneda. For EUR it
    // writes a decimal comma and puts the sign behind the amount.
    EXPECT_EQ(AppFormat::money(-5), "-5,00 €");
}

// The type is trimmed, matched without regard to case and mapped to its Spanish name, as " Bakery
// " to "panaderia". An unknown or empty type becomes "general". The result replaces the stored
// text during the load itself, whereas a missing key is left missing.
TEST_F(EnterpriseSettingsTest, BusinessTypeIsNormalisedAndWrittenBack)
{
    const struct
    {
        QString stored;
        QString expected;
    } cases[] = {
        {" Bakery ", "panaderia"},        {"restaurante", "general"},   {"", "general"},
        {" Parking ", "estacionamiento"}, {"Ferreteria", "ferreteria"},
    };
    for (const auto &c : cases) {
        preferences->setString(EP::kBusinessTypeKey, c.stored);
        const auto enterprise = make();
        EXPECT_EQ(enterprise->businessType(), c.expected) << qPrintable(c.stored);
        EXPECT_EQ(text(EP::kBusinessTypeKey), c.expected) << qPrintable(c.stored);
    }
}

// A sync stores the new settings first and then asks for a reload: the screens hear of a
// settings-only change once, and of a reload that changed nothing not at all.
TEST_F(EnterpriseSettingsTest, AReloadAfterNewSettingsTellsTheScreensOnce)
{
    const auto enterprise = make();
    QSignalSpy changed(enterprise.get(), &EnterpriseProvider::changed);
    // reload() has finished when it returns, so the count can be read without waiting. Nothing
    // differs from what the provider holds, so it stays silent.
    enterprise->reload();
    EXPECT_EQ(changed.count(), 0);

    // Two settings change in the store, past the setters, and the single reload must turn them
    // into one signal.
    preferences->setString(EP::kBusinessTypeKey, QStringLiteral("ferreteria"));
    preferences->setBool(EP::kEasyModeKey, true);
    enterprise->reload();
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(enterprise->businessType(), QStringLiteral("ferreteria"));
    EXPECT_TRUE(enterprise->easyModeEnabled());

    // This reload compares with the values just read, not with those from construction, so there
    // is nothing new to announce.
    enterprise->reload();
    EXPECT_EQ(changed.count(), 1);
}

TEST_F(EnterpriseSettingsTest, VariantsFollowTheStoredValueElseTheClothingType)
{
    const struct
    {
        QString type;
        // Empty means that the key is absent, which is not the same as a stored false: with "ropa"
        // the first gives true and the second false.
        std::optional<bool> stored;
        bool expected;
    } cases[] = {
        {"ropa", std::nullopt, true},
        {"ropa", false, false},
        {"general", std::nullopt, false},
        {"general", true, true},
    };
    for (const auto &c : cases) {
        // The rows share one set of preferences, so the key of the previous row has to be removed
        // explicitly when a row stores none.
        preferences->setString(EP::kBusinessTypeKey, c.type);
        if (c.stored)
            preferences->setBool(EP::kVariantesActivasKey, *c.stored);
        else
            preferences->remove(EP::kVariantesActivasKey);
        EXPECT_EQ(make()->variantesActivas(), c.expected) << qPrintable(c.type);
    }
}

TEST_F(EnterpriseSettingsTest, PaymentMethodsFallBackToTheBuiltInOnes)
{
    const struct
    {
        // An entry needs a key and a name that is not blank. A list with no such entry gives the
        // built-in methods, just like an empty list, an object, blank text or broken JSON. Former
        // names are translated, as cash to efectivo, card to tarjeta and the icon transfer to
        // transferencia. A missing or blank icon becomes payments.
        const char *stored;
        Methods expected;
    } cases[] = {
        {"[]", EnterprisePaymentMethod::builtIn()},
        {"{}", EnterprisePaymentMethod::builtIn()},
        {"  ", EnterprisePaymentMethod::builtIn()},
        {"[no json", EnterprisePaymentMethod::builtIn()},
        {R"([{"key":"vale"},{"key":"otro","name":"  "},"x"])", EnterprisePaymentMethod::builtIn()},
        {R"([{"key":"cash","name":" Efectivo "}])", {{"efectivo", "Efectivo", "payments"}}},
        {R"([{"key":" card ","name":"Tarjeta","iconKey":"transfer"},{"key":"vale","name":"Vale","iconKey":" "}])",
         {{"tarjeta", "Tarjeta", "transferencia"}, {"vale", "Vale", "payments"}}},
    };
    for (const auto &c : cases) {
        preferences->setString(EP::kPaymentMethodsKey, QString::fromUtf8(c.stored));
        EXPECT_EQ(make()->paymentMethods(), c.expected) << c.stored;
    }
}

TEST_F(EnterpriseSettingsTest, UnitsRecipesAndIngredientsAreReadLeniently)
{
    // Only kg has a key, a name and a symbol. The other three entries are skipped one by one
    // without spoiling the list.
    preferences->setString(EP::kUnitsKey, QString::fromUtf8(R"([
        {"key":"kg","name":" Kilo ","symbol":"kg"},
        {"key":"pz","name":"Pieza"},
        {"key":"","name":"Caja","symbol":"cj"},
        7])"));
    // Quantities are whole and at least 1: 2.7 is cut to 2, while 0, a missing value and -3 become
    // 1. Ingredients with a blank product or of the wrong type are dropped. A recipe left without
    // ingredients, or without a product of its own, is dropped with them, so only pan remains,
    // with four ingredients.
    preferences->setString(EP::kProductionRecipesKey, QString::fromUtf8(R"([
        {"productId":" pan ","ingredients":[
            {"productId":"harina","quantity":2.7},
            {"productId":"sal","quantity":0},
            {"productId":"agua"},
            {"productId":"azucar","quantity":-3},
            {"productId":"  ","quantity":4},
            "huevo"]},
        {"productId":"vacia","ingredients":[{"productId":" ","quantity":1}]},
        {"productId":"sin_lista","ingredients":"harina"},
        {"productId":"","ingredients":[{"productId":"x","quantity":1}]}])"));
    const auto enterprise = make();
    EXPECT_EQ(enterprise->units(), (std::vector<EnterpriseUnit>{{"kg", "Kilo", "kg"}}));
    const std::vector<EnterpriseProductionRecipe> expected{
        {"pan", {{"harina", 2}, {"sal", 1}, {"agua", 1}, {"azucar", 1}}}};
    EXPECT_EQ(enterprise->productionRecipes(), expected);
    // Skipped entries do not count as an unreadable list, so later writes are not blocked.
    EXPECT_FALSE(enterprise->recipesError());
    // The lookup trims the product as well. No product, a blank one and the dropped "vacia" all
    // give an empty result.
    EXPECT_EQ(enterprise->productionRecipeFor(QStringLiteral(" pan "))->ingredients.size(), 4u);
    EXPECT_FALSE(enterprise->productionRecipeFor(std::nullopt));
    EXPECT_FALSE(enterprise->productionRecipeFor(QStringLiteral("  ")));
    EXPECT_FALSE(enterprise->productionRecipeFor(QStringLiteral("vacia")));
}

TEST_F(EnterpriseSettingsTest, HiddenRoutesAndSeededTypesAreTrimmedSets)
{
    // Entries are trimmed, blanks dropped and repeats merged, so the two spellings of /sales
    // become one. The number 7 is kept as the text "7".
    preferences->setString(EP::kHiddenModulesKey, R"([" /sales ", "", "/sales", 7])");
    // Seeded types go through the same translation as the business type, so " Bakery " and
    // "panaderia" end up as one entry.
    preferences->setString(EP::kSeededBusinessTypesKey, R"([" Bakery ", "panaderia", "", "ropa"])");
    auto enterprise = make();
    EXPECT_EQ(enterprise->hiddenModuleRoutes(), (std::set<QString>{"/sales", "7"}));
    EXPECT_EQ(enterprise->seededBusinessTypes(), (std::set<QString>{"panaderia", "ropa"}));
    EXPECT_FALSE(enterprise->isModuleVisible("/sales"));
    EXPECT_FALSE(enterprise->isModuleVisible(" /sales "));
    // A blank route is not visible, whatever the hidden list holds; the same is checked below with
    // that list empty.
    EXPECT_FALSE(enterprise->isModuleVisible(""));
    EXPECT_FALSE(enterprise->isModuleVisible("   "));
    EXPECT_TRUE(enterprise->isModuleVisible("/pos"));

    // An unreadable list hides no module.
    preferences->setString(EP::kHiddenModulesKey, "{no");
    enterprise = make();
    EXPECT_TRUE(enterprise->hiddenModuleRoutes().empty());
    EXPECT_FALSE(enterprise->isModuleVisible(""));
}

TEST_F(EnterpriseSettingsTest, SetMonedaAcceptsOnlyTableCodes)
{
    Clock::setForTesting([] { return kFixedMicros; });
    const auto enterprise = make();
    QSignalSpy spy(enterprise.get(), &EnterpriseProvider::changed);
    // Unlike the business type, a currency code is neither trimmed nor changed in case. A refused
    // code must leave no trace: no signal, no stored key, no dirty flag and no change in the
    // formatter.
    for (const QString code : {"eur", "XXX", "", " EUR"}) {
        runTask(enterprise->setMoneda(code));
        EXPECT_EQ(enterprise->moneda(), "MXN") << qPrintable(code);
    }
    EXPECT_EQ(spy.count(), 0);
    EXPECT_FALSE(preferences->containsKey(EP::kMonedaKey));
    EXPECT_FALSE(preferences->containsKey(EP::kSettingsDirtyKey));
    EXPECT_EQ(AppFormat::currency().code, "MXN");

    // An accepted code changes the provider, the store and the shared formatter together, marks
    // the settings dirty and stamps the time.
    runTask(enterprise->setMoneda("EUR"));
    EXPECT_EQ(spy.count(), 1);
    EXPECT_EQ(enterprise->moneda(), "EUR");
    EXPECT_EQ(text(EP::kMonedaKey), "EUR");
    EXPECT_EQ(AppFormat::currency().code, "EUR");
    EXPECT_EQ(preferences->getBool(EP::kSettingsDirtyKey), true);
    // The fixed clock value in microseconds is stored as UTC text with milliseconds.
    EXPECT_EQ(text(EP::kSettingsLastModifiedKey), "2026-03-01T12:30:00.000Z");
}

TEST_F(EnterpriseSettingsTest, EasyModeMarksDirtyButRequiringSetupDoesNot)
{
    const auto enterprise = make();
    // Asking for the setup again stores only its own flag. The settings do not become dirty, so
    // the request does not pass for an edit made by the user.
    runTask(enterprise->requireInitialSetup());
    EXPECT_FALSE(enterprise->initialSetupCompleted());
    EXPECT_EQ(preferences->getBool(EP::kInitialSetupKey), false);
    EXPECT_FALSE(preferences->containsKey(EP::kSettingsDirtyKey));

    // Easy mode is such an edit, so it sets the dirty flag and the time of change.
    runTask(enterprise->setEasyModeEnabled(true));
    EXPECT_TRUE(enterprise->easyModeEnabled());
    EXPECT_EQ(preferences->getBool(EP::kEasyModeKey), true);
    EXPECT_EQ(preferences->getBool(EP::kSettingsDirtyKey), true);
    EXPECT_TRUE(preferences->containsKey(EP::kSettingsLastModifiedKey));
}

TEST_F(EnterpriseSettingsTest, CompleteInitialSetupStoresTheWizardsChoices)
{
    Clock::setForTesting([] { return kFixedMicros; });
    // Types seeded earlier must survive the setup. "Bakery" is read as panaderia, and the chosen
    // type is added to the set.
    preferences->setString(EP::kSeededBusinessTypesKey, R"(["ropa", "Bakery"])");
    // This list and the stock setting below start with values that the setup is expected to
    // overwrite: the hidden routes are emptied, and sales without stock become allowed.
    preferences->setString(EP::kHiddenModulesKey, R"(["/sales"])");
    preferences->setBool(EP::kAllowSaleWithoutStockKey, false);
    preferences->setBool(EP::kInitialSetupKey, false);
    const auto enterprise = make();
    QSignalSpy spy(enterprise.get(), &EnterpriseProvider::changed);
    // Keys and names are trimmed, and the first usable entry for a key wins, so "Otro" is dropped
    // as a second efectivo. The "vale" with a blank name is dropped before it can claim the key,
    // which lets the later " vale " through. Its blank icon becomes payments, while " tarjeta " is
    // kept with its spaces.
    const Methods methods{{" efectivo ", "Efectivo", "efectivo"},
                          {"efectivo", "Otro", "x"},
                          {"vale", "  ", "x"},
                          {" vale ", " Vale ", "  "},
                          {"tarjeta", "Tarjeta", " tarjeta "}};
    runTask(enterprise->completeInitialSetup(" PARKING ", true, "USD", methods, false));

    const Methods expected{{"efectivo", "Efectivo", "efectivo"},
                           {"vale", "Vale", "payments"},
                           {"tarjeta", "Tarjeta", " tarjeta "}};
    // Many keys are written, but the listeners hear of the setup as one change.
    EXPECT_EQ(spy.count(), 1);
    EXPECT_EQ(enterprise->paymentMethods(), expected);
    EXPECT_EQ(enterprise->businessType(), "estacionamiento");
    EXPECT_EQ(enterprise->seededBusinessTypes(),
              (std::set<QString>{"estacionamiento", "panaderia", "ropa"}));
    EXPECT_TRUE(enterprise->hiddenModuleRoutes().empty());
    EXPECT_TRUE(enterprise->initialSetupCompleted());
    EXPECT_TRUE(enterprise->allowSaleWithoutStock());
    EXPECT_FALSE(enterprise->pricesIncludeTax());
    EXPECT_TRUE(enterprise->easyModeEnabled());
    EXPECT_EQ(enterprise->moneda(), "USD");
    EXPECT_EQ(AppFormat::currency().code, "USD");

    EXPECT_EQ(text(EP::kBusinessTypeKey), "estacionamiento");
    // The list is written in the order of the set, which is alphabetical, not in the order of
    // seeding.
    EXPECT_EQ(text(EP::kSeededBusinessTypesKey), R"(["estacionamiento","panaderia","ropa"])");
    EXPECT_EQ(text(EP::kHiddenModulesKey), "[]");
    EXPECT_EQ(text(EP::kPaymentMethodsKey),
              R"([{"key":"efectivo","name":"Efectivo","iconKey":"efectivo"},)"
              R"({"key":"vale","name":"Vale","iconKey":"payments"},)"
              R"({"key":"tarjeta","name":"Tarjeta","iconKey":" tarjeta "}])");
    EXPECT_EQ(preferences->getBool(EP::kAllowSaleWithoutStockKey), true);
    EXPECT_EQ(preferences->getBool(EP::kInitialSetupKey), true);
    EXPECT_EQ(preferences->getBool(EP::kPricesIncludeTaxKey), false);
    EXPECT_EQ(preferences->getBool(EP::kEasyModeKey), true);
    EXPECT_EQ(text(EP::kMonedaKey), "USD");
    EXPECT_EQ(preferences->getBool(EP::kSettingsDirtyKey), true);
    EXPECT_EQ(text(EP::kSettingsLastModifiedKey), "2026-03-01T12:30:00.000Z");

    // A fresh load reads back what was stored.
    // Reading normalises the icon key that the wizard kept as typed.
    const auto reloaded = make();
    EXPECT_EQ(reloaded->paymentMethods(),
              (Methods{expected[0], expected[1], {"tarjeta", "Tarjeta", "tarjeta"}}));
    EXPECT_EQ(reloaded->seededBusinessTypes(), enterprise->seededBusinessTypes());

    // An empty type and an empty list of methods are accepted and fall back to "general" and the
    // built-in methods.
    runTask(enterprise->completeInitialSetup("", false, "MXN", {}, true));
    EXPECT_EQ(enterprise->paymentMethods(), EnterprisePaymentMethod::builtIn());
    EXPECT_EQ(enterprise->businessType(), "general");
}

TEST_F(EnterpriseSettingsTest, FormerDoctorStorageMovesToDoctorRecords)
{
    // Names are trimmed. The doctor with a blank professionalId and the entry that is not an
    // object are left out.
    preferences->setString(EP::kDoctorsKey, QString::fromUtf8(R"([
        {"uid":"d1","name":" Zeta ","professionalId":"123","specialty":"Pediatría"},
        {"uid":"d2","name":"alfa","professionalId":"9","isActive":false},
        {"uid":"d3","name":"Sin cédula","professionalId":"  "},
        "x"])"));
    const auto enterprise = make();
    ASSERT_EQ(enterprise->doctors().size(), 2u);
    // The order ignores case: a plain comparison would put "Zeta" before "alfa".
    EXPECT_EQ(enterprise->doctors()[0].name, "alfa");
    EXPECT_FALSE(enterprise->doctors()[0].isActive);
    EXPECT_EQ(enterprise->doctors()[1].name, "Zeta");
    EXPECT_EQ(enterprise->doctors()[1].specialty, QString::fromUtf8("Pediatría"));
    // Moved doctors are stored as pending, like records entered by hand.
    EXPECT_EQ(enterprise->doctors()[1].syncStatus, "pendiente");
    // Removing the former key marks the move as done, so a later load does not repeat it.
    EXPECT_FALSE(preferences->containsKey(EP::kDoctorsKey));
}

TEST_F(EnterpriseSettingsTest, DoctorMigrationKeepsItsKeyWhenItCannotFinish)
{
    // A text that cannot be read is kept as it is, since removing the key would lose the only
    // copy.
    preferences->setString(EP::kDoctorsKey, "{not a list");
    make();
    EXPECT_EQ(text(EP::kDoctorsKey), "{not a list");

    preferences->setString(EP::kDoctorsKey, R"([{"uid":"d1","name":"Ana","professionalId":"1"}])");
    // With the table out of reach the doctors cannot be stored, so the key has to stay for another
    // attempt. The load still ends, and its error names the doctors.
    hideTable("Doctor", true);
    auto enterprise = make();
    EXPECT_TRUE(preferences->containsKey(EP::kDoctorsKey));
    EXPECT_FALSE(enterprise->isLoading());
    ASSERT_TRUE(enterprise->loadError());
    EXPECT_TRUE(enterprise->loadError()->contains(QString::fromUtf8("médicos")));
    hideTable("Doctor", false);
    // The next load finds both the key and the table, and completes the move with a single record.
    enterprise = make();
    EXPECT_FALSE(preferences->containsKey(EP::kDoctorsKey));
    EXPECT_EQ(enterprise->doctors().size(), 1u);
}

TEST_F(EnterpriseSettingsTest, FormerPrescriptionListMarksProducts)
{
    LocalProductRepository products(db());
    Product plain;
    plain.uid = "p1";
    plain.name = "Amoxicilina";
    plain.syncStatus = "sincronizado";
    products.saveProduct(plain);
    // The copy gets a fresh id and its own uid, so it is stored beside p1 and does not replace it.
    Product marked = plain;
    marked.id = store::kAutoIncrement;
    marked.uid = "p2";
    marked.requiresPrescription = true;
    products.saveProduct(marked);

    // A repeated uid with spaces, a blank, a uid without a product and a product already marked:
    // none of them may keep the move from finishing.
    preferences->setString(EP::kPrescriptionProductIdsKey,
                           R"(["p1", " p1 ", "", "ausente", "p2"])");
    // While the products cannot be read the list stays in the preferences, and the load after the
    // table is back applies it.
    hideTable("Product", true);
    make();
    EXPECT_TRUE(preferences->containsKey(EP::kPrescriptionProductIdsKey));
    hideTable("Product", false);

    make();
    EXPECT_FALSE(preferences->containsKey(EP::kPrescriptionProductIdsKey));
    const std::optional<Product> migrated = products.getProductByUid("p1");
    ASSERT_TRUE(migrated);
    EXPECT_TRUE(migrated->requiresPrescription);
    // Only the flag changes: the record is not queued for upload.
    EXPECT_EQ(migrated->syncStatus, "sincronizado");
    EXPECT_EQ(migrated->name, "Amoxicilina");
}

TEST_F(EnterpriseSettingsTest, AFailedStoreReadEndsLoadingAndIsReported)
{
    Tax tax;
    tax.uid = "iva";
    tax.name = "IVA";
    tax.percentage = 16;
    auto collection = taxs(db());
    collection.put(tax);
    const auto enterprise = make();
    ASSERT_EQ(enterprise->taxes().size(), 1u);
    ASSERT_FALSE(enterprise->loadError());

    // Changed together with the failure, to show that one unreadable table does not keep the
    // settings from being read.
    preferences->setBool(EP::kEasyModeKey, true);
    hideTable("Tax", true);
    QSignalSpy spy(enterprise.get(), &EnterpriseProvider::changed);
    runTask(enterprise->init());
    EXPECT_FALSE(enterprise->isLoading());
    // init() gives its two signals even though one of the reads failed.
    EXPECT_EQ(spy.count(), 2);
    ASSERT_TRUE(enterprise->loadError());
    // The message names the part that failed.
    EXPECT_TRUE(enterprise->loadError()->contains("impuestos"))
        << qPrintable(*enterprise->loadError());
    // What failed keeps its previous value; the rest is read.
    EXPECT_EQ(enterprise->taxes().size(), 1u);
    EXPECT_TRUE(enterprise->easyModeEnabled());

    hideTable("Tax", false);
    // A load without failures clears the earlier error.
    runTask(enterprise->init());
    EXPECT_FALSE(enterprise->loadError());
}

} // namespace
