/*
 * Checks a date and time value that holds an instant in microseconds together with a flag for UTC
 * or local time. The tests go through its ISO 8601 writer and reader, its calendar fields, day
 * arithmetic, comparison and conversion to and from QDateTime. Local results depend on the
 * process's TZ variable, so the fixture pins the zone before each test and puts the earlier one
 * back afterwards. Expected instants are mostly given in UTC, which no zone change affects.
 */
#include <gtest/gtest.h>

#include <ctime>
#include <stdexcept>

#include "platform/core/clock.h"
#include "platform/core/date_time.h"

namespace {

// Every case runs in a fixed zone, restored afterwards. Mexico City kept daylight saving time
// until 2022 (2021: 2021-04-04 02:00 -> 03:00 and 2021-10-31 02:00 -> 01:00) and is UTC-6 since.
class DateTimeTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // Whether TZ was set is kept apart from its value, because an unset variable and an empty
        // one both read as empty but can select different zones.
        m_hadZone = qEnvironmentVariableIsSet("TZ");
        m_previousZone = qgetenv("TZ");
        useZone("America/Mexico_City");
    }

    void TearDown() override
    {
        if (m_hadZone)
            qputenv("TZ", m_previousZone);
        else
            qunsetenv("TZ");
        // The C library caches the zone, so it must read the variable again once it has been
        // restored.
        tzset();
        // Removes the clock that a test may have installed, even when that test stopped early.
        Clock::setForTesting(nullptr);
    }

    static void useZone(const char *zone)
    {
        // The variable has to be set before tzset(), which is what makes the C library take it up.
        qputenv("TZ", zone);
        tzset();
    }

    // Gives the instant for UTC fields, so a local case can be stated as wall time plus offset:
    // 10:00 in Mexico City is utcMicros(..., 16).
    static qint64 utcMicros(int year, int month, int day, int hour = 0, int minute = 0,
                            int second = 0, int millisecond = 0, int microsecond = 0)
    {
        return DateTime::utc(year, month, day, hour, minute, second, millisecond, microsecond)
            .microsecondsSinceEpoch();
    }

private:
    bool m_hadZone = false;
    QByteArray m_previousZone;
};

