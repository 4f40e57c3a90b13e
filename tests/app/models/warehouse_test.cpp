/*
 * Tests a warehouse record from its JSON aliases to its stored form and the lookups by branch. The
 * reader accepts Spanish and English key names, whereas the writer uses only the Spanish ones. The
 * store test builds on the branch index described by the schema test and ends by laying a server
 * copy over a local record, which ties together reading, copying and writing.
 */
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "app/models/warehouse.h"
#include "app/models/warehouse_schema.h"

using namespace Qt::StringLiterals;

TEST(WarehouseJson, ReadsAliasesAndDefaults)
{
    // The JSON "id" is the server identity and lands in uid. The id field of the struct is the
    // local key and stays unassigned. A missing branch reads as empty text, while a missing
    // address stays null.
    const Warehouse w = Warehouse::fromJson(Json::parse(R"({"id": "alm-1", "name": "Bodega"})"));
    EXPECT_EQ(w.id, store::kAutoIncrement);
    EXPECT_EQ(w.uid, u"alm-1"_s);
    EXPECT_EQ(w.name, u"Bodega"_s);
    EXPECT_EQ(w.address, std::nullopt);
    EXPECT_EQ(w.branchId, QString());
    EXPECT_EQ(w.syncStatus, u"sincronizado"_s);
    EXPECT_EQ(w.lastSyncError, std::nullopt);

    // The Spanish key wins where both are present: uid over id and sucursal_uid over branchId. A
    // null does not count as present, so the name is taken from "name".
    const Warehouse spanish = Warehouse::fromJson(Json::parse(
        R"({"uid": "a2", "id": "ignored", "nombre": null, "name": "Almacén 2",
            "direccion": "Calle 3", "sucursal_uid": "suc-1", "branchId": "other"})"));
    EXPECT_EQ(spanish.uid, u"a2"_s);
    EXPECT_EQ(spanish.name, u"Almacén 2"_s);
    EXPECT_EQ(spanish.address, u"Calle 3"_s);
    EXPECT_EQ(spanish.branchId, u"suc-1"_s);
}

TEST(WarehouseJson, MissingIdentityOrWrongKindsFail)
{
    // In the first entry the null uid gives way to "id", which then fails for being a number. A
    // name is required as well, so a uid alone is not enough.
    for (const char *text : {R"({"uid": null, "id": 12, "nombre": "x"})", R"({"uid": "a"})",
                             R"({"nombre": "x"})", R"({"uid": "a", "nombre": "x", "direccion": 5})",
                             R"({"uid": "a", "nombre": "x", "sucursal_uid": 1})"}) {
        SCOPED_TRACE(text);
        EXPECT_THROW(Warehouse::fromJson(Json::parse(text)), JsonTypeError);
    }
}

TEST(WarehouseJson, ToJsonWritesNullAddressInThirdPlace)
{
    Warehouse w;
    w.uid = u"a"_s;
    w.name = u"Bodega"_s;
    w.branchId = u"suc"_s;
    // The unset address keeps its key with a null value, so the set and order of keys stay the
    // same for each warehouse.
    EXPECT_EQ(json::dump(w.toJson()),
              uR"({"uid":"a","nombre":"Bodega","direccion":null,"sucursal_uid":"suc"})"_s);
}

TEST(WarehouseCopy, IdAndBranchOnly)
{
    Warehouse w =
        Warehouse::fromJson(Json::parse(R"({"uid": "a", "nombre": "B", "sucursal_uid": "s1"})"));
    w.lastSyncError = u"e"_s;
    const Warehouse withId = w.copyWith({.id = 5});
    EXPECT_EQ(withId.id, 5);
    EXPECT_EQ(withId.branchId, u"s1"_s);
    EXPECT_EQ(withId.syncStatus, u"sincronizado"_s);
    EXPECT_EQ(withId.lastSyncError, u"e"_s);
    // Copied from withId, so the key 5 must survive a second change that names only the branch.
    const Warehouse moved = withId.copyWith({.branchId = u"s2"_s});
    EXPECT_EQ(moved.id, 5);
    EXPECT_EQ(moved.branchId, u"s2"_s);
}

