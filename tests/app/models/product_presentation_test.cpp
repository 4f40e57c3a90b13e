/*
 * Checks product presentations through JSON, the schema and the store. The JSON tests build on a
 * minimal entry and pass the product's uid separately, as it is not read from the entry. Reading
 * accepts numbers or texts for amounts, while writing gives texts with fixed decimals. The store
 * tests get a new database each from the fixture and end with the replacement of one product's
 * presentations, where the delete must come before the put.
 */
#include <gtest/gtest.h>

#include <memory>

#include <QTemporaryDir>

#include "app/models/product_presentation_schema.h"
#include "platform/store/row.h"

using namespace Qt::StringLiterals;

namespace {

// Holds the two keys an entry cannot do without, uid and nombre. Keys in extra are added or take
// the place of these.
Json entry(const Json &extra = Json::object())
{
    Json out{{"uid", "PR1"}, {"nombre", "Caja con 12"}};
    for (auto it = extra.begin(); it != extra.end(); ++it)
        out[it.key()] = it.value();
    return out;
}

ProductPresentation read(const Json &extra = Json::object())
{
    return ProductPresentation::fromJson(u"P1"_s, entry(extra));
}

// Collects the keys as the object gives them, so a test can compare their order as well as their
// presence.
std::vector<std::string> presentationJsonKeys(const Json &object)
{
    std::vector<std::string> keys;
    for (auto it = object.begin(); it != object.end(); ++it)
        keys.push_back(it.key());
    return keys;
}

} // namespace

TEST(ProductPresentationJson, MinimalEntryTakesTheDefaults)
{
    // With only uid and name given, the unit falls back to a piece and the factor to 1. The cost
    // is 0 while the price has no value, so a missing price is not mistaken for a free one.
    const ProductPresentation p = read();
    EXPECT_EQ(p.id, store::kAutoIncrement);
    EXPECT_EQ(p.uid, u"PR1"_s);
    EXPECT_EQ(p.productUid, u"P1"_s);
    EXPECT_EQ(p.nombre, u"Caja con 12"_s);
    EXPECT_EQ(p.unitKey, u"unidad"_s);
    EXPECT_EQ(p.unitName, u"Unidad"_s);
    EXPECT_EQ(p.unitSymbol, u"pz"_s);
    EXPECT_DOUBLE_EQ(p.factorConversion, 1);
    EXPECT_EQ(p.barcode, std::nullopt);
    EXPECT_EQ(p.precio, std::nullopt);
    EXPECT_DOUBLE_EQ(p.costo, 0);
    EXPECT_FALSE(p.isBulk);
    EXPECT_TRUE(p.esVendible);
    EXPECT_TRUE(p.esComprable);
    EXPECT_FALSE(p.esPredeterminada);
    EXPECT_TRUE(p.isActive);
    EXPECT_TRUE(p.priceListPrices.empty());
    EXPECT_EQ(p.syncStatus, u"sincronizado"_s);
}

TEST(ProductPresentationJson, FieldsComeFromTheirOneKeyOnly)
{
    // "clave_unidad" keeps its leading space, but a name of blanks alone takes the default.
    // "unitSymbol", "isActive", "productUid" and "barcode" are not keys of this reader and change
    // nothing.
    const ProductPresentation p = read({
        {"clave_unidad", " kg"}, {"nombre_unidad", "   "}, {"unitSymbol", "kg"},
        {"factor_conversion", "2.5"}, {"codigo_barras", ""}, {"precio", 35.5}, {"costo", "20"},
        {"es_vendible", nullptr}, {"es_a_granel", true}, {"isActive", false}, {"productUid", "X"},
        {"barcode", "750"},
    });
    EXPECT_EQ(p.unitKey, u" kg"_s);
    EXPECT_EQ(p.unitName, u"Unidad"_s);
    EXPECT_EQ(p.unitSymbol, u"pz"_s);
    EXPECT_DOUBLE_EQ(p.factorConversion, 2.5);
    // An empty barcode is kept as a present, empty text. With no value at all this comparison
    // would fail.
    EXPECT_EQ(p.barcode, QString());
    EXPECT_EQ(p.precio, 35.5);
    EXPECT_DOUBLE_EQ(p.costo, 20);
    // A null flag takes its default, which is true for this one.
    EXPECT_TRUE(p.esVendible);
    EXPECT_TRUE(p.isBulk);
    EXPECT_TRUE(p.isActive);
    EXPECT_EQ(p.productUid, u"P1"_s);
    // A factor of 0 is kept, not replaced by the default of 1.
    EXPECT_DOUBLE_EQ(read({{"factor_conversion", 0}}).factorConversion, 0);
}

