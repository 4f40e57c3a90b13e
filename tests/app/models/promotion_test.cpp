/*
 * Checks when a promotion applies and how it is read from and written to JSON. The tests build a
 * Promotion from fields or from JSON text, then ask isActiveOn about chosen moments or compare the
 * resulting fields. The fixture sets the process time zone before each test, because the moments
 * made by at() are local times. Conditions that a test leaves unset must let the moment through,
 * so a false answer can be traced to the condition under test.
 */
#include <ctime>

#include <gtest/gtest.h>

#include "app/models/promotion.h"

using namespace Qt::StringLiterals;

namespace {

class PromotionTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The C library may hold on to the zone it read earlier, so tzset has to follow the change
        // of the variable. The setting belongs to the whole process and is not put back after the
        // test.
        qputenv("TZ", "America/Mexico_City");
        tzset();
    }
};

// Noon is the default so that a test about dates alone stays well away from midnight on either
// side.
DateTime at(int year, int month, int day, int hour = 12, int minute = 0, int second = 0)
{
    return DateTime::local(year, month, day, hour, minute, second);
}

// A null pointer leaves that end without a value, which is how the cases below describe a window
// with one end missing.
Promotion withWindow(const char16_t *start, const char16_t *end)
{
    Promotion p;
    if (start)
        p.startTime = QString::fromUtf16(start);
    if (end)
        p.endTime = QString::fromUtf16(end);
    return p;
}

} // namespace

TEST_F(PromotionTest, DisabledIsNeverActive)
{
    Promotion p;
    // A default promotion has no dates, window or weekdays and is active, so the false results
    // below come from isEnabled alone.
    EXPECT_TRUE(p.isActiveOn(at(2025, 5, 1)));
    p.isEnabled = false;
    for (const DateTime &moment : {at(2025, 5, 1), at(2025, 1, 1, 0, 0), at(2030, 12, 31, 23, 59)})
        EXPECT_FALSE(p.isActiveOn(moment));
}

TEST_F(PromotionTest, DailyWindowsIncludingOverMidnight)
{
    struct Case
    {
        const char16_t *start, *end;
        int hour, minute, second;
        bool active;
    };
    // The expected values follow from comparing whole minutes of the day with both ends included.
    // For 22:00 to 02:00 the start is minute 1320 and the end 120; as the start is later, the
    // window wraps and holds from 1320 on or up to 120. Thus 02:00:59 is still minute 120 and
    // inside, while 02:01 is 121 and outside. Equal ends leave one minute open, not the whole day.
    // For 25:00 to 26:00 the range is 1500 to 1560, which 23:00 (1380) does not reach.
    const Case cases[] = {
        {u"22:00", u"02:00", 23, 30, 0, true},
        {u"22:00", u"02:00", 1, 0, 0, true},
        {u"22:00", u"02:00", 2, 0, 0, true},
        {u"22:00", u"02:00", 2, 0, 59, true},
        {u"22:00", u"02:00", 2, 1, 0, false},
        {u"22:00", u"02:00", 12, 0, 0, false},
        {u"22:00", u"02:00", 22, 0, 0, true},
        {u"22:00", u"02:00", 21, 59, 59, false},
        {u"09:00", u"09:00", 9, 0, 0, true},
        {u"09:00", u"09:00", 9, 0, 59, true},
        {u"09:00", u"09:00", 9, 1, 0, false},
        {u"09:00", u"09:00", 8, 59, 59, false},
        {u"08:30:15", u"09:00", 8, 30, 0, true}, // seconds of the window are ignored
        {u"08:30", u"17:00", 8, 29, 59, false},
        {u"9", u"10:00", 3, 0, 0, true},    // no colon: no window at all
        {u"09:00", nullptr, 3, 0, 0, true}, // only one end: no window
        {nullptr, u"10:00", 23, 0, 0, true},
        {u"aa:00", u"10:00", 23, 0, 0, true},  // does not parse: no window
        {u"25:00", u"26:00", 23, 0, 0, false}, // hours are not limited to 0-23
    };
    for (const Case &c : cases) {
        // A failed comparison prints just two booleans, so the trace adds the time that was tried.
        SCOPED_TRACE(testing::Message() << c.hour << ":" << c.minute << ":" << c.second);
        EXPECT_EQ(withWindow(c.start, c.end).isActiveOn(at(2025, 5, 1, c.hour, c.minute, c.second)),
                  c.active);
    }
}

