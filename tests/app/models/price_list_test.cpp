/*
 * Checks price lists through JSON, copying and the store. Compared with doctors the reader is
 * stricter: it knows one Spanish key per field, needs a uid and converts no other kind of value to
 * text. A missing currency must read as USD both from JSON and from a stored row. The store test
 * uses one row made by hand and one put as a record, then tells them apart by sync status.
 */
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "app/models/price_list.h"
#include "app/models/price_list_schema.h"

using namespace Qt::StringLiterals;

TEST(PriceListJson, ReadsSpanishKeysOnlyWithDefaults)
{
    const PriceList full = PriceList::fromJson(Json::parse(
        R"({"uid": "mayoreo", "nombre": "Mayoreo", "moneda": "MXN", "es_activa": false})"));
    EXPECT_EQ(full.id, store::kAutoIncrement);
    EXPECT_EQ(full.uid, u"mayoreo"_s);
    EXPECT_EQ(full.name, u"Mayoreo"_s);
    EXPECT_EQ(full.currency, u"MXN"_s);
    EXPECT_FALSE(full.isActive);
    EXPECT_EQ(full.syncStatus, u"sincronizado"_s);
    EXPECT_EQ(full.lastSyncError, std::nullopt);

    // "name" and the tax's "es_activo" are not this record's keys.
    const PriceList bare = PriceList::fromJson(
        Json::parse(R"({"uid": "l", "name": "Lista", "es_activo": false, "moneda": null})"));
    // The unknown keys are ignored, so the name stays empty and the list active. A null currency
    // counts as missing and takes the default.
    EXPECT_EQ(bare.name, QString());
    EXPECT_EQ(bare.currency, u"USD"_s);
    EXPECT_TRUE(bare.isActive);
}

TEST(PriceListJson, WrongKindsFail)
{
    // The first text fails for its missing uid alone. The others have one value of the wrong kind
    // each: 484 is not turned into "484".
    for (const char *text :
         {R"({"nombre": "x"})", R"({"uid": "l", "nombre": 2})", R"({"uid": "l", "moneda": 484})",
          R"({"uid": "l", "es_activa": "no"})"}) {
        SCOPED_TRACE(text);
        EXPECT_THROW(PriceList::fromJson(Json::parse(text)), JsonTypeError);
    }
}

TEST(PriceListJson, ToJsonKeysInOrder)
{
    PriceList p;
    p.uid = u"menudeo"_s;
    p.name = u"Menudeo"_s;
    p.currency = u"MXN"_s;
    p.isActive = false;
    // Comparing the dumped text also fixes the order of the keys, not only their values.
    EXPECT_EQ(json::dump(p.toJson()),
              uR"({"uid":"menudeo","nombre":"Menudeo","moneda":"MXN","es_activa":false})"_s);
    // The implicit conversion must give the same object as toJson.
    Json encoded = p;
    EXPECT_EQ(encoded, p.toJson());
}

TEST(PriceListCopy, IdKeepsTheBookkeeping)
{
    PriceList p = PriceList::fromJson(Json::parse(R"({"uid": "l", "nombre": "L"})"));
    // Set by hand, because fromJson leaves it without a value and the copy could not be seen to
    // keep it.
    p.lastSyncError = u"e"_s;
    const PriceList copy = p.copyWith({.id = 9});
    EXPECT_EQ(copy.id, 9);
    EXPECT_EQ(copy.name, u"L"_s);
    EXPECT_EQ(copy.syncStatus, u"sincronizado"_s);
    EXPECT_EQ(copy.lastSyncError, u"e"_s);
    EXPECT_EQ(p.copyWith({.currency = u"EUR"_s}).currency, u"EUR"_s);
}

TEST(PriceListSchema, CollectionIdsAndProperties)
{
    const store::CollectionSchema &schema = store::StoreAdapter<PriceList>::schema();
    EXPECT_EQ(schema.name, u"PriceList"_s);
    EXPECT_EQ(schema.id, -6330610770434507431LL);
    EXPECT_EQ(store::schemaHash(u"PriceList"_s), -6330610770434507431LL);
    // The place in this alphabetical list is the expected property id, from currency at 0 to uid
    // at 5. A new property in the middle would move those after it.
    const char16_t *names[] = {u"currency", u"isActive",   u"lastSyncError",
                               u"name",     u"syncStatus", u"uid"};
    // Stops the test if the count differs, before names and ids are compared one by one.
    ASSERT_EQ(schema.properties.size(), std::size(names));
    for (int i = 0; i < int(std::size(names)); ++i)
        EXPECT_EQ(schema.propertyId(QStringView(names[i])), i);
    ASSERT_NE(schema.index(u"uid"), nullptr);
    EXPECT_EQ(schema.index(u"uid")->id, 8193695471701937315LL);
}

TEST(PriceListStore, MissingCurrencyReadsUsdAndStatusTakesItsValue)
{
    QTemporaryDir dir;
    auto db = store::Database::open(dir.path(), u"empresa"_s,
                                    {&store::StoreAdapter<PriceList>::schema()});
    auto collection = priceLists(*db);
    // Goes in through raw(), so only the two texts set here are stored and the reader has to
    // supply the rest.
    store::Row bare(collection.raw().schema());
    bare.setText(u"uid", u"menudeo"_s);
    bare.setText(u"syncStatus", u"pendiente"_s);
    const PriceList read = *collection.get(collection.raw().put(store::kAutoIncrement, bare));
    EXPECT_EQ(read.currency, u"USD"_s);
    EXPECT_TRUE(read.isActive);
    EXPECT_EQ(read.name, QString());

    PriceList synced = PriceList::fromJson(Json::parse(
        R"({"uid": "mayoreo", "nombre": "Mayoreo", "moneda": "MXN", "es_activa": false})"));
    // The id that put assigns to the record is used to read it back.
    collection.put(synced);
    const PriceList back = *collection.get(synced.id);
    EXPECT_EQ(back.currency, u"MXN"_s);
    EXPECT_FALSE(back.isActive);
    EXPECT_EQ(back.syncStatus, u"sincronizado"_s);

    // A filter changes the query it is given, so each search starts from a new one.
    auto pendientes = collection.query();
    PriceListQueryFilter::syncStatusEqualTo(pendientes, u"pendiente"_s);
    EXPECT_EQ(pendientes.findFirst()->uid, u"menudeo"_s);
    auto sincronizados = collection.query();
    PriceListQueryFilter::syncStatusEqualTo(sincronizados, u"sincronizado"_s);
    EXPECT_EQ(sincronizados.findFirst()->uid, u"mayoreo"_s);
    auto byUid = collection.query();
    EXPECT_EQ(PriceListQueryFilter::uidEqualTo(byUid, u"mayoreo"_s).count(), 1);
    // Both rows have a status, one pending and one synchronized, so none is null.
    auto none = collection.query();
    EXPECT_EQ(PriceListQueryFilter::syncStatusIsNull(none).count(), 0);
}
