/*
 * Pins down how a tax moves between server JSON, the in-memory Tax value and the local store.
 * Literal JSON goes through Json::parse and Tax::fromJson, and the copy and store tests start from
 * values built the same way. The store test opens its own database in a temporary directory, so it
 * depends on no data left by another test. The defaults depend on the path taken: an absent
 * percentage is 0 when read from JSON but NaN when read from a stored row.
 */
#include <cmath>

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "app/models/tax.h"
#include "app/models/tax_schema.h"

using namespace Qt::StringLiterals;

TEST(TaxJson, PercentageIsReadFromItsTextForm)
{
    struct Case
    {
        const char *entry;
        double expected;
    };
    const Case cases[] = {
        {R"({"uid": "t", "porcentaje": 16})", 16},
        {R"({"uid": "t", "porcentaje": "16"})", 16},
        {R"({"uid": "t", "porcentaje": "16.0"})", 16},
        {R"({"uid": "t", "porcentaje": 8.5})", 8.5},
        {R"({"uid": "t", "porcentaje": ""})", 0},
        {R"({"uid": "t", "porcentaje": "dieciséis"})", 0},
        {R"({"uid": "t", "porcentaje": null})", 0},
        {R"({"uid": "t"})", 0},
        // Not finite: the default, never a NaN tax on every line.
        {R"({"uid": "t", "porcentaje": "NaN"})", 0},
        {R"({"uid": "t", "porcentaje": "Infinity"})", 0},
        {R"({"uid": "t", "porcentaje": "-Infinity"})", 0},
    };
    for (const Case &c : cases) {
        // The cases share one EXPECT line, so the trace adds the JSON text that tells which entry
        // failed.
        SCOPED_TRACE(c.entry);
        // Exact comparison works because 16, 8.5 and 0 have exact binary forms. A NaN result would
        // fail too, since NaN compares unequal to 0.
        EXPECT_EQ(Tax::fromJson(Json::parse(c.entry)).percentage, c.expected);
    }
}

TEST(TaxJson, ReadsFieldsAndActiveFlagAliases)
{
    const Tax t =
        Tax::fromJson(Json::parse(R"({"uid": "iva", "nombre": "IVA", "porcentaje": 16})"));
    // The local key does not come from the server. It stays at the auto-increment marker until a
    // put assigns a real one.
    EXPECT_EQ(t.id, store::kAutoIncrement);
    EXPECT_EQ(t.uid, u"iva"_s);
    EXPECT_EQ(t.name, u"IVA"_s);
    EXPECT_TRUE(t.isActive);
    EXPECT_EQ(t.syncStatus, u"sincronizado"_s);
    EXPECT_EQ(t.lastSyncError, std::nullopt);

    EXPECT_EQ(Tax::fromJson(Json::parse(R"({"uid": "t"})")).name, QString());
    EXPECT_FALSE(Tax::fromJson(Json::parse(R"({"uid": "t", "isActive": false})")).isActive);
    // es_activo wins over isActive when both are present, so false and true together read as
    // false.
    EXPECT_FALSE(Tax::fromJson(Json::parse(R"({"uid": "t", "es_activo": false, "isActive": true})"))
                     .isActive);
    // A null es_activo is neither a type error nor a false. The flag ends up true, as isActive
    // says.
    EXPECT_TRUE(Tax::fromJson(Json::parse(R"({"uid": "t", "es_activo": null, "isActive": true})"))
                    .isActive);
}

TEST(TaxJson, WrongKindsFail)
{
    // The uid must be present and be text. The flags take only real booleans, so neither "si" nor
    // 1 is converted.
    for (const char *text :
         {R"({"nombre": "IVA"})", R"({"uid": 7})", R"({"uid": "t", "nombre": 1})",
          R"({"uid": "t", "es_activo": "si"})", R"({"uid": "t", "isActive": 1})"}) {
        SCOPED_TRACE(text);
        EXPECT_THROW(Tax::fromJson(Json::parse(text)), JsonTypeError);
    }
    // Any value of "porcentaje" goes through its text form and never fails.
    EXPECT_NO_THROW(Tax::fromJson(Json::parse(R"({"uid": "t", "porcentaje": [1]})")));
}

TEST(TaxJson, ToJsonKeysInOrderAndEncoder)
{
    Tax t;
    t.uid = u"iva"_s;
    t.name = u"IVA"_s;
    t.percentage = 16;
    // Set only to show that local sync data stays out of the JSON: the expected text has no key
    // for it, nor for id or syncStatus.
    t.lastSyncError = u"x"_s;
    EXPECT_EQ(json::dump(t.toJson()),
              uR"({"uid":"iva","nombre":"IVA","porcentaje":16.0,"es_activo":true})"_s);
    // The implicit conversion must give the same object as toJson, so code can use either form.
    Json encoded = t;
    EXPECT_EQ(encoded, t.toJson());
}