TEST_F(PromotionTest, DateRangeBothEndsInclusive)
{
    Promotion p;
    p.startDate = at(2025, 3, 1, 15, 0); // the time of day does not matter
    p.endDate = at(2025, 3, 31, 0, 0);
    // Whole days are compared: 31 March at 23:59:59 is inside although endDate holds 00:00, and 1
    // March at 00:00 is inside although startDate holds 15:00.
    EXPECT_FALSE(p.isActiveOn(at(2025, 2, 28, 23, 59)));
    EXPECT_TRUE(p.isActiveOn(at(2025, 3, 1, 0, 0)));
    EXPECT_TRUE(p.isActiveOn(at(2025, 3, 31, 23, 59, 59)));
    EXPECT_FALSE(p.isActiveOn(at(2025, 4, 1, 0, 0)));
    EXPECT_FALSE(p.isActiveOn(at(2026, 3, 15))); // not yearly

    // A missing end leaves the range open on that side, so the rule still holds in 2040 but not on
    // the day before it starts.
    Promotion openEnd;
    openEnd.startDate = at(2025, 3, 1);
    EXPECT_TRUE(openEnd.isActiveOn(at(2040, 1, 1)));
    EXPECT_FALSE(openEnd.isActiveOn(at(2025, 2, 28)));
}

TEST_F(PromotionTest, DateRangeUsesTheCalendarDateOfTheZoneItWasReadIn)
{
    // Midnight UTC of 1 March is still 28 February in Mexico City; the rule starts on 1 March.
    const Promotion p =
        Promotion::fromJson(Json::parse(R"({"startDate": "2025-03-01T00:00:00Z"})"));
    // Without a start date the rule would have no date limit, and a date turned into local time
    // would already read 28 February; either would spoil the checks below, so the test stops here.
    ASSERT_TRUE(p.startDate && p.startDate->isUtc());
    // 20:00 in Mexico City is 02:00 UTC on 1 March, already past the instant held in startDate.
    // Comparing instants would answer true; comparing calendar dates gives false.
    EXPECT_FALSE(p.isActiveOn(at(2025, 2, 28, 20, 0)));
    EXPECT_TRUE(p.isActiveOn(at(2025, 3, 1, 0, 30)));
}

TEST_F(PromotionTest, YearlyRangesIgnoreTheYear)
{
    Promotion winter;
    winter.repeatsYearly = true;
    winter.startDate = at(2020, 12, 20);
    winter.endDate = at(2021, 1, 6);
    // Just month and day count. 20 December comes after 6 January, so the range wraps over New
    // Year: a day is inside from 20 December on or up to 6 January. That is why 1 January 2031 is
    // active although endDate is in 2021.
    const std::pair<DateTime, bool> cases[] = {
        {at(2025, 12, 20, 0, 0), true}, {at(2025, 12, 31), true},
        {at(2031, 1, 1), true},         {at(2026, 1, 6, 23, 59), true},
        {at(2026, 1, 7, 0, 0), false},  {at(2025, 12, 19, 23, 59), false},
        {at(2025, 6, 15), false},
    };
    for (const auto &[moment, active] : cases)
        EXPECT_EQ(winter.isActiveOn(moment), active) << moment.toIso8601String().toStdString();

    // With a single date a yearly rule holds on that one day, unlike a rule that is not yearly,
    // where the missing end leaves the range open.
    Promotion valentine;
    valentine.repeatsYearly = true;
    valentine.startDate = at(2024, 2, 14);
    EXPECT_TRUE(valentine.isActiveOn(at(2031, 2, 14, 23, 0)));
    EXPECT_FALSE(valentine.isActiveOn(at(2031, 2, 15)));
    EXPECT_FALSE(valentine.isActiveOn(at(2031, 2, 13)));

    Promotion onlyEnd;
    onlyEnd.repeatsYearly = true;
    onlyEnd.endDate = at(2024, 9, 16);
    EXPECT_TRUE(onlyEnd.isActiveOn(at(2027, 9, 16)));
    EXPECT_FALSE(onlyEnd.isActiveOn(at(2027, 9, 15)));

    // Repeating yearly without dates sets no limit.
    Promotion always;
    always.repeatsYearly = true;
    EXPECT_TRUE(always.isActiveOn(at(2027, 7, 7)));

    Promotion summer; // same-year range
    summer.repeatsYearly = true;
    summer.startDate = at(2020, 7, 1);
    summer.endDate = at(2020, 8, 31);
    EXPECT_TRUE(summer.isActiveOn(at(2029, 8, 31)));
    EXPECT_FALSE(summer.isActiveOn(at(2029, 9, 1)));
}