TEST(ProductPresentationJson, FailuresAreTypeOrNumberErrors)
{
    // Covers a missing, null or numeric uid, a missing name, and optional keys of the wrong kind.
    // The price list field must be a list, its entries objects and their list ids texts.
    const std::vector<Json> typeErrors = {
        Json{{"nombre", "x"}},
        Json{{"uid", nullptr}, {"nombre", "x"}},
        Json{{"uid", 1}, {"nombre", "x"}},
        Json{{"uid", "u"}},
        entry({{"clave_unidad", 1}}),
        entry({{"codigo_barras", 750}}),
        entry({{"es_a_granel", "true"}}),
        entry({{"priceListPrices", Json::object()}}),
        entry({{"priceListPrices", Json::array({nullptr})}}),
        entry({{"priceListPrices", Json::array({{{"priceListId", 3}}})}}),
    };
    for (const Json &bad : typeErrors)
        EXPECT_THROW(ProductPresentation::fromJson(u"P"_s, bad), JsonTypeError) << bad.dump();
    // Amounts may come as text, so a bad one fails as a number error instead of a type error.
    // "Infinity" is refused as well.
    EXPECT_THROW(read({{"precio", "caro"}}), NumberFormatError);
    EXPECT_THROW(read({{"factor_conversion", "Infinity"}}), NumberFormatError);
}

TEST(ProductPresentationJson, WriterFormatsMoneyAndFactorsAsTexts)
{
    // Two complete price entries, one without a price and one without a list id, to compare what
    // the reader keeps with what the writer sends.
    const ProductPresentation p = read({
        {"factor_conversion", 12}, {"precio", 10}, {"costo", 2.675}, {"codigo_barras", "7501"},
        {"priceListPrices", Json::array({
            {{"priceListId", "L1"}, {"price", 9.5}, {"applyAfterQuantity", 3}},
            {{"priceListId", "L2"}, {"price", "8"}},
            {{"priceListId", "L3"}},
            {{"price", 7}},
        })},
    });
    // The reader keeps all four, the incomplete ones too. The writer leaves out the last two, as
    // the text below shows.
    ASSERT_EQ(p.priceListPrices.size(), 4u);
    EXPECT_EQ(p.priceListPrices[2], (ProductPrice{u"L3"_s, std::nullopt, std::nullopt}));

    const Json out = p.toJson();
    const std::vector<std::string> expectedKeys = {
        "uid", "nombre", "clave_unidad", "nombre_unidad", "simbolo_unidad", "factor_conversion",
        "codigo_barras", "precio", "costo", "es_a_granel", "es_vendible", "es_comprable",
        "es_predeterminada", "es_activo", "priceListPrices"};
    EXPECT_EQ(presentationJsonKeys(out), expectedKeys);
    // Factors and quantities get three decimals, money two.
    EXPECT_EQ(out["factor_conversion"], "12.000");
    EXPECT_EQ(out["precio"], "10.00");
    // Not "2.68": the double nearest to 2.675 lies slightly below it, so it rounds down.
    EXPECT_EQ(out["costo"], "2.67");
    EXPECT_EQ(json::dump(out["priceListPrices"]),
              uR"([{"priceListId":"L1","price":"9.50","applyAfterQuantity":"3.000"},)"
              uR"({"priceListId":"L2","price":"8.00","applyAfterQuantity":null}])"_s);

    // A missing price is written as null, and its key keeps its place, the eighth.
    const Json noPrice = read().toJson();
    EXPECT_TRUE(noPrice["precio"].is_null());
    EXPECT_EQ(noPrice["factor_conversion"], "1.000");
    EXPECT_EQ(presentationJsonKeys(noPrice)[7], "precio");
}