TEST(TaxCopy, ChangesOnlyTheGivenFields)
{
    Tax t = Tax::fromJson(Json::parse(R"({"uid": "iva", "nombre": "IVA", "porcentaje": 16})"));
    t.lastSyncError = u"error"_s;
    const Tax copy = t.copyWith({.id = 42});
    EXPECT_EQ(copy.id, 42);
    EXPECT_EQ(copy.uid, u"iva"_s);
    EXPECT_EQ(copy.percentage, 16);
    EXPECT_EQ(copy.syncStatus, u"sincronizado"_s);
    EXPECT_EQ(copy.lastSyncError, u"error"_s);
    // A nullopt in the change set means "not given", not "clear". The copy therefore keeps
    // "sincronizado", and copyWith cannot be used to empty syncStatus this way.
    const Tax renamed =
        t.copyWith({.name = u"IVA 8"_s, .percentage = 8, .syncStatus = std::nullopt});
    EXPECT_EQ(renamed.name, u"IVA 8"_s);
    EXPECT_EQ(renamed.percentage, 8);
    EXPECT_EQ(renamed.id, store::kAutoIncrement);
    EXPECT_EQ(renamed.syncStatus, u"sincronizado"_s);
}

TEST(TaxSchema, CollectionIdsAndProperties)
{
    const store::CollectionSchema &schema = store::StoreAdapter<Tax>::schema();
    EXPECT_EQ(schema.name, u"Tax"_s);
    EXPECT_EQ(schema.id, 545028431726408781LL);
    // The collection id is the hash of its name, so renaming the collection would change the id as
    // well.
    EXPECT_EQ(store::schemaHash(u"Tax"_s), 545028431726408781LL);
    // Property ids are positions in this alphabetical list: isActive is 0 and uid is 5. A new
    // property placed in the middle would shift the ids after it.
    const char16_t *names[] = {u"isActive",   u"lastSyncError", u"name",
                               u"percentage", u"syncStatus",    u"uid"};
    ASSERT_EQ(schema.properties.size(), std::size(names));
    for (int i = 0; i < int(std::size(names)); ++i)
        EXPECT_EQ(schema.propertyId(QStringView(names[i])), i);
    EXPECT_EQ(schema.property(u"percentage")->type, store::PropertyType::Real);
    // An ASSERT, because the next lines dereference the pointer.
    ASSERT_NE(schema.index(u"uid"), nullptr);
    EXPECT_EQ(schema.index(u"uid")->id, 8193695471701937315LL);
    EXPECT_TRUE(schema.index(u"uid")->replace);
}

TEST(TaxStore, RoundTripMissingValuesAndQueries)
{
    // Declared before the database so that it is destroyed after it; the directory must outlive
    // the open files.
    QTemporaryDir dir;
    auto db =
        store::Database::open(dir.path(), u"empresa"_s, {&store::StoreAdapter<Tax>::schema()});
    auto collection = taxs(*db);

    Tax iva = Tax::fromJson(Json::parse(R"({"uid": "iva", "nombre": "IVA", "porcentaje": 16,
                                            "es_activo": false})"));
    iva.lastSyncError = u"e"_s;
    // The put writes the assigned key back into iva, which is why iva.id can be used for the read.
    collection.put(iva);
    const Tax read = *collection.get(iva.id);
    EXPECT_EQ(read.uid, u"iva"_s);
    EXPECT_EQ(read.name, u"IVA"_s);
    EXPECT_EQ(read.percentage, 16);
    EXPECT_FALSE(read.isActive);
    EXPECT_EQ(read.syncStatus, u"sincronizado"_s);
    EXPECT_EQ(read.lastSyncError, u"e"_s);

    // Writing a raw row skips the Tax writer, so a record with nothing but a uid can be stored and
    // the read defaults become visible.
    store::Row bare(collection.raw().schema());
    bare.setText(u"uid", u"bare"_s);
    const Tax missing = *collection.get(collection.raw().put(store::kAutoIncrement, bare));
    EXPECT_TRUE(std::isnan(missing.percentage)); // the field has no stored default
    EXPECT_TRUE(missing.isActive);
    EXPECT_EQ(missing.name, QString());
    EXPECT_EQ(missing.syncStatus, std::nullopt);

    Tax pending;
    pending.uid = u"local"_s;
    collection.put(pending);

    auto byUid = collection.query();
    EXPECT_EQ(TaxQueryFilter::uidEqualTo(byUid, u"iva"_s).count(), 1);
    auto push = collection.query();
    // The filters change push itself, so their results can be dropped. or_ joins the next
    // condition, which makes the order of these two calls matter. "iva" is "sincronizado" and
    // drops out, "bare" matches by null and "local" by its default status.
    TaxQueryFilter::syncStatusEqualTo(push).or_();
    TaxQueryFilter::syncStatusIsNull(push);
    QStringList uids;
    for (const Tax &t : push.findAll())
        uids << t.uid;
    // Sorted so that the check does not depend on the order in which the query returns records.
    uids.sort();
    EXPECT_EQ(uids, (QStringList{u"bare"_s, u"local"_s}));
}
