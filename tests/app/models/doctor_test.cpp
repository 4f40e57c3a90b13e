/*
 * Checks how a Doctor is read from JSON, written back, copied and kept in a store collection.
 * fromJson builds most of the records, which are then passed to toJson, copyWith or the
 * collection, so a change in its defaults shows up in several tests. The store test opens its own
 * database in a temporary directory, so no data passes from one test to another. Within it the
 * order matters, because the last query counts the rows left by the puts before it.
 */
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "app/models/doctor.h"
#include "app/models/doctor_schema.h"

using namespace Qt::StringLiterals;

TEST(DoctorJson, TextsTakeTheirTextFormTrimmed)
{
    // Numbers are accepted where a text is expected: uid 15 becomes "15". Spaces and line breaks
    // are cut only at the ends, so the blanks inside the name stay.
    const Doctor d = Doctor::fromJson(Json::parse(
        R"({"uid": 15, "nombre": "  Dra. Ana López \n", "cedula_profesional": 1234567,
            "telefono": " 555 "})"));
    EXPECT_EQ(d.id, store::kAutoIncrement);
    EXPECT_EQ(d.uid, u"15"_s);
    EXPECT_EQ(d.name, u"Dra. Ana López"_s);
    EXPECT_EQ(d.professionalId, u"1234567"_s);
    EXPECT_EQ(d.specialty, QString());
    EXPECT_EQ(d.phone, u"555"_s);
    // With no flag in the JSON the doctor is active, and a record read from JSON counts as already
    // synchronized.
    EXPECT_TRUE(d.isActive);
    EXPECT_EQ(d.syncStatus, u"sincronizado"_s);
    EXPECT_EQ(d.lastSyncError, std::nullopt);

    EXPECT_EQ(Doctor::fromJson(Json::parse(R"({"nombre": "x"})")).uid, QString());
}

TEST(DoctorJson, EnglishKeysAndEmptySpanishText)
{
    const Doctor english = Doctor::fromJson(Json::parse(
        R"({"uid": "d1", "name": "Dr. Ruiz", "professionalId": "99", "specialty": "Pediatría",
            "phone": "555", "isActive": false})"));
    EXPECT_EQ(english.name, u"Dr. Ruiz"_s);
    EXPECT_EQ(english.professionalId, u"99"_s);
    EXPECT_EQ(english.specialty, u"Pediatría"_s);
    EXPECT_EQ(english.phone, u"555"_s);
    EXPECT_FALSE(english.isActive);
    // The writer always answers in Spanish keys.
    EXPECT_EQ(
        json::dump(english.toJson()),
        uR"({"uid":"d1","nombre":"Dr. Ruiz","cedula_profesional":"99","especialidad":"Pediatría","telefono":"555","es_activo":false})"_s);

    // An empty text is present: it wins over the English key.
    const Doctor empty = Doctor::fromJson(Json::parse(R"({"nombre": "", "name": "Otro"})"));
    // QString() equals any empty text, so this holds for a null string as well as for "".
    EXPECT_EQ(empty.name, QString());
    // A null, unlike an empty text, counts as absent, so the English key is used.
    const Doctor nullSpanish = Doctor::fromJson(Json::parse(R"({"nombre": null, "name": "Otro"})"));
    EXPECT_EQ(nullSpanish.name, u"Otro"_s);
}

TEST(DoctorJson, OnlyANonBooleanActiveFlagFails)
{
    // Neither the text "true" nor the number 1 is converted to a boolean, under the Spanish key or
    // the English one.
    for (const char *text :
         {R"({"uid": "d", "es_activo": "true"})", R"({"uid": "d", "isActive": 1})"}) {
        SCOPED_TRACE(text);
        EXPECT_THROW(Doctor::fromJson(Json::parse(text)), JsonTypeError);
    }
    // Text fields take any kind of value without throwing, even a list or an object.
    EXPECT_NO_THROW(
        Doctor::fromJson(Json::parse(R"({"uid": [1], "nombre": {"a": 1}, "telefono": true})")));
}

TEST(DoctorCopy, IdKeepsEverythingElse)
{
    const Doctor d = Doctor::fromJson(Json::parse(R"({"uid": "d", "nombre": "N"})"));
    const Doctor copy = d.copyWith({.id = 12});
    EXPECT_EQ(copy.id, 12);
    // toJson leaves out the id, so the two can be equal although the ids differ. The sync status
    // is not written either and is compared on its own.
    EXPECT_EQ(copy.toJson(), d.toJson());
    EXPECT_EQ(copy.syncStatus, u"sincronizado"_s);
}

TEST(DoctorSchema, CollectionIdsAndProperties)
{
    const store::CollectionSchema &schema = store::StoreAdapter<Doctor>::schema();
    EXPECT_EQ(schema.name, u"Doctor"_s);
    EXPECT_EQ(schema.id, -3811717319408390600LL);
    EXPECT_EQ(store::schemaHash(u"Doctor"_s), -3811717319408390600LL);
    // Each name's place in this alphabetical list is its expected property id, from isActive at 0
    // to uid at 7.
    const char16_t *names[] = {u"isActive",       u"lastSyncError", u"name",       u"phone",
                               u"professionalId", u"specialty",     u"syncStatus", u"uid"};
    ASSERT_EQ(schema.properties.size(), std::size(names));
    for (int i = 0; i < int(std::size(names)); ++i)
        EXPECT_EQ(schema.propertyId(QStringView(names[i])), i);
    ASSERT_EQ(schema.indexes.size(), 1u);
    EXPECT_EQ(schema.index(u"uid")->id, 8193695471701937315LL);
}

TEST(DoctorStore, RoundTripDefaultsAndQueries)
{
    QTemporaryDir dir;
    auto db =
        store::Database::open(dir.path(), u"empresa"_s, {&store::StoreAdapter<Doctor>::schema()});
    auto collection = doctors(*db);
    Doctor d = Doctor::fromJson(Json::parse(
        R"({"uid": "d1", "nombre": "N", "cedula_profesional": "C", "especialidad": "E",
            "telefono": "T", "es_activo": false})"));
    d.lastSyncError = u"e"_s;
    // put writes the assigned id into d, which the next line needs.
    collection.put(d);
    const Doctor read = *collection.get(d.id);
    EXPECT_EQ(read.toJson(), d.toJson());
    EXPECT_EQ(read.syncStatus, u"sincronizado"_s);
    EXPECT_EQ(read.lastSyncError, u"e"_s);

    // A row with only its uid, stored through raw(), shows what the reader fills in for missing
    // columns. The sync status stays null here, not "sincronizado" as after fromJson.
    store::Row bare(collection.raw().schema());
    bare.setText(u"uid", u"d0"_s);
    const Doctor missing = *collection.get(collection.raw().put(store::kAutoIncrement, bare));
    EXPECT_TRUE(missing.isActive);
    EXPECT_EQ(missing.phone, QString());
    EXPECT_EQ(missing.name, QString());
    EXPECT_EQ(missing.syncStatus, std::nullopt);

    Doctor moved; // moved from the older preference list: pending
    moved.uid = u"d2"_s;
    collection.put(moved);

    auto byUid = collection.query();
    EXPECT_EQ(DoctorQueryFilter::uidEqualTo(byUid, u"d1"_s).findFirst()->id, d.id);
    // Both filters work on the same query, joined by or_(). Of the three rows, d1 is synchronized,
    // d0 has no status and d2 is pending, so two match.
    auto push = collection.query();
    DoctorQueryFilter::syncStatusEqualTo(push).or_();
    DoctorQueryFilter::syncStatusIsNull(push);
    EXPECT_EQ(push.count(), 2);
}