TEST_F(PromotionTest, Weekdays)
{
    Promotion weekend;
    // Days are numbered from Monday as 1, so 6 is Saturday and 7 is Sunday.
    weekend.weekdays = {6, 7};
    // 3 May 2025 is a Saturday.
    EXPECT_TRUE(weekend.isActiveOn(at(2025, 5, 3)));
    EXPECT_TRUE(weekend.isActiveOn(at(2025, 5, 4)));
    for (int day = 5; day <= 9; ++day)
        EXPECT_FALSE(weekend.isActiveOn(at(2025, 5, day)));
    // An empty weekday list means no limit on the day, not that no day matches; 3 to 9 May covers
    // a full week.
    Promotion everyDay;
    for (int day = 3; day <= 9; ++day)
        EXPECT_TRUE(everyDay.isActiveOn(at(2025, 5, day)));
}

TEST_F(PromotionTest, FromJsonDefaultsForAnEmptyMap)
{
    const Promotion p = Promotion::fromJson(Json::object());
    EXPECT_EQ(p.id, QString());
    EXPECT_EQ(p.name, QString());
    EXPECT_EQ(p.type, PromotionType::fixedPrice);
    EXPECT_TRUE(p.isEnabled);
    EXPECT_FALSE(p.repeatsYearly);
    EXPECT_EQ(p.startDate, std::nullopt);
    EXPECT_EQ(p.endTime, std::nullopt);
    EXPECT_TRUE(p.weekdays.isEmpty());
    EXPECT_TRUE(p.productIds.isEmpty());
    EXPECT_EQ(p.promotionalPrice, 0);
    EXPECT_EQ(p.percentOff, 0);
    EXPECT_EQ(p.buyQuantity, 0);
    EXPECT_EQ(p.payQuantity, 0);
    EXPECT_EQ(p.giftProductId, std::nullopt);
    // A gift that gives no details is one unit at a full discount, so these two defaults are not
    // zero like the other amounts.
    EXPECT_EQ(p.giftQuantity, 1);
    EXPECT_EQ(p.giftDiscountPct, 100);
}

TEST_F(PromotionTest, FromJsonNumbersListsAndTypes)
{
    // Numbers may come as text or with decimals and are cut toward zero, so 3.7 gives 3. In the
    // lists, null and empty entries are dropped, and the product id 5 becomes text. A null
    // giftQuantity falls back to its default of 1, not to 0.
    const Promotion p = Promotion::fromJson(Json::parse(R"({
        "id": "promo-1", "name": "2x1", "type": "buyXPayY", "isEnabled": false,
        "repeatsYearly": true, "weekdays": ["6", null, 7.0], "productIds": ["p1", "", 5],
        "promotionalPrice": "12.5", "percentOff": 10, "buyQuantity": 3.7, "payQuantity": "-1.9",
        "giftProductId": "g1", "giftQuantity": null, "giftDiscountPct": 50})"));
    EXPECT_EQ(p.id, u"promo-1"_s);
    EXPECT_EQ(p.name, u"2x1"_s);
    EXPECT_EQ(p.type, PromotionType::buyXPayY);
    EXPECT_FALSE(p.isEnabled);
    EXPECT_TRUE(p.repeatsYearly);
    EXPECT_EQ(p.weekdays, (QList<qint64>{6, 7}));
    EXPECT_EQ(p.productIds, (QStringList{u"p1"_s, u"5"_s}));
    EXPECT_EQ(p.promotionalPrice, 12.5);
    EXPECT_EQ(p.percentOff, 10);
    EXPECT_EQ(p.buyQuantity, 3);
    EXPECT_EQ(p.payQuantity, -1); // toward zero
    EXPECT_EQ(p.giftProductId, u"g1"_s);
    EXPECT_EQ(p.giftQuantity, 1);
    EXPECT_EQ(p.giftDiscountPct, 50);

    // An unknown type silently becomes fixedPrice, so a name that the writer and the reader spell
    // differently would show here for the other three types.
    for (const PromotionType type : {PromotionType::fixedPrice, PromotionType::percentOff,
                                     PromotionType::buyXPayY, PromotionType::buyXGetY}) {
        Json map = Json::object();
        map["type"] = json::fromQString(name(type));
        EXPECT_EQ(Promotion::fromJson(map).type, type);
    }
    EXPECT_EQ(name(PromotionType::buyXGetY), u"buyXGetY"_s);
    EXPECT_EQ(Promotion::fromJson(Json::parse(R"({"type": "compra_x_paga_y"})")).type,
              PromotionType::fixedPrice);
    EXPECT_EQ(Promotion::fromJson(Json::parse(R"({"startDate": "mañana"})")).startDate,
              std::nullopt);
}

