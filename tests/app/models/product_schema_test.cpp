/*
 * Checks how products pass between their C++ form and the store's rows. Two tests pin the ids,
 * numbering and indexes of the collection and its embedded lots and balances. The others run on a
 * fixture that opens a new database in a temporary directory, where a product goes in through put
 * or putAll, or as a hand-made row, and comes out through get or a query. Comparing the two ends
 * shows which values are kept, which fall back to defaults and which are computed on reading.
 */
#include <gtest/gtest.h>

#include <ctime>
#include <memory>

#include <QTemporaryDir>
#include <QtGlobal>

#include "app/models/product_schema.h"
#include "platform/store/row.h"

using namespace Qt::StringLiterals;

namespace {

class ProductStoreTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The zone has to be in place before a test builds or reads a local time, and tzset makes
        // the C library take up the new TZ value. In January 2025 this zone is six hours behind
        // UTC, so 16:00Z reads as 10:00 local.
        qputenv("TZ", "America/Mexico_City");
        tzset();
        // A fatal failure in SetUp keeps the test body from running, so no test goes on to
        // dereference a null m_db.
        ASSERT_TRUE(m_dir.isValid());
        m_db = store::Database::open(m_dir.path(), u"empresa"_s,
                                     {&store::StoreAdapter<Product>::schema()});
    }

    // Stores a hand-made row, as an older or foreign writer would have left it.
    qint64 putRaw(const std::function<void(store::Row &)> &fill)
    {
        // Writing through raw() skips the conversion from Product, so the row holds just what fill
        // sets. That makes nulls, missing properties and contradictory totals possible.
        store::Row row(store::StoreAdapter<Product>::schema());
        fill(row);
        return products(*m_db).raw().put(store::kAutoIncrement, row);
    }

    // Members are destroyed in reverse order, so m_db goes before the directory that holds its
    // files. Keep this declaration order.
    QTemporaryDir m_dir;
    std::unique_ptr<store::Database> m_db;
};

// The values differ from the defaults wherever a field is set, so one lost on the way to the store
// or back shows up in a comparison. The threshold is 0 rather than the default 5 for that reason,
// and the second lot and the balance without a warehouse cover the sparse cases.
Product fullProduct()
{
    return Product{
        .uid = u"P1"_s,
        .name = u"Jarabe"_s,
        .categoryId = u"C"_s,
        .category = u"Farmacia"_s,
        .stockBalances = {{u"W1"_s, 4}, {std::nullopt, 6}},
        .image = u"/tmp/a.png"_s,
        .taxId = u"T"_s,
        .supplierId = u"S"_s,
        .isActive = false,
        .trackLots = true,
        .trackExpiry = true,
        .requiresPrescription = true,
        .lots = {{u"W1"_s, u"L1"_s, 4, 1.25, DateTime::local(2025, 1, 2, 9, 30, 0, 0, 5),
                  DateTime::local(2026, 2, 28)},
                 {}},
        .lowStockThreshold = 0,
        .syncStatus = u"pendiente"_s,
        .detail = ProductDetail{.minStock = 1,
                                .reorderPoint = 2.5,
                                .maxStock = 20,
                                .clasificacionSanitaria = u"IV"_s,
                                .modeloUid = u"M"_s,
                                .modeloNombre = u"Modelo"_s,
                                .varianteJson = uR"({"t":"M"})"_s,
                                .warehouseId = u"W1"_s,
                                .lastSyncError = u"rechazado"_s},
        .kind = ProductKind{.productType = u"insumo"_s,
                            .unitKey = u"caja"_s,
                            .unitName = u"Caja"_s,
                            .unitSymbol = u"cj"_s},
    };
}

} // namespace

