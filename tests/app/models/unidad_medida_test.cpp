/*
 * Follows a unit of measure from server JSON to the local store and back, with the main interest
 * in its defaults. The JSON reader fills gaps with a ready-made unit, clave "unidad" and symbol
 * "pz", while the store reader leaves the same gaps as empty text. The schema test fixes the ids
 * and property order that stored records are read by. Each JSON and store value is built inside
 * its own test.
 */
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "app/models/unidad_medida.h"
#include "app/models/unidad_medida_schema.h"

using namespace Qt::StringLiterals;

TEST(UnidadMedidaJson, OnlyUidReadsTheServerDefaults)
{
    // Only uid is required. The other values come from the reader and describe a usable active
    // unit, marked as already in step with the server.
    const UnidadMedida u = UnidadMedida::fromJson(Json::parse(R"({"uid": "u1"})"));
    EXPECT_EQ(u.id, store::kAutoIncrement);
    EXPECT_EQ(u.uid, u"u1"_s);
    EXPECT_EQ(u.clave, u"unidad"_s);
    EXPECT_EQ(u.name, u"Unidad"_s);
    EXPECT_EQ(u.symbol, u"pz"_s);
    EXPECT_TRUE(u.isActive);
    EXPECT_EQ(u.syncStatus, u"sincronizado"_s);
    EXPECT_EQ(u.lastSyncError, std::nullopt);

    const UnidadMedida kg = UnidadMedida::fromJson(Json::parse(
        R"({"uid": "u2", "clave": "kilogramo", "nombre": "Kilogramo", "simbolo": "kg",
            "es_activo": false})"));
    EXPECT_EQ(kg.clave, u"kilogramo"_s);
    EXPECT_EQ(kg.name, u"Kilogramo"_s);
    EXPECT_EQ(kg.symbol, u"kg"_s);
    EXPECT_FALSE(kg.isActive);
}

TEST(UnidadMedidaJson, WrongKindsFail)
{
    // The first entry fails for its missing uid and the others for a wrong kind. Neither 1 nor
    // "true" is accepted as a boolean.
    for (const char *text :
         {R"({"clave": "x"})", R"({"uid": 1})", R"({"uid": "u", "es_activo": 1})",
          R"({"uid": "u", "es_activo": "true"})", R"({"uid": "u", "simbolo": 2})"}) {
        SCOPED_TRACE(text);
        EXPECT_THROW(UnidadMedida::fromJson(Json::parse(text)), JsonTypeError);
    }
}

TEST(UnidadMedidaJson, ToJsonKeysInOrder)
{
    // The values filled in by the reader are written out like received ones, so a record read from
    // a bare uid goes back to the server with its full set of keys.
    const UnidadMedida u =
        UnidadMedida::fromJson(Json::parse(R"({"uid": "u1", "es_activo": false})"));
    EXPECT_EQ(
        json::dump(u.toJson()),
        uR"({"uid":"u1","clave":"unidad","nombre":"Unidad","simbolo":"pz","es_activo":false})"_s);
    const UnidadMedida copy = u.copyWith({.id = 8});
    EXPECT_EQ(copy.id, 8);
    // The JSON forms match although the ids differ, because the local id is not written to JSON.
    EXPECT_EQ(copy.toJson(), u.toJson());
    EXPECT_EQ(copy.syncStatus, u"sincronizado"_s);
}

TEST(UnidadMedidaSchema, CollectionIdsAndProperties)
{
    const store::CollectionSchema &schema = store::StoreAdapter<UnidadMedida>::schema();
    EXPECT_EQ(schema.name, u"UnidadMedida"_s);
    EXPECT_EQ(schema.id, 3495317786568486106LL);
    EXPECT_EQ(store::schemaHash(u"UnidadMedida"_s), 3495317786568486106LL);
    // The order is alphabetical and the position is the property id, from clave at 0 to uid at 6.
    const char16_t *names[] = {u"clave",      u"isActive", u"lastSyncError", u"name", u"symbol",
                               u"syncStatus", u"uid"};
    ASSERT_EQ(schema.properties.size(), std::size(names));
    for (int i = 0; i < int(std::size(names)); ++i)
        EXPECT_EQ(schema.propertyId(QStringView(names[i])), i);
    ASSERT_EQ(schema.indexes.size(), 1u);
    EXPECT_EQ(schema.index(u"uid")->id, 8193695471701937315LL);
}

TEST(UnidadMedidaStore, StoreDefaultsDifferFromTheJsonReader)
{
    QTemporaryDir dir;
    auto db = store::Database::open(dir.path(), u"empresa"_s,
                                    {&store::StoreAdapter<UnidadMedida>::schema()});
    auto collection = unidadMedidas(*db);
    // Only uid is set, so the reads below show what the store reader supplies by itself rather
    // than anything the JSON reader filled in.
    store::Row bare(collection.raw().schema());
    bare.setText(u"uid", u"u0"_s);
    const UnidadMedida missing = *collection.get(collection.raw().put(store::kAutoIncrement, bare));
    EXPECT_EQ(missing.clave, QString());
    EXPECT_EQ(missing.name, QString());
    EXPECT_EQ(missing.symbol, QString()); // not "pz"
    EXPECT_TRUE(missing.isActive);

    UnidadMedida kg = UnidadMedida::fromJson(Json::parse(
        R"({"uid": "u2", "clave": "kilogramo", "nombre": "Kilogramo", "simbolo": "kg",
            "es_activo": false})"));
    kg.lastSyncError = u"e"_s;
    collection.put(kg);
    const UnidadMedida read = *collection.get(kg.id);
    // Comparing JSON covers the five server fields at once. The sync fields are absent from it and
    // need the checks that follow.
    EXPECT_EQ(read.toJson(), kg.toJson());
    EXPECT_EQ(read.syncStatus, u"sincronizado"_s);
    EXPECT_EQ(read.lastSyncError, u"e"_s);

    auto byUid = collection.query();
    EXPECT_EQ(UnidadMedidaQueryFilter::uidEqualTo(byUid, u"u2"_s).findFirst()->id, kg.id);
    auto push = collection.query();
    // A record is picked up when its status is the pending one or is null. The bare row matches
    // through null alone, and kg is left out as "sincronizado", hence a count of 1.
    UnidadMedidaQueryFilter::syncStatusEqualTo(push).or_();
    UnidadMedidaQueryFilter::syncStatusIsNull(push);
    EXPECT_EQ(push.findFirst()->uid, u"u0"_s);
    EXPECT_EQ(push.count(), 1);
}
