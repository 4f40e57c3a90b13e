/*
 * Exercises CashRegister at three levels: JSON reading and writing, copyWith, and storage through
 * its StoreAdapter schema. The JSON and copy tests work on plain values, while the store tests use
 * the opstest fixture, whose roundTrip, putRaw and rawRow helpers show a record both as an object
 * and as a stored row. The current cut ties the levels together: it is left out of the JSON,
 * survives the store, and goes with isOpen being true or false.
 */
#include <gtest/gtest.h>

#include "app/models/cash_register_schema.h"
#include "operation_records_helpers.h"

using namespace Qt::StringLiterals;
using opstest::parse;

TEST(CashRegisterJson, ReadsKeysAliasesAndDefaults)
{
    // Here "id" fills uid, not the numeric store id, which stays at kAutoIncrement until a put
    // assigns one.
    const CashRegister fromAliases =
        CashRegister::fromJson(parse(R"({"id":"R1","name":"Caja","branchId":"B"})"));
    EXPECT_EQ(fromAliases.uid, u"R1"_s);
    EXPECT_EQ(fromAliases.name, u"Caja"_s);
    EXPECT_EQ(fromAliases.branchId, u"B"_s);
    EXPECT_TRUE(fromAliases.isActive);
    EXPECT_EQ(fromAliases.id, store::kAutoIncrement);
    EXPECT_EQ(fromAliases.currentCutId, std::nullopt);
    EXPECT_EQ(fromAliases.syncStatus, u"sincronizado"_s);
    EXPECT_EQ(fromAliases.lastSyncError, std::nullopt);

    // With both spellings present the first-choice key wins: "uid" R2 beats "id" X, and "nombre"
    // beats "name".
    const CashRegister spanish = CashRegister::fromJson(
        parse(R"({"uid":"R2","id":"X","nombre":"Caja 2","name":"Y","sucursal_uid":"B2"})"));
    EXPECT_EQ(spanish.uid, u"R2"_s);
    EXPECT_EQ(spanish.name, u"Caja 2"_s);
    EXPECT_EQ(spanish.branchId, u"B2"_s);
    // A missing branch reads as an empty string, whereas a missing uid or name makes the reader
    // throw.
    EXPECT_EQ(CashRegister::fromJson(parse(R"({"uid":"R","nombre":"C"})")).branchId, QString());
}

TEST(CashRegisterJson, ActiveFlag)
{
    // A null es_activa counts as absent, so the reader goes on to isActive and finally to the
    // default of true. In the fourth case null is skipped and isActive gives false; in the fifth
    // es_activa is already true, so isActive is ignored.
    const struct
    {
        const char *json;
        bool active;
    } cases[] = {
        {R"({"uid":"R","nombre":"C"})", true},
        {R"({"uid":"R","nombre":"C","es_activa":null})", true},
        {R"({"uid":"R","nombre":"C","es_activa":false})", false},
        {R"({"uid":"R","nombre":"C","es_activa":null,"isActive":false})", false},
        {R"({"uid":"R","nombre":"C","es_activa":true,"isActive":false})", true},
    };
    for (const auto &c : cases)
        EXPECT_EQ(CashRegister::fromJson(parse(c.json)).isActive, c.active) << c.json;
}

TEST(CashRegisterJson, ReaderFailures)
{
    // Two cases lack a required key and three hold a wrong type. The text "true" is not converted
    // to a bool.
    const char *cases[] = {
        R"({"nombre":"C"})",
        R"({"uid":"R"})",
        R"({"uid":5,"nombre":"C"})",
        R"({"uid":"R","nombre":"C","sucursal_uid":3})",
        R"({"uid":"R","nombre":"C","es_activa":"true"})",
    };
    for (const char *json : cases)
        EXPECT_THROW(CashRegister::fromJson(parse(json)), JsonTypeError) << json;
}

TEST(CashRegisterJson, WritesFourKeysOnlyEvenWithAnOpenTurn)
{
    // The cut, sync status and error are filled in so that any of them leaking into the JSON would
    // change the dumped text.
    const CashRegister r{.uid = u"R1"_s,
                         .name = u"Caja 1"_s,
                         .branchId = u"B1"_s,
                         .isActive = false,
                         .currentCutId = u"C9"_s,
                         .syncStatus = u"pendiente"_s,
                         .lastSyncError = u"x"_s};
    // Comparing the dumped text fixes the key order as well as the values.
    EXPECT_EQ(json::dump(r.toJson()),
              uR"({"uid":"R1","nombre":"Caja 1","sucursal_uid":"B1","es_activa":false})"_s);

    // What the server sends back reads as the same register, apart from device state.
    CashRegister expected = r;
    expected.currentCutId.reset();
    expected.syncStatus = u"sincronizado"_s;
    expected.lastSyncError.reset();
    EXPECT_EQ(CashRegister::fromJson(r.toJson()), expected);
}

