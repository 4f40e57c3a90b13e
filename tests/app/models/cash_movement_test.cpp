/*
 * Checks cash movements, the income and expenses recorded against a cut, from server JSON to the
 * store and its queries. The direction is held in the type alone, and the amount of an expense
 * stays positive in both forms. CashMovement::fromJson treats unknown types as income and
 * unreadable amounts as 0, but it refuses an entry without uid or date. The store tests use the
 * StoreTest fixture for round trips, raw rows and filtered queries.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "app/models/cash_movement_schema.h"
#include "operation_records_helpers.h"

using namespace Qt::StringLiterals;
using opstest::parse;

namespace {

// Supplies the required uid and date, then lays the extra keys over them.
Json movementJson(const char *extra)
{
    Json json = parse(R"({"uid":"M1","creado_en":"2025-03-01T16:00:00Z"})");
    json.update(parse(extra));
    return json;
}

// The shared sample: an expense with a positive amount and a local time, so tests that compare its
// UTC text set the time zone first.
CashMovement expense()
{
    return CashMovement{.uid = u"M1"_s,
                        .branchId = u"B1"_s,
                        .registerId = u"R1"_s,
                        .cashCutId = u"C1"_s,
                        .createdAt = DateTime::local(2025, 3, 1, 10, 5),
                        .amount = 25.5,
                        .reason = u"Garrafón de agua"_s,
                        .createdByUserId = u"U1"_s,
                        .type = CashMovementType::expense,
                        .syncStatus = u"pendiente"_s};
}

} // namespace

// Either key can make a movement an expense: "salida" under "tipo" or "expense" under "type". In
// the fifth row "entrada" does not win over "expense". The match is exact, so other spellings,
// other kinds and an empty entry all give income.
TEST(CashMovementJson, Type)
{
    const struct
    {
        const char *extra;
        CashMovementType type;
    } cases[] = {
        {R"({"tipo":"salida"})", CashMovementType::expense},
        {R"({"tipo":"entrada"})", CashMovementType::income},
        {"{}", CashMovementType::income},
        {R"({"tipo":"SALIDA"})", CashMovementType::income},
        {R"({"tipo":"entrada","type":"expense"})", CashMovementType::expense},
        {R"({"type":"expense"})", CashMovementType::expense},
        {R"({"type":"Expense"})", CashMovementType::income},
        {R"({"tipo":1})", CashMovementType::income},
    };
    for (const auto &c : cases)
        EXPECT_EQ(CashMovement::fromJson(movementJson(c.extra)).type, c.type) << c.extra;
}

// Numbers and numeric texts are both read. Words, infinities and an absent key give 0, never a
// failure.
TEST(CashMovementJson, Amount)
{
    const struct
    {
        const char *extra;
        double amount;
    } cases[] = {
        {R"({"monto":"25.5"})", 25.5},  {R"({"monto":40})", 40},
        {R"({"monto":"cuarenta"})", 0}, {"{}", 0},
        {R"({"amount":"3"})", 3},       {R"({"monto":"-Infinity"})", 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(CashMovement::fromJson(movementJson(c.extra)).amount, c.amount) << c.extra;
}

TEST(CashMovementJson, ReadsAliasesAndFailsWithoutUidOrDate)
{
    const CashMovement m = CashMovement::fromJson(parse(R"({"uid":"M","branchId":"B",
        "registerId":"R","cashCutId":"C","createdAt":"2025-03-01T10:00:00","reason":"x",
        "createdByUserId":"U"})"));
    EXPECT_EQ(m.branchId, u"B"_s);
    EXPECT_EQ(m.registerId, u"R"_s);
    EXPECT_EQ(m.cashCutId, u"C"_s);
    // The date has no zone, so it is read as local time.
    EXPECT_EQ(m.createdAt, DateTime::local(2025, 3, 1, 10));
    EXPECT_EQ(m.reason, u"x"_s);
    EXPECT_EQ(m.createdByUserId, u"U"_s);
    EXPECT_EQ(m.syncStatus, u"sincronizado"_s);
    EXPECT_EQ(m.id, store::kAutoIncrement);

    EXPECT_THROW(CashMovement::fromJson(parse(R"({"creado_en":"2025-03-01"})")), JsonTypeError);
    EXPECT_THROW(CashMovement::fromJson(parse(R"({"uid":"M"})")), JsonTypeError);
    // A reason of the wrong kind fails, although the amount in the same entry would have been
    // forgiven.
    EXPECT_THROW(CashMovement::fromJson(movementJson(R"({"razon":5})")), JsonTypeError);
    // A text that is not a date raises std::invalid_argument, a different type from the one for
    // absent or mistyped values, so a caller must catch both.
    EXPECT_THROW(CashMovement::fromJson(parse(R"({"uid":"M","creado_en":"hoy"})")),
                 std::invalid_argument);
}

TEST(CashMovementJson, ExpenseWritesItsPositiveAmountAndSalida)
{
    // Fixes the offset at six hours for this date, which turns 10:05 local into 16:05 UTC in the
    // text below.
    opstest::useMexicoCityTime();
    EXPECT_EQ(json::dump(expense().toJson()),
              uR"({"uid":"M1","sucursal_uid":"B1","caja_uid":"R1","corte_uid":"C1",)"
              uR"("monto":25.5,"razon":"Garrafón de agua","tipo":"salida",)"
              uR"("creado_por_usuario_uid":"U1","creado_en":"2025-03-01T16:05:00.000Z"})"_s);

    const CashMovement back = CashMovement::fromJson(expense().toJson());
    EXPECT_EQ(back.type, CashMovementType::expense);
    EXPECT_EQ(back.amount, 25.5);
    // Compared as instants, because the date was written in UTC and the sample holds a local time.
    EXPECT_TRUE(back.createdAt.isAtSameMomentAs(expense().createdAt));

    CashMovement income = expense();
    income.type = CashMovementType::income;
    EXPECT_EQ(income.toJson()["tipo"], "entrada");
}

// Changing the id leaves all other fields alone, and an empty argument gives an equal movement.
TEST(CashMovementCopy, OnlyTheId)
{
    const CashMovement m = expense();
    CashMovement expected = m;
    expected.id = 12;
    EXPECT_EQ(m.copyWith({.id = 12}), expected);
    EXPECT_EQ(m.copyWith({}), m);
}

// Properties are numbered from 0 by name, so "uid", the last in the alphabet here, gets 10.
TEST(CashMovementSchema, Ids)
{
    const store::CollectionSchema &s = store::StoreAdapter<CashMovement>::schema();
    EXPECT_EQ(s.name, u"CashMovement"_s);
    EXPECT_EQ(s.id, -8008726333504533645);
    EXPECT_EQ(s.propertyId(u"amount"), 0);
    EXPECT_EQ(s.propertyId(u"type"), 9);
    EXPECT_EQ(s.propertyId(u"uid"), 10);
    EXPECT_EQ(s.index(u"uid")->id, 8193695471701937315);
    EXPECT_EQ(s.index(u"branchId")->id, 2037049677925728410);
    EXPECT_EQ(s.index(u"registerId")->id, 3516528787501022554);
    EXPECT_EQ(s.index(u"cashCutId")->id, -5021401784853086420);
    EXPECT_EQ(s.index(u"createdAt")->id, -3433535483987302584);
    // The date index is of kind Value, unlike the Hash index on a branch's uid, and case has no
    // meaning for it.
    EXPECT_EQ(s.index(u"createdAt")->kind, store::IndexKind::Value);
    EXPECT_FALSE(s.index(u"createdAt")->caseSensitive);
}

using CashMovementStore = opstest::StoreTest<CashMovement>;

TEST_F(CashMovementStore, RoundTripAndForeignType)
{
    CashMovement m = expense();
    m.lastSyncError = u"rechazado"_s;
    const CashMovement back = roundTrip(m);
    EXPECT_EQ(back, m);

    // This row holds only a type byte that matches no known type. It reads as income, the same
    // fallback as in the JSON reader, while the absent amount reads as NaN rather than 0.
    const qint64 id = putRaw([](store::Row &row) { row.setByteEnum(u"type", 5); });
    const CashMovement foreign = collection().get(id).value();
    EXPECT_EQ(foreign.type, CashMovementType::income);
    EXPECT_TRUE(std::isnan(foreign.amount));
    EXPECT_EQ(foreign.uid, QString());
}

TEST_F(CashMovementStore, TurnCountNewestFirstAndPush)
{
    const DateTime t = DateTime::local(2025, 3, 1, 9);
    // Stored in the order 1, 2, 3 but dated 1, 3, 2, so the descending sort has to return 2, 3, 1
    // and cannot pass by insertion order.
    std::vector<CashMovement> all = {
        {.uid = u"1"_s, .cashCutId = u"C1"_s, .createdAt = t, .syncStatus = u"sincronizado"_s},
        {.uid = u"2"_s, .cashCutId = u"C1"_s, .createdAt = t.addDays(2)},
        {.uid = u"3"_s,
         .cashCutId = u"C2"_s,
         .createdAt = t.addDays(1),
         .syncStatus = u"pendiente"_s},
    };
    collection().putAll(all);

    auto turn = collection().query();
    EXPECT_EQ(CashMovementQueryFilter::cashCutIdEqualTo(turn, u"C1"_s).count(), 2);

    auto newest = collection().query();
    CashMovementQuerySortBy::sortByCreatedAtDesc(newest);
    std::vector<QString> order;
    for (const CashMovement &m : newest.findAll())
        order.push_back(m.uid);
    EXPECT_EQ(order, (std::vector<QString>{u"2"_s, u"3"_s, u"1"_s}));

    auto push = collection().query();
    // Selects movement 3, marked as pending, and movement 2, which keeps its initial status;
    // movement 1 is already synchronized.
    CashMovementQueryFilter::syncStatusEqualTo(push).or_();
    CashMovementQueryFilter::syncStatusIsNull(push);
    EXPECT_EQ(push.count(), 2);

    auto byUid = collection().query();
    EXPECT_EQ(CashMovementQueryFilter::uidEqualTo(byUid, u"3"_s).findFirst()->cashCutId, u"C2"_s);
    EXPECT_EQ(cashMovements(*m_db).count(), 3);
}
