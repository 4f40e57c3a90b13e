/*
 * Pins down how report answers are read when fields are missing, null or of the wrong type. The
 * small readers turn any such value into zero, an empty list or no date instead of failing, and
 * the summary tests show the same tolerance for whole answers. The last tests cover the percentage
 * of change and the list of periods.
 */
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "app/services/report_api.h"

namespace {

Json parse(const char *text)
{
    return Json::parse(text);
}

TEST(ReportReaders, NumbersAreReadTolerantly)
{
    struct Case
    {
        const char *json;
        double num;
        qint64 integer;
    };
    // Numbers may come as JSON numbers or as text, with spaces around them. Integers are cut
    // towards zero: -2.9 gives -2. Text with a comma or a currency sign is refused as a whole, so
    // "1,234.00" gives 0 and not 1.
    const Case cases[] = {
        {"null", 0, 0},         {"12", 12, 12},
        {"-2.9", -2.9, -2},     {"\"12.50\"", 12.5, 12},
        {"\" 7 \"", 7, 7},      {"\"2.9\"", 2.9, 2},
        {"\"41.9\"", 41.9, 41}, {"\"1,234.00\"", 0, 0},
        {"\"12,5\"", 0, 0},     {"\"$1,520.75\"", 0, 0},
        {"\".5\"", 0.5, 0},     {"\"1e3\"", 1000, 1000},
        {"true", 0, 0},         {"\"\"", 0, 0},
        {"[1]", 0, 0},          {"{}", 0, 0},
    };
    for (const Case &c : cases) {
        const Json value = parse(c.json);
        EXPECT_DOUBLE_EQ(rNum(value), c.num) << c.json;
        EXPECT_EQ(rInt(value), c.integer) << c.json;
    }
    EXPECT_EQ(rNum(nullptr), 0);
    EXPECT_EQ(rInt(nullptr), 0);
}

TEST(ReportReaders, NonFiniteReadingsAndHugeIntegersReadAsZero)
{
    // Accepted by the parser but no figure a screen may show.
    for (const char *text : {"\"NaN\"", "\"Infinity\"", "\"-Infinity\"", "\"1e400\""}) {
        EXPECT_EQ(rNum(parse(text)), 0) << text;
        EXPECT_EQ(rInt(parse(text)), 0) << text;
    }
    // JSON text has no literal for infinity, so the value is built directly.
    EXPECT_EQ(rNum(Json(std::numeric_limits<double>::infinity())), 0);
    // Finite, yet beyond what an integer holds: converting it would be undefined.
    for (const char *text : {"\"1e300\"", "1e19", "-1e19", "18446744073709551615"})
        EXPECT_EQ(rInt(parse(text)), 0) << text;
    // The limit belongs to rInt alone: 1e19 is above the qint64 maximum of about 9.22e18, while
    // rNum keeps any finite double.
    EXPECT_EQ(rNum(parse("1e300")), 1e300);
}

TEST(ReportReaders, ListsAndDates)
{
    EXPECT_TRUE(rList(nullptr).empty());
    EXPECT_TRUE(rList(Json()).empty());
    EXPECT_TRUE(rList(Json("x")).empty());
    const std::vector<Json> items = rList(parse(R"([{"a":1}, 3, {"b":2}])"));
    // The 3 is no object and is dropped, so the object with "b" moves up to index 1.
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[1]["b"], 2);

    EXPECT_FALSE(rDate(Json()));
    EXPECT_FALSE(rDate(Json("")));
    EXPECT_FALSE(rDate(Json("ayer")));
    EXPECT_FALSE(rDate(Json(12)));
    const std::optional<DateTime> day = rDate(Json("2024-05-01"));
    ASSERT_TRUE(day);
    EXPECT_EQ(day->year(), 2024);
    for (const char *text : {"2024-05-01T10:30", "2024-05-01 10:30:15.25", "2024-05-01T10:30:00Z",
                             "2024-05-01T10:30:00-06:00"})
        EXPECT_TRUE(rDate(Json(text))) << text;
    // The "Z" has to survive the reading; as local time the same digits would mean another moment.
    EXPECT_TRUE(rDate(Json("2024-05-01T10:30:00Z"))->isUtc());
}

