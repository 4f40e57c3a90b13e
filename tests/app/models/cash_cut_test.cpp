/*
 * Checks a register's cash cut from server JSON to database and back. CashCut::fromJson is lenient
 * with amounts but strict with identity, texts and dates, and toJson replaces several nulls with
 * zeros or empty texts, so a trip through JSON loses distinctions that the store keeps. The store
 * tests share the StoreTest fixture, which supplies the collection, a round trip and raw rows. The
 * last test combines the query filters to find the open cut of a register or branch. Expected UTC
 * times need useMexicoCityTime() to be called first.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "app/models/cash_cut_schema.h"
#include "operation_records_helpers.h"

using namespace Qt::StringLiterals;
using opstest::parse;

namespace {

// Starts from the two keys the reader insists on and merges the extra ones over them, so each case
// shows only what it varies. A repeated key takes the value from extra.
Json cutJson(const char *extra)
{
    Json json = parse(R"({"uid":"C1","abierto_en":"2025-03-01T16:00:00Z"})");
    json.update(parse(extra));
    return json;
}

// An open cut with its closing fields left null. The opening time is local, so its UTC text
// depends on the time zone in force.
CashCut openCut()
{
    return CashCut{.uid = u"C1"_s,
                   .registerId = u"R1"_s,
                   .branchId = u"B1"_s,
                   .openedAt = DateTime::local(2025, 3, 1, 10),
                   .openingAmount = 150.5,
                   .openedByUserId = u"U1"_s,
                   .syncStatus = u"pendiente"_s};
}

} // namespace

// A cut is open unless something says exactly otherwise: a boolean false in "esta_abierto" or the
// text "closed" in "status". Either is enough, even when the other says open. Near matches such as
// "Closed", the text "false" or the number 0 leave it open.
TEST(CashCutJson, Status)
{
    const struct
    {
        const char *extra;
        CashCutStatus status;
    } cases[] = {
        {"{}", CashCutStatus::open},
        {R"({"esta_abierto":false})", CashCutStatus::closed},
        {R"({"esta_abierto":true})", CashCutStatus::open},
        {R"({"esta_abierto":true,"status":"closed"})", CashCutStatus::closed},
        {R"({"status":"closed"})", CashCutStatus::closed},
        {R"({"status":"Closed"})", CashCutStatus::open},
        {R"({"esta_abierto":"false"})", CashCutStatus::open},
        {R"({"esta_abierto":0})", CashCutStatus::open},
    };
    for (const auto &c : cases)
        EXPECT_EQ(CashCut::fromJson(cutJson(c.extra)).status, c.status) << c.extra;
}

// An unreadable opening amount becomes 0, but an unreadable closing amount becomes null, since 0
// is a real closing amount. Text is accepted with spaces around it, non-finite values count as
// unreadable, and a null moves the search on to the English alias.
TEST(CashCutJson, AmountsFromTheirTextForm)
{
    const struct
    {
        const char *extra;
        double opening;
        std::optional<double> closing;
    } cases[] = {
        {"{}", 0, std::nullopt},
        {R"({"monto_inicial":"150.50","monto_final":"abc"})", 150.5, std::nullopt},
        {R"({"monto_inicial":"abc","monto_final":0})", 0, 0.0},
        {R"({"monto_inicial":" 20 ","monto_final":"480.25"})", 20, 480.25},
        {R"({"monto_inicial":"NaN","monto_final":"Infinity"})", 0, std::nullopt},
        {R"({"monto_inicial":null,"openingAmount":7,"closingAmount":8})", 7, 8.0},
        {R"({"monto_inicial":true})", 0, std::nullopt},
    };
    for (const auto &c : cases) {
        const CashCut cut = CashCut::fromJson(cutJson(c.extra));
        EXPECT_EQ(cut.openingAmount, c.opening) << c.extra;
        EXPECT_EQ(cut.closingAmount, c.closing) << c.extra;
    }
}

TEST(CashCutJson, ReadsTheServerAmountsAndDates)
{
    const CashCut cut = CashCut::fromJson(parse(R"({
        "uid":"C1","caja_uid":"R1","sucursal_uid":"B1","abierto_en":"2025-03-01T10:00:00",
        "cerrado_en":"2025-03-01T22:30:00Z","monto_inicial":100,"monto_final":"480",
        "total_ventas":390.5,"efectivo_esperado":"490.5","diferencia":-10.5,
        "abierto_por_uid":"U1","cerrado_por_uid":"","notas":"sin novedad","esta_abierto":false})"));
    EXPECT_EQ(cut.registerId, u"R1"_s);
    EXPECT_EQ(cut.branchId, u"B1"_s);
    EXPECT_FALSE(cut.openedAt.isUtc()); // no zone: local time
    // The trailing Z makes this a UTC time, while the opening time without a zone is taken as
    // local.
    EXPECT_EQ(cut.closedAt, DateTime::utc(2025, 3, 1, 22, 30));
    EXPECT_EQ(cut.closingAmount, 480.0);
    EXPECT_EQ(cut.cashSalesTotal, 390.5);
    EXPECT_EQ(cut.expectedAmount, 490.5);
    EXPECT_EQ(cut.varianceAmount, -10.5);
    EXPECT_EQ(cut.openedByUserId, u"U1"_s);
    EXPECT_EQ(cut.closedByUserId, QString()); // an empty text, not null
    EXPECT_EQ(cut.notes, u"sin novedad"_s);
    EXPECT_EQ(cut.status, CashCutStatus::closed);
    EXPECT_EQ(cut.id, store::kAutoIncrement);
    EXPECT_EQ(cut.syncStatus, u"sincronizado"_s);
}

// Two kinds of failure are kept apart: an absent or wrongly typed value throws JsonTypeError,
// while a text that does not parse as a date throws std::invalid_argument. An optional field such
// as "cerrado_en" still fails when its text is not a date.
TEST(CashCutJson, ReaderFailures)
{
    const char *cases[] = {
        R"({"abierto_en":"2025-03-01T10:00:00Z"})",
        R"({"uid":"C1"})",
        R"({"uid":"C1","abierto_en":5})",
        R"({"uid":"C1","abierto_en":"2025-03-01T10:00:00Z","caja_uid":3})",
        R"({"uid":"C1","abierto_en":"2025-03-01T10:00:00Z","notas":[]})",
    };
    for (const char *json : cases)
        EXPECT_THROW(CashCut::fromJson(parse(json)), JsonTypeError) << json;
    EXPECT_THROW(CashCut::fromJson(parse(R"({"uid":"C1","abierto_en":"ayer"})")),
                 std::invalid_argument);
    EXPECT_THROW(CashCut::fromJson(cutJson(R"({"cerrado_en":"luego"})")), std::invalid_argument);
}

TEST(CashCutJson, OpenCutWritesZerosAndEmptyTexts)
{
    // Has to come before the dump: 10:00 local becomes 16:00 UTC only in a zone six hours behind.
    opstest::useMexicoCityTime();
    // The null amounts go out as 0 and the null texts as "", but the closing date stays null. The
    // sync status is local and is not written.
    EXPECT_EQ(json::dump(openCut().toJson()),
              uR"({"uid":"C1","caja_uid":"R1","sucursal_uid":"B1","monto_inicial":150.5,)"
              uR"("monto_final":0,"total_ventas":0,"abierto_en":"2025-03-01T16:00:00.000Z",)"
              uR"("cerrado_en":null,"esta_abierto":true,"abierto_por_uid":"U1",)"
              uR"("cerrado_por_uid":"","notas":""})"_s);
}

TEST(CashCutJson, ClosedCutRoundTrip)
{
    opstest::useMexicoCityTime();
    const CashCut closed = openCut().copyWith({.closedAt = DateTime::local(2025, 3, 1, 22, 15),
                                               .closingAmount = 480.0,
                                               .closedByUserId = u"U2"_s,
                                               .notes = u"cuadra"_s,
                                               .status = CashCutStatus::closed});
    const Json json = closed.toJson();
    // A real amount is written as 480.0, whereas an unset one goes out as a plain 0.
    EXPECT_EQ(json::dump(json["monto_final"]), u"480.0"_s);
    // 22:15 local plus six hours falls on the next day, so the date changes along with the hour.
    EXPECT_EQ(json["cerrado_en"], "2025-03-02T04:15:00.000Z");
    EXPECT_EQ(json["esta_abierto"], false);
    EXPECT_FALSE(json.contains("efectivo_esperado"));

    const CashCut back = CashCut::fromJson(json);
    // Dates are written in UTC, so the trip is checked by instant and not by the local form that
    // the original had.
    EXPECT_TRUE(back.openedAt.isAtSameMomentAs(closed.openedAt));
    EXPECT_TRUE(back.closedAt->isAtSameMomentAs(*closed.closedAt));
    EXPECT_EQ(back.openingAmount, 150.5);
    EXPECT_EQ(back.closingAmount, 480.0);
    EXPECT_EQ(back.cashSalesTotal, 0.0); // the writer's 0 comes back as a number
    EXPECT_EQ(back.closedByUserId, u"U2"_s);
    EXPECT_EQ(back.notes, u"cuadra"_s);
    EXPECT_EQ(back.status, CashCutStatus::closed);
}

// An empty argument yields an equal cut, and fields that are not named, like the notes here, carry
// over.
TEST(CashCutCopy, ReplacesOnlyWhatIsGiven)
{
    CashCut cut = openCut();
    cut.notes = u"turno matutino"_s;
    EXPECT_EQ(cut.copyWith({}), cut);

    CashCut onlyStatus = cut;
    onlyStatus.status = CashCutStatus::closed;
    EXPECT_EQ(cut.copyWith({.status = CashCutStatus::closed}), onlyStatus);
    EXPECT_EQ(cut.copyWith({.closingAmount = 10.0}).notes, u"turno matutino"_s);
    EXPECT_EQ(cut.copyWith({.id = 3}).id, 3);
    EXPECT_EQ(cut.copyWith({.syncStatus = u"sincronizado"_s}).syncStatus, u"sincronizado"_s);
}

TEST(CashCutSchema, Ids)
{
    const store::CollectionSchema &s = store::StoreAdapter<CashCut>::schema();
    EXPECT_EQ(s.name, u"CashCut"_s);
    EXPECT_EQ(s.id, 5390823718069815686);
    EXPECT_EQ(s.propertyId(u"branchId"), 0);
    EXPECT_EQ(s.propertyId(u"openedAt"), 8);
    EXPECT_EQ(s.propertyId(u"status"), 12);
    EXPECT_EQ(s.propertyId(u"varianceAmount"), 15);
    // These index ids match those of the same-named indexes in the other collections, so an index
    // id does not depend on its collection.
    EXPECT_EQ(s.index(u"uid")->id, 8193695471701937315);
    EXPECT_EQ(s.index(u"registerId")->id, 3516528787501022554);
    EXPECT_EQ(s.index(u"branchId")->id, 2037049677925728410);
}

using CashCutStore = opstest::StoreTest<CashCut>;

// The store keeps null, zero and empty text as three different values, which the JSON form does
// not.
TEST_F(CashCutStore, RoundTripKeepsNullsApartFromZero)
{
    CashCut open = openCut();
    const CashCut back = roundTrip(open);
    EXPECT_EQ(back, open);
    EXPECT_EQ(back.closingAmount, std::nullopt);
    EXPECT_EQ(back.closedAt, std::nullopt);
    EXPECT_EQ(back.notes, std::nullopt);

    // The last argument is 7 microseconds, so the equality below also shows that times are not cut
    // to milliseconds.
    CashCut closed = openCut().copyWith({.closedAt = DateTime::local(2025, 3, 1, 22, 0, 0, 0, 7),
                                         .closingAmount = 0.0,
                                         .closedByUserId = QString(),
                                         .status = CashCutStatus::closed});
    closed.expectedAmount = 12.5;
    closed.cashSalesTotal = 0;
    closed.varianceAmount = -12.5;
    const CashCut closedBack = roundTrip(closed);
    EXPECT_EQ(closedBack, closed);
    EXPECT_EQ(closedBack.closedByUserId, QString());
}

TEST_F(CashCutStore, MissingAndForeignValues)
{
    // Stores a row with just a uid and a status byte that matches no known status, to see what the
    // adapter makes of the gaps.
    const qint64 id = putRaw([](store::Row &row) {
        row.setText(u"uid", u"C"_s);
        row.setByteEnum(u"status", 7);
    });
    const CashCut cut = collection().get(id).value();
    // An unknown status byte reads as open instead of failing.
    EXPECT_EQ(cut.status, CashCutStatus::open);
    // An absent amount reads as NaN here, where the JSON reader gives 0. NaN is not equal to
    // itself, hence isnan.
    EXPECT_TRUE(std::isnan(cut.openingAmount));
    // An absent required date becomes the epoch in local form, while an absent optional text stays
    // null.
    EXPECT_EQ(cut.openedAt, DateTime::fromMicrosecondsSinceEpoch(0));
    EXPECT_FALSE(cut.openedAt.isUtc());
    EXPECT_EQ(cut.registerId, QString());
    EXPECT_EQ(cut.closedByUserId, std::nullopt);
}

TEST_F(CashCutStore, FindsTheOpenTurnOfARegisterAndOfABranch)
{
    const DateTime nine = DateTime::local(2025, 3, 1, 9);
    // Cut 4 belongs to register "r1" in lower case, and cut 1 is the only closed one. Together
    // they show that the register filter is case sensitive and that the status filter takes
    // effect.
    std::vector<CashCut> cuts = {
        {.uid = u"1"_s,
         .registerId = u"R1"_s,
         .branchId = u"B"_s,
         .openedAt = nine,
         .status = CashCutStatus::closed},
        {.uid = u"2"_s, .registerId = u"R1"_s, .branchId = u"B"_s, .openedAt = nine.addDays(1)},
        {.uid = u"3"_s, .registerId = u"R2"_s, .branchId = u"B"_s, .openedAt = nine.addDays(2)},
        {.uid = u"4"_s, .registerId = u"r1"_s, .branchId = u"B"_s, .openedAt = nine},
    };
    collection().putAll(cuts);

    auto q = collection().query();
    CashCutQueryFilter::registerIdEqualTo(q, u"R1"_s);
    // With no value given, the filter asks for open cuts.
    CashCutQueryFilter::statusEqualTo(q);
    const auto open = q.findAll();
    ASSERT_EQ(open.size(), 1u);
    EXPECT_EQ(open[0].uid, u"2"_s);

    // The bound is included: a cut opened exactly then is found.
    const auto latestAt = [this](const DateTime &when) {
        auto b = collection().query();
        CashCutQueryFilter::branchIdEqualTo(b, u"B"_s);
        CashCutQueryFilter::statusEqualTo(b);
        CashCutQueryFilter::openedAtLessThan(b, when);
        CashCutQuerySortBy::sortByOpenedAtDesc(b);
        const auto first = b.findFirst();
        return first ? first->uid : QString();
    };
    // Cuts 2 and 4 both qualify here; the sort picks 2, opened a day later.
    EXPECT_EQ(latestAt(nine.addDays(1)), u"2"_s);
    EXPECT_EQ(latestAt(nine.addDays(3)), u"3"_s);
    EXPECT_EQ(latestAt(nine), u"4"_s);
    // One microsecond before the earliest opening nothing is left.
    EXPECT_EQ(latestAt(nine.addMicroseconds(-1)), QString());

    auto pending = collection().query();
    CashCutQueryFilter::syncStatusEqualTo(pending).or_();
    CashCutQueryFilter::syncStatusIsNull(pending);
    // None of the four cuts sets a sync status, so a cut is due for pushing from the moment it is
    // created.
    EXPECT_EQ(pending.count(), 4);
    auto byUid = collection().query();
    EXPECT_EQ(CashCutQueryFilter::uidEqualTo(byUid, u"3"_s).findFirst()->registerId, u"R2"_s);
    EXPECT_EQ(cashCuts(*m_db).count(), 4);
}