TEST(ProductSchema, IdsAndPropertyNumbering)
{
    const store::CollectionSchema &schema = store::StoreAdapter<Product>::schema();
    EXPECT_EQ(schema.name, u"Product"_s);
    EXPECT_EQ(schema.id, -6222113721139403729LL);
    // The collection id is the hash of its name, so the name and the id can only change together.
    EXPECT_EQ(store::schemaHash(u"Product"_s), -6222113721139403729LL);
    // A property's number is its place in this sorted list: category is 0 and warehouseId is 28.
    // The fields of the detail and the kind stand here as plain properties of the product, and so
    // does the computed totalStock.
    const QStringList names = {
        u"category"_s, u"categoryId"_s, u"clasificacionSanitaria"_s, u"image"_s, u"isActive"_s,
        u"lastSyncError"_s, u"lots"_s, u"lowStockThreshold"_s, u"maxStock"_s, u"minStock"_s,
        u"modeloNombre"_s, u"modeloUid"_s, u"name"_s, u"productType"_s, u"reorderPoint"_s,
        u"requiresPrescription"_s, u"stockBalances"_s, u"supplierId"_s, u"syncStatus"_s,
        u"taxId"_s, u"totalStock"_s, u"trackExpiry"_s, u"trackLots"_s, u"uid"_s, u"unitKey"_s,
        u"unitName"_s, u"unitSymbol"_s, u"varianteJson"_s, u"warehouseId"_s};
    // The loop below only looks up the listed names, so the size check is what catches a property
    // added to the schema but not to the list.
    ASSERT_EQ(schema.properties.size(), 29u);
    for (int i = 0; i < names.size(); ++i)
        EXPECT_EQ(schema.propertyId(names[i]), i) << names[i].toStdString();
    EXPECT_EQ(schema.property(u"lots")->target, u"ProductLot"_s);
    EXPECT_EQ(schema.property(u"stockBalances")->target, u"WarehouseStock"_s);

    ASSERT_EQ(schema.indexes.size(), 2u);
    // Many products share a sync status, so this index must not be unique, or one pending product
    // would collide with the next.
    const store::IndexDef *pending = schema.index(u"syncStatus");
    ASSERT_NE(pending, nullptr);
    EXPECT_FALSE(pending->unique);
    EXPECT_TRUE(pending->caseSensitive);
    const store::IndexDef *uid = schema.index(u"uid");
    ASSERT_NE(uid, nullptr);
    EXPECT_EQ(uid->id, 8193695471701937315LL);
    // Unique together with replace means that a put with a uid already stored displaces the older
    // product instead of failing.
    EXPECT_TRUE(uid->unique);
    EXPECT_TRUE(uid->replace);
    EXPECT_EQ(uid->kind, store::IndexKind::Hash);
    EXPECT_TRUE(uid->caseSensitive);
}

TEST(ProductSchema, EmbeddedLotAndBalanceSchemas)
{
    const store::EmbeddedSchema &lot = productLotSchema();
    EXPECT_EQ(lot.id, -2739412132954764128LL);
    // Embedded properties are numbered the same way, by sorted name, with a count of their own
    // starting at 0.
    const QStringList lotNames = {u"expirationDate"_s, u"lotCode"_s, u"quantity"_s,
                                  u"receivedAt"_s, u"unitCost"_s, u"warehouseId"_s};
    ASSERT_EQ(lot.properties.size(), 6u);
    for (int i = 0; i < lotNames.size(); ++i)
        EXPECT_EQ(lot.propertyId(lotNames[i]), i);

    const store::EmbeddedSchema &balance = warehouseStockSchema();
    EXPECT_EQ(balance.id, -7303936884961187855LL);
    ASSERT_EQ(balance.properties.size(), 2u);
    EXPECT_EQ(balance.propertyId(u"quantity"), 0);
    EXPECT_EQ(balance.propertyId(u"warehouseId"), 1);
}

TEST_F(ProductStoreTest, RoundTripKeepsEveryFieldAndWritesTheDerivedTotal)
{
    Product p = fullProduct();
    const qint64 id = products(*m_db).put(p);
    // put writes the new id into the product it is given, which lets the comparison with the
    // stored copy below include the id.
    EXPECT_EQ(p.id, id);

    const auto back = products(*m_db).get(id);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, p);
    // An empty lot keeps its place in the list and comes back as a default lot; it is not dropped.
    EXPECT_EQ(back->lots[1], ProductLot{});

    // Product computes its total, so only the raw row can show what was written: 4 + 6 = 10.
    const auto row = products(*m_db).raw().get(id);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->real(u"totalStock"), 10.0);
}

TEST_F(ProductStoreTest, TotalIsDerivedFromTheBalancesReadBackNeverFromTheStoredNumber)
{
    // The stored total of 99 contradicts the balances on purpose. Reading gives 1.5 + 0 = 1.5,
    // because the null entry becomes a default balance that adds nothing but still takes up a
    // place in the list.
    const qint64 id = putRaw([](store::Row &row) {
        row.setText(u"uid", u"P"_s);
        row.setReal(u"totalStock", 99);
        row.setObjectList(u"stockBalances",
                          Json::array({{{"quantity", 1.5}, {"warehouseId", "A"}}, nullptr}));
    });
    const auto back = products(*m_db).get(id);
    ASSERT_TRUE(back);
    EXPECT_DOUBLE_EQ(back->totalStock(), 1.5);
    ASSERT_EQ(back->stockBalances.size(), 2u);
    EXPECT_EQ(back->stockBalances[1], WarehouseStock{});
}