TEST(ReportSummaryModel, PreviousPeriodNullMissingOrEmpty)
{
    const ReportSummary none = ReportSummary::fromJson(parse(R"({"actual":{"ventas":"10"}})"));
    // A missing or null previous period means there is none; an empty object is a period whose
    // figures are all zero.
    EXPECT_FALSE(none.anterior);
    EXPECT_DOUBLE_EQ(none.actual.ventas, 10);
    EXPECT_FALSE(ReportSummary::fromJson(parse(R"({"anterior":null})")).anterior);
    const ReportSummary empty = ReportSummary::fromJson(parse(R"({"anterior":{}})"));
    ASSERT_TRUE(empty.anterior);
    EXPECT_EQ(empty.anterior->ventas, 0);
    EXPECT_EQ(empty.anterior->tickets, 0);

    const ReportSummary bare = ReportSummary::fromJson(Json::object());
    EXPECT_EQ(bare.actual.ventas, 0);
    EXPECT_EQ(bare.actual.tickets, 0);

    const ReportSummary full = ReportSummary::fromJson(parse(
        R"({"actual":{"ventas_brutas":1600,"devoluciones":"79.25","ventas":"1520.75",
            "tickets":"41.9","costo":900,"utilidad":620.75,"margen":40.8,
            "ticket_promedio":37.09,"articulos":"88","compras":null},
            "produccion":null,"rentas":{},"top":[{"nombre":"Arroz"}]})"));
    EXPECT_DOUBLE_EQ(full.actual.ventas, 1520.75);
    EXPECT_DOUBLE_EQ(full.actual.devoluciones, 79.25);
    EXPECT_EQ(full.actual.tickets, 41);
    EXPECT_EQ(full.actual.compras, 0);
    EXPECT_DOUBLE_EQ(full.actual.articulos, 88);
    // has() treats null like a missing key but accepts an empty object. For a missing key, obj()
    // gives an empty object and list() an empty list, so callers need no check of their own.
    EXPECT_FALSE(full.has("produccion"));
    EXPECT_TRUE(full.has("rentas"));
    EXPECT_FALSE(full.has("cuadre"));
    EXPECT_TRUE(full.obj("cuadre").empty());
    EXPECT_TRUE(full.obj("cuadre").is_object());
    EXPECT_TRUE(full.list("sucursales").empty());
    EXPECT_EQ(full.list("top").size(), 1u);
}

TEST(ReportSummaryModel, ChangeAgainstThePreviousPeriod)
{
    // The change is a percentage of the previous value: (1200 - 1000) / 1000 x 100 = 20, and (45 -
    // 50) / 50 x 100 = -10.
    EXPECT_DOUBLE_EQ(*reportChange(1200, 1000), 20);
    EXPECT_DOUBLE_EQ(*reportChange(45, 50), -10);
    EXPECT_DOUBLE_EQ(*reportChange(30, 25), 20);
    // A previous value of zero cannot be divided by, so there is no percentage, just as when no
    // previous value exists.
    EXPECT_FALSE(reportChange(500, 0));
    EXPECT_FALSE(reportChange(500, std::nullopt));
}

TEST(ReportSummaryModel, PeriodsInButtonOrder)
{
    QStringList keys;
    for (const auto &[key, label] : reportPeriods())
        keys << key;
    // The comparison covers the order as well as the keys.
    EXPECT_EQ(keys, (QStringList{"hoy", "semana", "mes", "anio", "historico"}));
    EXPECT_EQ(reportPeriodLabel("anio"), QStringLiteral("Año"));
}

} // namespace