TEST_F(DateTimeTest, WritesIso8601WithMicrosecondsOnlyWhenNotZero)
{
    // Three decimals are always written, and six once the microsecond part is not zero: 7
    // microseconds give .000007. Years outside four digits get a sign and six digits. UTC values
    // end in Z, local ones carry no suffix, and 10:00 UTC turned local reads 04:00.
    const struct
    {
        DateTime value;
        const char *expected;
    } cases[] = {
        {DateTime::utc(2024, 5, 1, 10), "2024-05-01T10:00:00.000Z"},
        {DateTime::local(2024, 5, 1, 10), "2024-05-01T10:00:00.000"},
        {DateTime::local(2024, 5, 1, 10, 0, 0, 123, 456), "2024-05-01T10:00:00.123456"},
        {DateTime::local(2024, 5, 1, 10, 0, 0, 0, 7), "2024-05-01T10:00:00.000007"},
        {DateTime::utc(2024, 12, 31, 23, 59, 59, 999), "2024-12-31T23:59:59.999Z"},
        {DateTime::utc(2024, 5, 1, 10).toLocal(), "2024-05-01T04:00:00.000"},
        {DateTime::local(2024, 5, 1, 22).toUtc(), "2024-05-02T04:00:00.000Z"},
        {DateTime::fromMicrosecondsSinceEpoch(-1, true), "1969-12-31T23:59:59.999999Z"},
        {DateTime::utc(5), "0005-01-01T00:00:00.000Z"},
        {DateTime::utc(-1, 3, 2), "-0001-03-02T00:00:00.000Z"},
        {DateTime::utc(10000), "+010000-01-01T00:00:00.000Z"},
        {DateTime::utc(-12345), "-012345-01-01T00:00:00.000Z"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.value.toIso8601String(), QString::fromLatin1(c.expected)) << c.expected;
}

TEST_F(DateTimeTest, ReadsIso8601Forms)
{
    // An offset is applied and then forgotten: 10:00+05:30 becomes 04:30 with the UTC flag set,
    // and 23:30-06 falls on the next day at 05:30. Without a zone the text is local, so a bare
    // date is midnight there, 06:00 UTC. Decimals past the sixth are dropped, and a comma serves
    // as well as a point.
    const struct
    {
        const char *text;
        qint64 micros;
        bool isUtc;
    } cases[] = {
        {"2024-05-01", utcMicros(2024, 5, 1, 6), false}, // no zone: local time
        {"2024-05-01T10:00:00", utcMicros(2024, 5, 1, 16), false},
        {"2024-05-01 10:00:00", utcMicros(2024, 5, 1, 16), false},
        {"2024-05-01T10:00", utcMicros(2024, 5, 1, 16), false},
        {"2024-05-01T10", utcMicros(2024, 5, 1, 16), false},
        {"20240501T100000", utcMicros(2024, 5, 1, 16), false},
        {"2024-05-01T10:00:00Z", utcMicros(2024, 5, 1, 10), true},
        {"2024-05-01T10:00:00.5Z", utcMicros(2024, 5, 1, 10, 0, 0, 500), true},
        {"2024-05-01T10:00:00.123456Z", utcMicros(2024, 5, 1, 10, 0, 0, 123, 456), true},
        {"2024-05-01T10:00:00.1234567Z", utcMicros(2024, 5, 1, 10, 0, 0, 123, 456), true},
        {"2024-05-01T10:00:00,25z", utcMicros(2024, 5, 1, 10, 0, 0, 250), true},
        {"2024-05-01T10:00:00 Z", utcMicros(2024, 5, 1, 10), true},
        {"2024-05-01T10:00:00+05:30", utcMicros(2024, 5, 1, 4, 30), true},
        {"2024-05-01T10:00:00-0600", utcMicros(2024, 5, 1, 16), true},
        {"2024-05-01T23:30:00-06", utcMicros(2024, 5, 2, 5, 30), true},
        {"+010000-01-01T00:00:00.000Z", utcMicros(10000, 1, 1), true},
        {"2024-02-30", utcMicros(2024, 3, 1, 6), false}, // fields carry over
    };
    for (const auto &c : cases) {
        const std::optional<DateTime> value = DateTime::tryParse(QString::fromLatin1(c.text));
        // Ends the test here on a text that was not read, since the lines below dereference the
        // value.
        ASSERT_TRUE(value.has_value()) << c.text;
        EXPECT_EQ(value->microsecondsSinceEpoch(), c.micros) << c.text;
        EXPECT_EQ(value->isUtc(), c.isUtc) << c.text;
    }
}

TEST_F(DateTimeTest, RejectsOtherTexts)
{
    // Fields need their full number of digits, also in the offset, and a T or a decimal point must
    // be followed by digits. Spaces around the text are not trimmed, and a year of more than four
    // digits needs its sign.
    for (const char *text :
         {"", "hello", "2024-5-1", "2024-05-01T", "2024-05-01T1", "2024-05-01T10:00:00+5",
          " 2024-05-01", "2024-05-01 ", "2024-05-01T10:00:00.Z", "24-05-01",
          "2024-05-01T10:00:00UTC", "9999999-01-01"}) {
        // Both readers must refuse the same texts: tryParse() with an empty result, parse() with
        // an exception.
        EXPECT_FALSE(DateTime::tryParse(QString::fromLatin1(text)).has_value()) << text;
        EXPECT_THROW(DateTime::parse(QString::fromLatin1(text)), std::invalid_argument) << text;
    }
}

TEST_F(DateTimeTest, WriterAndReaderRoundTrip)
{
    // Equality includes the UTC flag, so the suffix has to survive as well as the instant. The
    // last value lies before 1970 and is written as 1969-12-31T23:57:56.543211Z.
    const DateTime values[] = {
        DateTime::local(2024, 5, 1, 10, 0, 0, 123, 456),
        DateTime::utc(2024, 5, 1, 10, 0, 0, 0, 1),
        DateTime::local(1999, 12, 31, 23, 59, 59, 999),
        DateTime::fromMicrosecondsSinceEpoch(-123'456'789, true),
    };
    for (const DateTime &value : values)
        EXPECT_EQ(DateTime::parse(value.toIso8601String()), value)
            << value.toIso8601String().toStdString();
}

TEST_F(DateTimeTest, LocalTimeFollowsTheMachineZone)
{
    const QString text = QStringLiteral("2024-05-01T10:00:00");
    // Must be read before the zone changes: the same text is 16:00 UTC in Mexico City and 10:00
    // UTC afterwards, six hours of 3,600,000,000 microseconds apart.
    const qint64 inMexico = DateTime::parse(text).microsecondsSinceEpoch();
    useZone("UTC");
    EXPECT_EQ(DateTime::parse(text).microsecondsSinceEpoch(), utcMicros(2024, 5, 1, 10));
    EXPECT_EQ(inMexico - DateTime::parse(text).microsecondsSinceEpoch(), 6LL * 3'600'000'000);
}

TEST_F(DateTimeTest, FieldsAreInTheValuesOwnZone)
{
    const DateTime utc = DateTime::utc(2024, 5, 2, 3, 4, 5, 6, 7);
    const DateTime local = utc.toLocal(); // 2024-05-01 21:04:05.006007 in Mexico City
    EXPECT_EQ(utc.day(), 2);
    EXPECT_EQ(utc.hour(), 3);
    // Weekdays run from 1 for Monday to 7 for Sunday; 2024-05-05 below is a Sunday.
    EXPECT_EQ(utc.weekday(), 4); // Thursday
    EXPECT_EQ(local.year(), 2024);
    EXPECT_EQ(local.month(), 5);
    EXPECT_EQ(local.day(), 1);
    EXPECT_EQ(local.hour(), 21);
    EXPECT_EQ(local.minute(), 4);
    EXPECT_EQ(local.second(), 5);
    EXPECT_EQ(local.millisecond(), 6);
    EXPECT_EQ(local.microsecond(), 7);
    EXPECT_EQ(local.weekday(), 3); // Wednesday
    EXPECT_EQ(DateTime::utc(2024, 5, 5).weekday(), 7);

    // One microsecond before 1970 the fields round down, to 23:59:59.999999 of the day before,
    // while the count of milliseconds is cut towards zero: -1 / 1,000 gives 0, not -1.
    const DateTime beforeEpoch = DateTime::fromMicrosecondsSinceEpoch(-1, true);
    EXPECT_EQ(beforeEpoch.year(), 1969);
    EXPECT_EQ(beforeEpoch.millisecond(), 999);
    EXPECT_EQ(beforeEpoch.microsecond(), 999);
    EXPECT_EQ(beforeEpoch.millisecondsSinceEpoch(), 0); // truncated, as the runtime does
}

TEST_F(DateTimeTest, OutOfRangeFieldsCarryOver)
{
    // Month 13 is January of the next year and month 0 December of the one before. Day 0 is the
    // last day of the previous month, here the 29th because 2024 is a leap year.
    EXPECT_EQ(DateTime::utc(2024, 13, 1), DateTime::utc(2025, 1, 1));
    EXPECT_EQ(DateTime::utc(2024, 3, 0), DateTime::utc(2024, 2, 29));
    EXPECT_EQ(DateTime::utc(2024, 0, 1), DateTime::utc(2023, 12, 1));
    EXPECT_EQ(DateTime::local(2024, 1, 1, 25), DateTime::local(2024, 1, 2, 1));
    EXPECT_EQ(DateTime::utc(2024, 1, 1, 0, 0, 0, 0, -1),
              DateTime::utc(2023, 12, 31, 23, 59, 59, 999, 999));
    // Carrying over has a limit: a year beyond the supported range throws instead of wrapping.
    EXPECT_THROW(DateTime::utc(300000), std::invalid_argument);
}

TEST_F(DateTimeTest, DaylightSavingChangesResolveSensibly)
{
    // 02:30 does not exist on 2021-04-04: it moves forward by the gap.
    const DateTime skipped = DateTime::local(2021, 4, 4, 2, 30);
    // 02:30 is taken with the offset from before the change, UTC-6, which gives 08:30 UTC. By then
    // UTC-5 applies, so it is shown as 03:30.
    EXPECT_EQ(skipped.microsecondsSinceEpoch(), utcMicros(2021, 4, 4, 8, 30));
    EXPECT_EQ(skipped.toIso8601String(), QStringLiteral("2021-04-04T03:30:00.000"));
    EXPECT_EQ(DateTime::parse(QStringLiteral("2021-04-04T02:30:00")), skipped);

    // 01:30 happens twice on 2021-10-31: the first (daylight) one is taken.
    const DateTime repeated = DateTime::local(2021, 10, 31, 1, 30);
    // The first 01:30 is at UTC-5, so 06:30 UTC; the second, an hour later at UTC-6, is 07:30 UTC
    // and can only be reached here through its instant.
    EXPECT_EQ(repeated.microsecondsSinceEpoch(), utcMicros(2021, 10, 31, 6, 30));
    const DateTime second = DateTime::fromMicrosecondsSinceEpoch(utcMicros(2021, 10, 31, 7, 30));
    EXPECT_EQ(second.hour(), 1);
    EXPECT_EQ(second.minute(), 30);

    // Calendar days keep the wall time across a change; 24 hours would not.
    const DateTime noon = DateTime::local(2021, 4, 3, 12);
    EXPECT_EQ(noon.addDays(1).toIso8601String(), QStringLiteral("2021-04-04T12:00:00.000"));
    // Noon on April 3 is 18:00 UTC and noon on April 4 is 17:00 UTC, so this calendar day has 23
    // hours. Adding 24 hours would have given 13:00.
    EXPECT_EQ(noon.addDays(1).differenceInMicroseconds(noon), 23LL * 3'600'000'000);
    EXPECT_EQ(noon.addDays(1).addDays(-1), noon);
    EXPECT_EQ(DateTime::utc(2024, 2, 28).addDays(2), DateTime::utc(2024, 3, 1));
}

TEST_F(DateTimeTest, EqualityIsInstantAndFlag)
{
    const DateTime utc = DateTime::utc(2024, 5, 1, 10);
    // The same instant with a different flag is not equal; use isAtSameMomentAs() where only the
    // instant matters.
    EXPECT_NE(utc, utc.toLocal());
    EXPECT_TRUE(utc.isAtSameMomentAs(utc.toLocal()));
    EXPECT_TRUE(utc.isBefore(utc.addMicroseconds(1)));
    EXPECT_TRUE(utc.addMicroseconds(1).isAfter(utc));
    // A default value is the epoch in UTC, not in local time.
    EXPECT_EQ(DateTime(), DateTime::fromMicrosecondsSinceEpoch(0, true));
    EXPECT_EQ(DateTime::fromMillisecondsSinceEpoch(1'500, true).microsecondsSinceEpoch(),
              1'500'000);
}

TEST_F(DateTimeTest, ConvertsToAndFromQDateTime)
{
    const DateTime local = DateTime::local(2024, 5, 1, 10, 0, 0, 123, 456);
    const QDateTime shown = local.toQDateTime();
    // QDateTime counts whole milliseconds, so of 123,456 microseconds only 123 milliseconds
    // survive, and the value read back below lacks the last 456.
    EXPECT_EQ(shown.toMSecsSinceEpoch(), local.microsecondsSinceEpoch() / 1'000);
    EXPECT_EQ(shown.time().hour(), 10);
    EXPECT_EQ(DateTime::fromQDateTime(shown), DateTime::local(2024, 5, 1, 10, 0, 0, 123));

    const DateTime utc = DateTime::utc(2024, 5, 1, 10);
    // The UTC flag must travel in both directions, or the equality below would fail although the
    // instant is right.
    EXPECT_EQ(utc.toQDateTime().timeSpec(), Qt::UTC);
    EXPECT_EQ(DateTime::fromQDateTime(utc.toQDateTime()), utc);
}

TEST_F(DateTimeTest, NowReadsTheInjectableClockAsLocalTime)
{
    // The clock is read in microseconds since 1970; this reading is 2024-05-01 10:00:00.123456
    // UTC, and now() has to keep its last three digits. TearDown() puts the system clock back.
    Clock::setForTesting([] { return qint64{1'714'557'600'123'456}; });
    const DateTime now = DateTime::now();
    EXPECT_FALSE(now.isUtc());
    EXPECT_EQ(now.microsecondsSinceEpoch(), 1'714'557'600'123'456);
}

} // namespace