TEST(ProductPresentationSchema, IdsAndPropertyNumbering)
{
    const store::CollectionSchema &schema = store::StoreAdapter<ProductPresentation>::schema();
    EXPECT_EQ(schema.name, u"ProductPresentation"_s);
    EXPECT_EQ(schema.id, -2040601489287142537LL);
    // Alphabetical, so the position is the property id, from barcode at 0 to unitSymbol at 16.
    const QStringList names = {
        u"barcode"_s, u"costo"_s, u"esComprable"_s, u"esPredeterminada"_s, u"esVendible"_s,
        u"factorConversion"_s, u"isActive"_s, u"isBulk"_s, u"nombre"_s, u"precio"_s,
        u"priceListPrices"_s, u"productUid"_s, u"syncStatus"_s, u"uid"_s, u"unitKey"_s,
        u"unitName"_s, u"unitSymbol"_s};
    ASSERT_EQ(schema.properties.size(), 17u);
    for (int i = 0; i < names.size(); ++i)
        EXPECT_EQ(schema.propertyId(names[i]), i) << names[i].toStdString();

    // The expected form of one index. It has no replace member, because the loop expects replace
    // to equal unique: both are true for uid and false for the other two.
    struct Expected { const char16_t *name; qint64 id; bool unique; store::IndexKind kind; };
    const Expected indexes[] = {
        {u"uid", 8193695471701937315LL, true, store::IndexKind::Hash},
        {u"productUid", 6977491986745641435LL, false, store::IndexKind::Value},
        {u"barcode", 1156800733621869998LL, false, store::IndexKind::Value},
    };
    ASSERT_EQ(schema.indexes.size(), 3u);
    for (const Expected &e : indexes) {
        const store::IndexDef *index = schema.index(QStringView(e.name));
        // Stops here if the index is missing, since the next lines read through the pointer.
        ASSERT_NE(index, nullptr);
        EXPECT_EQ(index->id, e.id);
        EXPECT_EQ(index->unique, e.unique);
        EXPECT_EQ(index->replace, e.unique);
        EXPECT_EQ(index->kind, e.kind);
        EXPECT_TRUE(index->caseSensitive);
    }

    // The embedded price has its own schema, with property ids that start again at 0.
    const store::EmbeddedSchema &price = productPriceSchema();
    EXPECT_EQ(price.id, -4765802144552823755LL);
    EXPECT_EQ(price.propertyId(u"applyAfterQuantity"), 0);
    EXPECT_EQ(price.propertyId(u"price"), 1);
    EXPECT_EQ(price.propertyId(u"priceListId"), 2);
}

// Gives each test an empty database with the presentation collection alone, in a directory of its
// own.
class ProductPresentationStoreTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_db = store::Database::open(m_dir.path(), u"empresa"_s,
                                     {&store::StoreAdapter<ProductPresentation>::schema()});
    }

    // Declared before the database so that it is destroyed after it: members go in reverse order,
    // and the directory is removed only once the database object is gone.
    QTemporaryDir m_dir;
    std::unique_ptr<store::Database> m_db;
};