TEST(CashRegisterCopy, ReplacesOnlyWhatIsGiven)
{
    const CashRegister r{.id = 4, .uid = u"R"_s, .name = u"C"_s, .currentCutId = u"C1"_s};

    EXPECT_EQ(r.copyWith({}), r);
    // An absent currentCutId means "keep", so closing a register needs the separate
    // clearCurrentCut flag. The flag wins when both are given: C2 is dropped and the result is
    // nullopt.
    EXPECT_EQ(r.copyWith({.currentCutId = u"C2"_s, .clearCurrentCut = true}).currentCutId,
              std::nullopt);
    EXPECT_EQ(r.copyWith({.currentCutId = u"C2"_s}).currentCutId, u"C2"_s);
    EXPECT_FALSE(r.copyWith({.clearCurrentCut = true}).isOpen());

    const CashRegister off = r.copyWith({.isActive = false, .syncStatus = u"pendiente"_s});
    EXPECT_FALSE(off.isActive);
    EXPECT_EQ(off.syncStatus, u"pendiente"_s);
    EXPECT_EQ(off.currentCutId, u"C1"_s);
    EXPECT_EQ(off.id, 4);
    EXPECT_EQ(r.copyWith({.id = 9}).id, 9);
}

TEST(CashRegisterSchema, Ids)
{
    const store::CollectionSchema &s = store::StoreAdapter<CashRegister>::schema();
    EXPECT_EQ(s.name, u"CashRegister"_s);
    EXPECT_EQ(s.id, 8604440459258129516);
    // Property ids are positions in alphabetical order, from branchId at 0 to uid at 7, so a new
    // property shifts the ids of those sorted after it. isOpen has its own slot even though
    // callers never set it.
    const char16_t *names[] = {u"branchId",      u"currentCutId", u"isActive",   u"isOpen",
                               u"lastSyncError", u"name",         u"syncStatus", u"uid"};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(s.propertyId(QStringView(names[i])), i);
    EXPECT_EQ(s.index(u"uid")->id, 8193695471701937315);
    // With unique and replace set, a put whose uid already exists takes the old record's place.
    // Many registers may share a branch, so branchId must not be unique.
    EXPECT_TRUE(s.index(u"uid")->unique && s.index(u"uid")->replace);
    EXPECT_EQ(s.index(u"branchId")->id, 2037049677925728410);
    EXPECT_FALSE(s.index(u"branchId")->unique);
}

using CashRegisterStore = opstest::StoreTest<CashRegister>;

TEST_F(CashRegisterStore, RoundTripKeepsTheTurnAndWritesIsOpen)
{
    CashRegister r{.uid = u"R1"_s,
                   .name = u"Caja"_s,
                   .branchId = u"B"_s,
                   .isActive = false,
                   .currentCutId = u"C1"_s,
                   .syncStatus = u"pendiente"_s,
                   .lastSyncError = u"rechazada"_s};
    const CashRegister back = roundTrip(r);
    EXPECT_EQ(back, r); // put attached the id
    EXPECT_TRUE(back.isOpen());
    // The raw row is checked because the object alone can't show what was written to the isOpen
    // column.
    EXPECT_EQ(rawRow(r.id).boolean(u"isOpen"), true);

    // copyWith carries r.id over, so this put overwrites the same row instead of adding one, and
    // the stored isOpen must follow the cleared cut.
    CashRegister closed = r.copyWith({.clearCurrentCut = true});
    collection().put(closed);
    EXPECT_EQ(rawRow(r.id).boolean(u"isOpen"), false);
    EXPECT_EQ(collection().get(r.id)->currentCutId, std::nullopt);
}

TEST_F(CashRegisterStore, MissingValuesReadAsDefaults)
{
    // Only uid is written, so every other property is missing from the row. Unlike a record read
    // from JSON, which gets "sincronizado", a missing stored status stays nullopt.
    const qint64 id = putRaw([](store::Row &row) { row.setText(u"uid", u"R"_s); });
    const CashRegister r = collection().get(id).value();
    EXPECT_TRUE(r.isActive);
    EXPECT_EQ(r.name, QString());
    EXPECT_EQ(r.branchId, QString());
    EXPECT_EQ(r.currentCutId, std::nullopt);
    EXPECT_EQ(r.syncStatus, std::nullopt);
}

TEST_F(CashRegisterStore, PushSelectionAndSortByName)
{
    std::vector<CashRegister> all = {
        {.uid = u"1"_s, .name = u"Caja B"_s, .syncStatus = u"pendiente"_s},
        {.uid = u"2"_s, .name = u"Caja A"_s},
        {.uid = u"3"_s, .name = u"Caja C"_s, .syncStatus = u"sincronizado"_s},
        {.uid = u"4"_s, .name = u"Caja D"_s, .syncStatus = u"Pendiente"_s},
    };
    collection().putAll(all);

    // Called without a value, the status filter matches "pendiente", and or_ joins it to the null
    // check. Register 4 holds "Pendiente" and is left out, so the comparison is case-sensitive.
    // Filters change the query passed in, hence a fresh query for each question.
    auto push = collection().query();
    CashRegisterQueryFilter::syncStatusEqualTo(push).or_();
    CashRegisterQueryFilter::syncStatusIsNull(push);
    std::vector<QString> uids;
    for (const CashRegister &r : push.findAll())
        uids.push_back(r.uid);
    EXPECT_EQ(uids, (std::vector<QString>{u"1"_s, u"2"_s}));

    auto sorted = collection().query();
    CashRegisterQuerySortBy::sortByName(sorted);
    const auto list = sorted.findAll();
    // An assertion rather than an expectation, because front and back on an empty list would be
    // undefined behaviour.
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(list.front().name, u"Caja A"_s);
    EXPECT_EQ(list.back().name, u"Caja D"_s);

    auto byUid = collection().query();
    EXPECT_EQ(CashRegisterQueryFilter::uidEqualTo(byUid, u"3"_s).findFirst()->name, u"Caja C"_s);
    EXPECT_EQ(cashRegisters(*m_db).count(), 4);
}
