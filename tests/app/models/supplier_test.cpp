/*
 * Covers the supplier record from JSON to storage. Parsing reads Spanish keys, insists on a uid
 * and rejects values of the wrong kind, while writing puts the same keys out in a fixed order. The
 * schema test pins ids and property positions, and the store test saves a parsed supplier, plants
 * a sparse raw row beside it and queries both.
 */
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "app/models/supplier.h"
#include "app/models/supplier_schema.h"

using namespace Qt::StringLiterals;

TEST(SupplierJson, ReadsSpanishKeysUntouched)
{
    const Supplier s = Supplier::fromJson(Json::parse(
        R"({"uid": "prov-1", "nombre": " Distribuidora ", "contacto": "Ana", "telefono": "555",
            "email": "a@b.mx", "direccion": "Calle", "notas": "Entrega lunes"})"));
    EXPECT_EQ(s.id, store::kAutoIncrement);
    EXPECT_EQ(s.uid, u"prov-1"_s);
    EXPECT_EQ(s.name, u" Distribuidora "_s); // not trimmed
    EXPECT_EQ(s.contactName, u"Ana"_s);
    EXPECT_EQ(s.phone, u"555"_s);
    EXPECT_EQ(s.email, u"a@b.mx"_s);
    EXPECT_EQ(s.address, u"Calle"_s);
    EXPECT_EQ(s.notes, u"Entrega lunes"_s);
    // The JSON carries no sync state; a supplier read from it is marked as synced.
    EXPECT_EQ(s.syncStatus, u"sincronizado"_s);

    // The English key "name" is not an alias for "nombre". A missing name becomes an empty string,
    // whereas missing optional fields become nullopt.
    const Supplier bare = Supplier::fromJson(Json::parse(R"({"uid": "p", "name": "ignored"})"));
    EXPECT_EQ(bare.name, QString());
    EXPECT_EQ(bare.contactName, std::nullopt);
    EXPECT_EQ(bare.phone, std::nullopt);
    EXPECT_EQ(bare.notes, std::nullopt);
}

// Absent fields are tolerated except uid, and "id" does not stand in for it. Present values must
// be strings: a numeric phone throws and is not converted.
TEST(SupplierJson, MissingUidOrWrongKindsFail)
{
    for (const char *text : {R"({"nombre": "x"})", R"({"id": "p", "nombre": "x"})",
                             R"({"uid": "p", "telefono": 5551234})", R"({"uid": "p", "nombre": 1})",
                             R"({"uid": "p", "email": false})"}) {
        SCOPED_TRACE(text);
        EXPECT_THROW(Supplier::fromJson(Json::parse(text)), JsonTypeError);
    }
}

TEST(SupplierJson, ToJsonKeysInOrderWithNulls)
{
    Supplier s;
    s.uid = u"supplier-1700000000000"_s;
    s.name = u"Lácteos"_s;
    s.phone = u"555"_s;
    // Comparing the whole text checks key order as well. Unset optionals are written as null and
    // not left out, and the local id and sync fields do not appear.
    EXPECT_EQ(
        json::dump(s.toJson()),
        uR"({"uid":"supplier-1700000000000","nombre":"Lácteos","contacto":null,"telefono":"555","email":null,"direccion":null,"notas":null})"_s);
}

TEST(SupplierCopy, IdKeepsEverythingElse)
{
    Supplier s = Supplier::fromJson(Json::parse(R"({"uid": "p", "nombre": "N", "telefono": "1"})"));
    const Supplier copy = s.copyWith({.id = 3});
    EXPECT_EQ(copy.id, 3);
    EXPECT_EQ(copy.phone, u"1"_s);
    EXPECT_EQ(copy.syncStatus, u"sincronizado"_s);
    // Passing nullopt means "keep the current value", so copyWith cannot be used to clear a phone.
    EXPECT_EQ(s.copyWith({.phone = std::nullopt}).phone, u"1"_s);
}

TEST(SupplierSchema, CollectionIdsAndProperties)
{
    const store::CollectionSchema &schema = store::StoreAdapter<Supplier>::schema();
    EXPECT_EQ(schema.name, u"Supplier"_s);
    EXPECT_EQ(schema.id, -3022359166140243741LL);
    // The collection id is the hash of its name, so renaming the collection would change the id.
    EXPECT_EQ(store::schemaHash(u"Supplier"_s), -3022359166140243741LL);
    const char16_t *names[] = {u"address",       u"contactName", u"email",
                               u"lastSyncError", u"name",        u"notes",
                               u"phone",         u"syncStatus",  u"uid"};
    // The names are listed alphabetically and each one's place is its property id. The size check
    // stops the test first, since the loop alone would not notice an extra property.
    ASSERT_EQ(schema.properties.size(), std::size(names));
    for (int i = 0; i < int(std::size(names)); ++i)
        EXPECT_EQ(schema.propertyId(QStringView(names[i])), i);
    ASSERT_EQ(schema.indexes.size(), 1u);
    EXPECT_EQ(schema.index(u"uid")->id, 8193695471701937315LL);
}

TEST(SupplierStore, RoundTripDefaultsAndQueries)
{
    // Declared before the database so that it is destroyed after it, and the files are not removed
    // while the database is open.
    QTemporaryDir dir;
    auto db =
        store::Database::open(dir.path(), u"empresa"_s, {&store::StoreAdapter<Supplier>::schema()});
    auto collection = suppliers(*db);
    Supplier s = Supplier::fromJson(Json::parse(
        R"({"uid": "p1", "nombre": "N", "contacto": "C", "telefono": "T", "email": "E",
            "direccion": "D", "notas": "X"})"));
    s.lastSyncError = u"err"_s;
    collection.put(s);
    const Supplier read = *collection.get(s.id);
    EXPECT_EQ(read.uid, u"p1"_s);
    EXPECT_EQ(read.name, u"N"_s);
    EXPECT_EQ(read.contactName, u"C"_s);
    EXPECT_EQ(read.phone, u"T"_s);
    EXPECT_EQ(read.email, u"E"_s);
    EXPECT_EQ(read.address, u"D"_s);
    EXPECT_EQ(read.notes, u"X"_s);
    EXPECT_EQ(read.syncStatus, u"sincronizado"_s);
    EXPECT_EQ(read.lastSyncError, u"err"_s);

    // A row with just two columns set shows how gaps are read: a missing name gives an empty
    // string, a missing phone gives nullopt.
    store::Row bare(collection.raw().schema());
    bare.setText(u"uid", u"p2"_s);
    bare.setText(u"syncStatus", u"pendiente"_s);
    const Supplier missing = *collection.get(collection.raw().put(store::kAutoIncrement, bare));
    EXPECT_EQ(missing.name, QString());
    EXPECT_EQ(missing.phone, std::nullopt);

    auto byUid = collection.query();
    EXPECT_EQ(SupplierQueryFilter::uidEqualTo(byUid, u"p1"_s).count(), 1);
    auto push = collection.query();
    // Selects suppliers waiting to be pushed: the default status or none at all. p2 matches
    // through "pendiente", while p1 is "sincronizado" and stays out.
    SupplierQueryFilter::syncStatusEqualTo(push).or_();
    SupplierQueryFilter::syncStatusIsNull(push);
    EXPECT_EQ(push.findFirst()->uid, u"p2"_s);
    EXPECT_EQ(push.count(), 1);
}