TEST_F(ProductStoreTest, NullAndMissingPropertiesReadAsTheDefaults)
{
    // This covers three ways for a value to be absent: set to null (name, unitSymbol), never set
    // (unitKey, isActive) and NaN (lowStockThreshold). All of them read as the field's default, so
    // the threshold becomes 5.
    const qint64 id = putRaw([](store::Row &row) {
        row.setText(u"uid", u"P"_s);
        row.setText(u"name", std::nullopt);
        row.setText(u"unitSymbol", std::nullopt);
        row.setReal(u"lowStockThreshold", std::numeric_limits<double>::quiet_NaN());
        row.setObjectList(u"lots", Json::array({nullptr}));
    });
    const auto back = products(*m_db).get(id);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->name, QString());
    EXPECT_EQ(back->kind->unitSymbol, u"pz"_s);
    EXPECT_EQ(back->kind->unitKey, u"unidad"_s);
    EXPECT_EQ(back->kind->unitName, u"Unidad"_s);
    EXPECT_EQ(back->kind->productType, u"producto"_s);
    EXPECT_TRUE(back->isActive);
    EXPECT_DOUBLE_EQ(back->lowStockThreshold, 5);
    EXPECT_EQ(back->detail->varianteJson, QString());
    EXPECT_EQ(back->detail->minStock, std::nullopt);
    // A row without a sync status reads as no status, whereas a product read from JSON gets
    // "sincronizado".
    EXPECT_EQ(back->syncStatus, std::nullopt);
    EXPECT_TRUE(back->stockBalances.empty());
    ASSERT_EQ(back->lots.size(), 1u);
    const ProductLot &lot = back->lots[0];
    EXPECT_DOUBLE_EQ(lot.quantity, 0);
    EXPECT_DOUBLE_EQ(lot.unitCost, 0);
    EXPECT_EQ(lot.warehouseId, std::nullopt);
    EXPECT_EQ(lot.lotCode, std::nullopt);
    EXPECT_EQ(lot.receivedAt, std::nullopt);
    EXPECT_EQ(lot.expirationDate, std::nullopt);
}

TEST_F(ProductStoreTest, SameUidWithTheMarkerLeavesOnlyTheSecondUnderANewId)
{
    Product first{.uid = u"U"_s, .name = u"primero"_s};
    Product second{.uid = u"U"_s, .name = u"segundo"_s};
    const qint64 firstId = products(*m_db).put(first);
    // second has no id of its own, so this put asks for a new one. The unique uid index then
    // removes the first row, leaving a count of 1.
    const qint64 secondId = products(*m_db).put(second);
    EXPECT_NE(firstId, secondId);
    EXPECT_EQ(products(*m_db).count(), 1);
    EXPECT_FALSE(products(*m_db).get(firstId));
    const auto stored = products(*m_db).get(secondId);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->name, u"segundo"_s);
}