TEST(WarehouseSchema, CollectionIdsPropertiesAndIndexes)
{
    const store::CollectionSchema &schema = store::StoreAdapter<Warehouse>::schema();
    EXPECT_EQ(schema.name, u"Warehouse"_s);
    EXPECT_EQ(schema.id, -3690698026630064764LL);
    EXPECT_EQ(store::schemaHash(u"Warehouse"_s), -3690698026630064764LL);
    // Alphabetical order sets the property ids, from address at 0 to uid at 5.
    const char16_t *names[] = {u"address", u"branchId",   u"lastSyncError",
                               u"name",    u"syncStatus", u"uid"};
    ASSERT_EQ(schema.properties.size(), std::size(names));
    for (int i = 0; i < int(std::size(names)); ++i)
        EXPECT_EQ(schema.propertyId(QStringView(names[i])), i);
    ASSERT_EQ(schema.indexes.size(), 2u);
    EXPECT_EQ(schema.index(u"uid")->id, 8193695471701937315LL);
    const store::IndexDef *branch = schema.index(u"branchId");
    // Stops the test here if the index is absent, since the checks below read through the pointer.
    ASSERT_NE(branch, nullptr);
    EXPECT_EQ(branch->id, store::schemaHash(u"branchId"_s));
    // Several warehouses may belong to one branch, as "a" and "b" do in the store test. A unique
    // or replacing index would not let both stay.
    EXPECT_FALSE(branch->unique);
    EXPECT_FALSE(branch->replace);
    EXPECT_EQ(branch->kind, store::IndexKind::Hash);
    EXPECT_TRUE(branch->caseSensitive);
}

TEST(WarehouseStore, RoundTripDefaultsAndQueries)
{
    QTemporaryDir dir;
    auto db = store::Database::open(dir.path(), u"empresa"_s,
                                    {&store::StoreAdapter<Warehouse>::schema()});
    auto collection = warehouses(*db);

    Warehouse a = Warehouse::fromJson(Json::parse(
        R"({"uid": "a", "nombre": "A", "direccion": "Calle 1", "sucursal_uid": "s1"})"));
    a.lastSyncError = u"e"_s;
    // Shares branch "s1" with the first warehouse. The third uses "S1", which differs only in
    // case, to test the case-sensitive index.
    Warehouse b =
        Warehouse::fromJson(Json::parse(R"({"uid": "b", "nombre": "B", "sucursal_uid": "s1"})"));
    Warehouse c =
        Warehouse::fromJson(Json::parse(R"({"uid": "c", "nombre": "C", "sucursal_uid": "S1"})"));
    c.syncStatus = u"pendiente"_s;
    // The three writes run in one transaction. The lambda captures by reference, so the keys
    // assigned by the puts are visible in a, b and c afterwards.
    db->writeTxn([&] {
        collection.put(a);
        collection.put(b);
        collection.put(c);
    });
    const Warehouse read = *collection.get(a.id);
    EXPECT_EQ(read.uid, u"a"_s);
    EXPECT_EQ(read.name, u"A"_s);
    EXPECT_EQ(read.address, u"Calle 1"_s);
    EXPECT_EQ(read.branchId, u"s1"_s);
    EXPECT_EQ(read.syncStatus, u"sincronizado"_s);
    EXPECT_EQ(read.lastSyncError, u"e"_s);

    // Skips the Warehouse writer to leave every field except uid unset, including the sync status
    // that the pending query later finds as null.
    store::Row bare(collection.raw().schema());
    bare.setText(u"uid", u"bare"_s);
    const Warehouse missing = *collection.get(collection.raw().put(store::kAutoIncrement, bare));
    EXPECT_EQ(missing.branchId, QString());
    EXPECT_EQ(missing.name, QString());
    EXPECT_EQ(missing.address, std::nullopt);

    auto ofBranch = collection.query();
    // sortBy acts on the same query object, so the findAll below returns "a" before "b" and the
    // positions can be checked.
    WarehouseQueryFilter::branchIdEqualTo(ofBranch, u"s1"_s).sortBy(u"uid");
    const auto found = ofBranch.findAll();
    ASSERT_EQ(found.size(), 2u); // "S1" differs in case
    EXPECT_EQ(found[0].uid, u"a"_s);
    EXPECT_EQ(found[1].uid, u"b"_s);

    auto byUid = collection.query();
    EXPECT_EQ(WarehouseQueryFilter::uidEqualTo(byUid, u"c"_s).findFirst()->name, u"C"_s);
    auto push = collection.query();
    WarehouseQueryFilter::syncStatusEqualTo(push).or_();
    WarehouseQueryFilter::syncStatusIsNull(push);
    EXPECT_EQ(push.count(), 2); // "c" pending, "bare" null

    // The pull stores the server copy over the local record through copyWith(id).
    Warehouse server = Warehouse::fromJson(Json::parse(R"({"uid": "b", "nombre": "B2"})"));
    // The server text has no branch, so the reader leaves it empty and the local "s1" has to be
    // passed in. Reusing b.id makes the put overwrite the old record: the count stays at 4, made
    // up of "a", "b", "c" and "bare".
    Warehouse over = server.copyWith({.id = b.id, .branchId = u"s1"_s});
    collection.put(over);
    EXPECT_EQ(collection.count(), 4);
    EXPECT_EQ(collection.get(b.id)->name, u"B2"_s);
}