TEST_F(ProductPresentationStoreTest, RoundTripAndMissingValues)
{
    // The flags, factor and cost all differ from the defaults of the minimal entry, so a value
    // lost in the store would show. The second price has no values at all and must come back that
    // way.
    ProductPresentation p{
        .uid = u"PR"_s, .productUid = u"P"_s, .nombre = u"Pieza"_s, .unitKey = u"kg"_s,
        .factorConversion = 0.5, .barcode = u"7501"_s, .precio = 12.5, .costo = 3,
        .isBulk = true, .esVendible = false, .esComprable = false, .esPredeterminada = true,
        .isActive = false,
        .priceListPrices = {{u"L1"_s, 10, 3}, {std::nullopt, std::nullopt, std::nullopt}},
        .syncStatus = std::nullopt,
    };
    // Each call to productPresentations gives access to the same stored data, so what one call
    // puts the next can get.
    const qint64 id = productPresentations(*m_db).put(p);
    EXPECT_EQ(productPresentations(*m_db).get(id), p);

    // A row made by hand, with a null price and a null in the price list. Columns that are not set
    // must read as the defaults, except the sync status, which stays null.
    store::Row row(store::StoreAdapter<ProductPresentation>::schema());
    row.setText(u"uid", u"Q"_s);
    row.setReal(u"precio", std::nullopt);
    row.setObjectList(u"priceListPrices", Json::array({nullptr}));
    const qint64 rawId = productPresentations(*m_db).raw().put(store::kAutoIncrement, row);
    const auto back = productPresentations(*m_db).get(rawId);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->unitSymbol, u"pz"_s);
    EXPECT_DOUBLE_EQ(back->costo, 0);
    EXPECT_DOUBLE_EQ(back->factorConversion, 1);
    EXPECT_EQ(back->precio, std::nullopt);
    EXPECT_TRUE(back->esVendible);
    EXPECT_TRUE(back->esComprable);
    EXPECT_EQ(back->nombre, QString());
    EXPECT_EQ(back->syncStatus, std::nullopt);
    // The null entry is read as an empty price, not dropped.
    ASSERT_EQ(back->priceListPrices.size(), 1u);
    EXPECT_EQ(back->priceListPrices[0], ProductPrice{});
}

TEST_F(ProductPresentationStoreTest, QueryMembersAndReplacingAProductsPresentations)
{
    // The data tests exact matching: product "a" must not be found under "A", which has two rows.
    // Barcode 111 belongs to two products, which is allowed because that index is not unique.
    std::vector<ProductPresentation> all = {
        {.uid = u"1"_s, .productUid = u"A"_s, .nombre = u"a1"_s, .barcode = u"111"_s},
        {.uid = u"2"_s, .productUid = u"A"_s, .nombre = u"a2"_s},
        {.uid = u"3"_s, .productUid = u"B"_s, .nombre = u"b1"_s, .barcode = u"111"_s},
        {.uid = u"4"_s, .productUid = u"a"_s, .nombre = u"x"_s, .barcode = u"222"_s},
    };
    m_db->writeTxn([&] { productPresentations(*m_db).putAll(all); });

    auto ofA = productPresentations(*m_db).query();
    EXPECT_EQ(ProductPresentationQueryFilter::productUidEqualTo(ofA, u"A"_s).count(), 2);
    auto byCode = productPresentations(*m_db).query();
    EXPECT_EQ(ProductPresentationQueryFilter::barcodeEqualTo(byCode, u"222"_s).findFirst()->uid,
              u"4"_s);
    auto byUid = productPresentations(*m_db).query();
    EXPECT_EQ(ProductPresentationQueryFilter::uidEqualTo(byUid, u"3"_s).findFirst()->nombre,
              u"b1"_s);

    // The pull's replacement: delete the product's presentations, store the new list.
    m_db->writeTxn([&] {
        auto old = productPresentations(*m_db).query();
        // Has to come before the put: the new presentation belongs to "A" too and would be deleted
        // with the old ones. Both steps share one write transaction.
        EXPECT_EQ(ProductPresentationQueryFilter::productUidEqualTo(old, u"A"_s).deleteAll(), 2);
        ProductPresentation fresh{.uid = u"5"_s, .productUid = u"A"_s, .nombre = u"a3"_s};
        productPresentations(*m_db).put(fresh);
    });
    // Four rows less two deleted plus one new. Those of "B" and "a" are untouched.
    EXPECT_EQ(productPresentations(*m_db).count(), 3);
}