// The kind is held apart and shared: products read with the same kind hold it once, the
// default one holds nothing, and a change to one product's kind leaves every other alone.
TEST_F(ProductStoreTest, KindsReadBackEqualAndSharedAndChangeApart)
{
    const ProductKind box{.productType = u"insumo"_s,
                          .unitKey = u"XBX"_s,
                          .unitName = u"Caja"_s,
                          .unitSymbol = u"cj"_s};
    // A and C carry the same kind, B the default one, and D changes only the symbol, so its other
    // unit texts must still read as the defaults.
    std::vector<Product> stored = {
        {.uid = u"A"_s, .name = u"a"_s, .kind = box},
        {.uid = u"B"_s, .name = u"b"_s},
        {.uid = u"C"_s, .name = u"c"_s, .kind = box},
        {.uid = u"D"_s, .name = u"d"_s, .kind = ProductKind{.unitSymbol = u"kg"_s}},
    };
    for (Product &p : stored)
        products(*m_db).put(p);
    std::vector<Product> back;
    for (const Product &p : stored) {
        const auto read = products(*m_db).get(p.id);
        ASSERT_TRUE(read);
        EXPECT_EQ(*read, p);
        back.push_back(*read);
    }
    EXPECT_EQ(*back[0].kind, box);
    EXPECT_EQ(back[1].kind->unitSymbol, u"pz"_s);
    EXPECT_EQ(back[3].kind->unitName, u"Unidad"_s);
    // Comparing addresses, not values, proves that both products hold one and the same kind
    // object.
    EXPECT_EQ(&*back[0].kind, &*back[2].kind);

    Product changed = back[0].copyWith({.unitSymbol = u"pq"_s});
    EXPECT_EQ(changed.kind->unitSymbol, u"pq"_s);
    EXPECT_EQ(changed.kind->unitName, u"Caja"_s);
    // edit() must detach this product's kind before the write; otherwise back[0], which shares it,
    // would change its unit name too.
    back[2].kind.edit().unitName = u"Bulto"_s;
    EXPECT_EQ(*back[0].kind, box);
    EXPECT_EQ(back[2].kind->unitSymbol, u"cj"_s);
    EXPECT_NE(back[0], back[2]);
    // Set back to the default, a kind equals the one never set.
    changed.kind = ProductKind{};
    EXPECT_EQ(changed.kind, back[1].kind);
    products(*m_db).put(changed);
    EXPECT_EQ(*products(*m_db).get(changed.id), changed);
}

TEST_F(ProductStoreTest, ExpiryKeepsItsDayThroughTheServerAndTheStore)
{
    // West of UTC, "…T00:00:00Z" is the previous evening: the day must not move.
    Product p = Product::fromJson(Json{
        {"uid", "P"}, {"nombre", "Vacuna"},
        {"lotes", Json::array({{{"codigo_lote", "L"}, {"cantidad", 1},
                                {"fecha_caducidad", "2025-03-01T00:00:00Z"},
                                {"recibido_en", "2025-01-15T16:00:00Z"}}})}});
    const qint64 id = products(*m_db).put(p);
    const auto back = products(*m_db).get(id);
    ASSERT_TRUE(back);
    ASSERT_EQ(back->lots.size(), 1u);
    // Converted as an instant, the expiry would fall at 18:00 on 28 February in this zone, so a
    // result of 1 March shows that the date was taken as written.
    const Json lot = back->toJson()["lots"][0];
    EXPECT_EQ(lot["expirationDate"], "2025-03-01T00:00:00.000");
    // The receipt is an instant: same moment, now in local time.
    EXPECT_TRUE(back->lots[0].receivedAt->isAtSameMomentAs(DateTime::utc(2025, 1, 15, 16)));
    EXPECT_FALSE(back->lots[0].receivedAt->isUtc());
    EXPECT_EQ(lot["receivedAt"], "2025-01-15T10:00:00.000");
}

TEST_F(ProductStoreTest, QueryMembers)
{
    // Only A and B may match: D differs in case, and E's status holds a text object, so it does
    // not count as null.
    std::vector<Product> all = {
        {.uid = u"A"_s, .name = u"a"_s, .syncStatus = u"pendiente"_s},
        {.uid = u"B"_s, .name = u"b"_s, .syncStatus = std::nullopt},
        {.uid = u"C"_s, .name = u"c"_s, .syncStatus = u"sincronizado"_s},
        {.uid = u"D"_s, .name = u"d"_s, .syncStatus = u"Pendiente"_s},
        {.uid = u"E"_s, .name = u"e"_s, .syncStatus = QString()},
    };
    m_db->writeTxn([&] { products(*m_db).putAll(all); });

    auto push = products(*m_db).query();
    // The filter adds its condition to the query passed in, and or_() joins it to the next one,
    // which is why both statements work on the same push object.
    ProductQueryFilter::syncStatusEqualTo(push).or_();
    ProductQueryFilter::syncStatusIsNull(push).limit(500);
    QStringList uids;
    for (const Product &p : push.findAll())
        uids << p.uid;
    // Sorting keeps the check independent of the order in which the query returns its results.
    uids.sort();
    EXPECT_EQ(uids, (QStringList{u"A"_s, u"B"_s}));

    auto byUid = products(*m_db).query();
    const auto found = ProductQueryFilter::uidEqualTo(byUid, u"C"_s).findFirst();
    ASSERT_TRUE(found);
    EXPECT_EQ(found->name, u"c"_s);
    auto lower = products(*m_db).query();
    EXPECT_EQ(ProductQueryFilter::uidEqualTo(lower, u"c"_s).count(), 0);
}