TEST_F(PromotionTest, FromJsonFailures)
{
    // Text, flags, dates and lists are not converted from another JSON type: "true" and 0 are
    // refused as booleans.
    for (const char *text :
         {R"({"id": 5})", R"({"name": false})", R"({"type": 1})", R"({"isEnabled": "true"})",
          R"({"repeatsYearly": 0})", R"({"startDate": 20250101})", R"({"endTime": 900})",
          R"({"weekdays": "6,7"})", R"({"productIds": "p1"})", R"({"giftProductId": 3})"}) {
        SCOPED_TRACE(text);
        EXPECT_THROW(Promotion::fromJson(Json::parse(text)), JsonTypeError);
    }
    // Numeric fields fail with a different error, even for a JSON boolean, so callers can tell the
    // two cases apart.
    for (const char *text : {R"({"weekdays": [6, "sábado"]})", R"({"promotionalPrice": "gratis"})",
                             R"({"buyQuantity": "NaN"})", R"({"giftDiscountPct": true})"}) {
        SCOPED_TRACE(text);
        EXPECT_THROW(Promotion::fromJson(Json::parse(text)), NumberFormatError);
    }
}

TEST_F(PromotionTest, ToJsonWritesEveryKeyInOrderAndReadsBack)
{
    Promotion p;
    p.id = u"p-9"_s;
    p.name = u"Navidad"_s;
    p.type = PromotionType::buyXGetY;
    p.repeatsYearly = true;
    // One date is local and the other UTC, to show that the text keeps the difference: without a
    // suffix for the first, with Z for the second.
    p.startDate = DateTime::local(2024, 12, 20, 8, 30);
    p.endDate = DateTime::utc(2025, 1, 6);
    p.startTime = u"08:00"_s;
    p.weekdays = {1, 5};
    p.productIds = {u"a"_s, u"b"_s};
    p.promotionalPrice = 10;
    p.buyQuantity = 2;
    p.giftProductId = u"g"_s;
    p.giftQuantity = 3;
    // Comparing the whole text fixes the key order, the null for an unset endTime, and the
    // trailing .0 that separates decimal fields from whole-number ones.
    EXPECT_EQ(
        json::dump(p.toJson()),
        uR"({"id":"p-9","name":"Navidad","type":"buyXGetY","isEnabled":true,"repeatsYearly":true,)"
        uR"("startDate":"2024-12-20T08:30:00.000","endDate":"2025-01-06T00:00:00.000Z",)"
        uR"("startTime":"08:00","endTime":null,"weekdays":[1,5],"productIds":["a","b"],)"
        uR"("promotionalPrice":10.0,"percentOff":0.0,"buyQuantity":2,"payQuantity":0,)"
        uR"("giftProductId":"g","giftQuantity":3,"giftDiscountPct":100.0})"_s);

    const Promotion back = Promotion::fromJson(json::parse(json::dump(p.toJson())));
    EXPECT_EQ(back.startDate, p.startDate);
    EXPECT_EQ(back.endDate, p.endDate);
    EXPECT_EQ(back.toJson(), p.toJson());
    // The implicit conversion must give the same object as toJson(), so both ways of encoding
    // agree.
    Json encoded = p;
    EXPECT_EQ(encoded, p.toJson());
}
