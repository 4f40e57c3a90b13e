/*
 * Keeps a date-time as microseconds since the epoch plus a flag for the zone its fields are read
 * in. On the way in, fields or parsed text become a wall time counted as if it were UTC, and a
 * local one is then turned into an instant with the machine's zone offset. On the way out,
 * wallMicros() shifts the instant back and the date and hour are cut from that count by floor
 * division, so instants before 1970 follow the same rules.
 */
#include "platform/core/date_time.h"

#include <algorithm>
#include <ctime>
#include <stdexcept>

#include <QRegularExpression>

#include "platform/core/clock.h"
#include "platform/core/shown_text.h"

namespace {

constexpr qint64 kMicrosPerSecond = 1'000'000;
constexpr qint64 kMicrosPerDay = 86'400 * kMicrosPerSecond;
// The runtime's range: 100,000,000 days either side of the epoch.
constexpr qint64 kMaxMicros = 100'000'000 * kMicrosPerDay;

// C++ division truncates toward zero; one less is taken when the signs differ and something is
// left over, so -1 by 1,000 gives -1 rather than 0.
qint64 floorDiv(const qint64 a, const qint64 b)
{
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0);
}

qint64 floorMod(const qint64 a, const qint64 b)
{
    return a - floorDiv(a, b) * b;
}

// Days since 1970-01-01 of a proleptic Gregorian date (H. Hinnant's algorithm).
qint64 daysFromCivil(qint64 year, const qint64 month, const qint64 day)
{
    // Years run from March here, so January and February belong to the year before and a leap day
    // falls at the very end of its year.
    year -= month <= 2 ? 1 : 0;
    const qint64 era = floorDiv(year, 400);
    const qint64 yearOfEra = year - era * 400;
    // March is month 0 and January month 10; (153 * m + 2) / 5 is the number of days before month
    // m: 0, 31, 61 and so on. For 1970-01-01 the day of the year is 306.
    const qint64 dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const qint64 dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    // An era is 400 years, or 146,097 days. For 1970-01-01 the sum is 4 * 146,097 + 135,080 -
    // 719,468 = 0.
    return era * 146097 + dayOfEra - 719468;
}

struct Civil
{
    qint64 year;
    int month;
    int day;
};

Civil civilFromDays(qint64 days)
{
    days += 719468;
    const qint64 era = floorDiv(days, 146097);
    const qint64 dayOfEra = days - era * 146097;
    // Takes out the leap days gathered so far before dividing by 365. The last term matters on the
    // era's final day, 146,096: without it the quotient would be 400 instead of 399.
    const qint64 yearOfEra =
        (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const qint64 dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const qint64 mp = (5 * dayOfYear + 2) / 153;
    const int day = static_cast<int>(dayOfYear - (153 * mp + 2) / 5 + 1);
    const int month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    return {yearOfEra + era * 400 + (month <= 2 ? 1 : 0), month, day};
}

// Offset of the machine's zone from UTC at an instant, in seconds.
qint64 localOffsetSeconds(const qint64 utcSeconds)
{
#ifdef Q_OS_WIN
    return QDateTime::fromSecsSinceEpoch(utcSeconds, Qt::LocalTime).offsetFromUtc();
#else
    const std::time_t t = static_cast<std::time_t>(utcSeconds);
    std::tm parts{};
    if (!localtime_r(&t, &parts))
        return 0;
    return parts.tm_gmtoff;
#endif
}

// The instant whose local wall time is `localMicros` (a wall time counted as if it were UTC).
// A repeated wall time takes its first occurrence; one skipped by a forward change moves
// forward by the size of the gap (02:30 in a 02:00->03:00 change reads as 03:30).
qint64 instantFromLocalWallTime(const qint64 localMicros)
{
    const qint64 wallSeconds = floorDiv(localMicros, kMicrosPerSecond);
    const qint64 subSecond = localMicros - wallSeconds * kMicrosPerSecond;
    // The offset depends on the instant still being sought, so it is sampled a day to either side
    // of the wall time, which lands before and after a zone change close to it.
    const qint64 offsetBefore = localOffsetSeconds(wallSeconds - 86'400);
    const qint64 offsetAfter = localOffsetSeconds(wallSeconds + 86'400);
    // An offset fits when the instant it leads to really has that offset. In a skipped hour
    // neither does, and offsetBefore stays: 02:30 at +1 is 01:30 UTC, which reads as 03:30 at +2.
    const bool beforeFits = localOffsetSeconds(wallSeconds - offsetBefore) == offsetBefore;
    const bool afterFits = localOffsetSeconds(wallSeconds - offsetAfter) == offsetAfter;
    qint64 offset = offsetBefore;
    // Both fit in a repeated hour, or when no change is near and they are equal. The larger offset
    // gives the earlier instant: 02:30 at +2 is 00:30 UTC, at +1 it is 01:30 UTC.
    if (beforeFits && afterFits)
        offset = std::max(offsetBefore, offsetAfter);
    else if (afterFits)
        offset = offsetAfter;
    return (wallSeconds - offset) * kMicrosPerSecond + subSecond;
}

// Fields to microseconds, carrying out-of-range fields over; std::nullopt out of range.
std::optional<qint64> wallMicrosFromFields(const qint64 year, const qint64 month, const qint64 day,
                                           const qint64 hour, const qint64 minute,
                                           const qint64 second, const qint64 millisecond,
                                           const qint64 microsecond)
{
    // Months count from 0 for the carry: month 14 of 2024 becomes February 2025, and month 0
    // becomes December 2023.
    const qint64 carriedYear = year + floorDiv(month - 1, 12);
    const qint64 carriedMonth = floorMod(month - 1, 12) + 1;
    if (carriedYear > 400'000 || carriedYear < -400'000)
        return std::nullopt;
    // The day is added to the first of the month and not held to its length, so 30 February 2024
    // becomes 1 March.
    const qint64 days = daysFromCivil(carriedYear, carriedMonth, 1) + day - 1;
    qint64 total = 0;
    const qint64 terms[][2] = {{days, kMicrosPerDay},
                               {hour, 3'600 * kMicrosPerSecond},
                               {minute, 60 * kMicrosPerSecond},
                               {second, kMicrosPerSecond},
                               {millisecond, 1'000},
                               {microsecond, 1}};
    for (const auto &term : terms) {
        // A large field may pass 64 bits in its product or in the running sum; either one ends the
        // conversion without a value.
        qint64 product = 0;
        if (__builtin_mul_overflow(term[0], term[1], &product) ||
            __builtin_add_overflow(total, product, &total))
            return std::nullopt;
    }
    // Leave room for the zone offset; the final range check is done on the instant.
    if (total > kMaxMicros + kMicrosPerDay || total < -kMaxMicros - kMicrosPerDay)
        return std::nullopt;
    return total;
}

std::optional<DateTime> fromFields(const qint64 year, const qint64 month, const qint64 day,
                                   const qint64 hour, const qint64 minute, const qint64 second,
                                   const qint64 millisecond, const qint64 microsecond,
                                   const bool isUtc)
{
    const std::optional<qint64> wall =
        wallMicrosFromFields(year, month, day, hour, minute, second, millisecond, microsecond);
    if (!wall)
        return std::nullopt;
    const qint64 instant = isUtc ? *wall : instantFromLocalWallTime(*wall);
    // Checked on the instant, as the zone offset may carry a wall time across the limit in either
    // direction.
    if (instant > kMaxMicros || instant < -kMaxMicros)
        return std::nullopt;
    return DateTime::fromMicrosecondsSinceEpoch(instant, isUtc);
}

QString padded(const qint64 value, const int width)
{
    return QStringLiteral("%1").arg(value, width, 10, QLatin1Char('0'));
}

QString yearText(const qint64 year)
{
    // The sign is taken off first and written before the zeros: -5 gives -0005, and 12345 gives
    // +012345.
    const qint64 absYear = year < 0 ? -year : year;
    if (year >= -9999 && year <= 9999)
        return (year < 0 ? QStringLiteral("-") : QString()) + padded(absYear, 4);
    return (year < 0 ? QStringLiteral("-") : QStringLiteral("+")) + padded(absYear, 6);
}

} // namespace

DateTime DateTime::fromMicrosecondsSinceEpoch(const qint64 micros, const bool isUtc)
{
    DateTime value;
    value.m_micros = micros;
    value.m_utc = isUtc;
    return value;
}

DateTime DateTime::fromMillisecondsSinceEpoch(const qint64 millis, const bool isUtc)
{
    return fromMicrosecondsSinceEpoch(millis * 1'000, isUtc);
}

DateTime DateTime::local(const int year, const int month, const int day, const int hour,
                         const int minute, const int second, const int millisecond,
                         const int microsecond)
{
    const std::optional<DateTime> value =
        fromFields(year, month, day, hour, minute, second, millisecond, microsecond, false);
    if (!value)
        throw std::invalid_argument("Time out of range");
    return *value;
}

DateTime DateTime::utc(const int year, const int month, const int day, const int hour,
                       const int minute, const int second, const int millisecond,
                       const int microsecond)
{
    const std::optional<DateTime> value =
        fromFields(year, month, day, hour, minute, second, millisecond, microsecond, true);
    if (!value)
        throw std::invalid_argument("Time out of range");
    return *value;
}

DateTime DateTime::fromQDateTime(const QDateTime &value)
{
    // Only a Qt::UTC value sets the flag; one with a fixed offset or another zone keeps its
    // instant but is read in the machine's zone.
    return fromMillisecondsSinceEpoch(value.toMSecsSinceEpoch(), value.timeSpec() == Qt::UTC);
}

DateTime DateTime::now()
{
    return fromMicrosecondsSinceEpoch(Clock::nowMicros(), false);
}

std::optional<DateTime> DateTime::tryParse(const QString &text)
{
    // The runtime's accepted forms: separators optional, hours with optional minutes and
    // seconds, any number of fraction digits (six are kept), "Z" or an offset.
    static const QRegularExpression pattern(
        QStringLiteral("^([+-]?[0-9]{4,6})-?([0-9][0-9])-?([0-9][0-9])"
                       "(?:[ T]([0-9][0-9])(?::?([0-9][0-9])(?::?([0-9][0-9])(?:[.,]([0-9]+))?)?)?"
                       "( ?[zZ]| ?([-+])([0-9][0-9])(?::?([0-9][0-9]))?)?)?$"));
    // A zone is matched only after a time, so a date alone is local. Field ranges aren't checked
    // by the pattern: month 13 of 2024 matches, and fromFields() carries it to January 2025.
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch())
        return std::nullopt;

    // Groups left out count as 0, so 2024-05-01 is midnight.
    const auto number = [&match](const int group) -> qint64 {
        return match.hasCaptured(group) ? match.captured(group).toLongLong() : 0;
    };
    const qint64 year = number(1);
    const qint64 month = number(2);
    const qint64 day = number(3);
    const qint64 hour = number(4);
    qint64 minute = number(5);
    const qint64 second = number(6);
    qint64 fraction = 0;
    if (match.hasCaptured(7)) {
        const QString digits = match.captured(7);
        // Short fractions are filled with zeros and long ones cut: .5 gives 500000, and .1234567
        // gives 123456.
        for (int i = 0; i < 6; ++i)
            fraction = fraction * 10 + (i < digits.size() ? digits.at(i).digitValue() : 0);
    }
    bool isUtc = false;
    if (match.hasCaptured(8)) {
        isUtc = true;
        if (match.hasCaptured(9)) {
            const qint64 sign = match.captured(9) == QLatin1String("-") ? -1 : 1;
            // The minute may turn negative here, which fromFields() carries over: 10:00+02:30
            // gives hour 10 and minute -150, so 07:30 UTC.
            minute -= sign * (number(10) * 60 + number(11));
        }
    }
    return fromFields(year, month, day, hour, minute, second, fraction / 1'000, fraction % 1'000,
                      isUtc);
}

DateTime DateTime::parse(const QString &text)
{
    const std::optional<DateTime> value = tryParse(text);
    // The text comes from outside and is quoted where the error is shown: no more of it than
    // a shown text holds.
    if (!value)
        throw std::invalid_argument("Invalid date format: " + shownText(text).toStdString());
    return *value;
}

qint64 DateTime::millisecondsSinceEpoch() const
{
    // Truncated toward zero, as the runtime answers it.
    return m_micros / 1'000;
}

DateTime DateTime::toUtc() const
{
    // The instant stays and only the flag is set, so for a local value == tells the two apart
    // while isAtSameMomentAs() does not.
    return fromMicrosecondsSinceEpoch(m_micros, true);
}

DateTime DateTime::toLocal() const
{
    return fromMicrosecondsSinceEpoch(m_micros, false);
}

qint64 DateTime::wallMicros() const
{
    if (m_utc)
        return m_micros;
    return m_micros + localOffsetSeconds(floorDiv(m_micros, kMicrosPerSecond)) * kMicrosPerSecond;
}

int DateTime::year() const
{
    return static_cast<int>(civilFromDays(floorDiv(wallMicros(), kMicrosPerDay)).year);
}

int DateTime::month() const
{
    return civilFromDays(floorDiv(wallMicros(), kMicrosPerDay)).month;
}

int DateTime::day() const
{
    return civilFromDays(floorDiv(wallMicros(), kMicrosPerDay)).day;
}

int DateTime::hour() const
{
    // The remainder is never negative: in UTC, one microsecond before the epoch is day -1 at hour
    // 23.
    return static_cast<int>(floorMod(wallMicros(), kMicrosPerDay) / (3'600 * kMicrosPerSecond));
}

int DateTime::minute() const
{
    return static_cast<int>(floorMod(wallMicros(), 3'600 * kMicrosPerSecond) /
                            (60 * kMicrosPerSecond));
}

int DateTime::second() const
{
    return static_cast<int>(floorMod(wallMicros(), 60 * kMicrosPerSecond) / kMicrosPerSecond);
}

int DateTime::millisecond() const
{
    // Read from the instant without the zone shift, since offsets are whole seconds and leave the
    // part below a second alone.
    return static_cast<int>(floorMod(m_micros, kMicrosPerSecond) / 1'000);
}

int DateTime::microsecond() const
{
    return static_cast<int>(floorMod(m_micros, 1'000));
}

int DateTime::weekday() const
{
    // 1970-01-01 was a Thursday.
    return static_cast<int>(floorMod(floorDiv(wallMicros(), kMicrosPerDay) + 3, 7)) + 1;
}

QString DateTime::toIso8601String() const
{
    const qint64 wall = wallMicros();
    const Civil date = civilFromDays(floorDiv(wall, kMicrosPerDay));
    const qint64 timeOfDay = floorMod(wall, kMicrosPerDay);
    const qint64 micro = floorMod(wall, 1'000);
    QString out = yearText(date.year) + QLatin1Char('-') + padded(date.month, 2) +
                  QLatin1Char('-') + padded(date.day, 2) + QLatin1Char('T') +
                  padded(timeOfDay / (3'600 * kMicrosPerSecond), 2) + QLatin1Char(':') +
                  padded(timeOfDay / (60 * kMicrosPerSecond) % 60, 2) + QLatin1Char(':') +
                  padded(timeOfDay / kMicrosPerSecond % 60, 2) + QLatin1Char('.') +
                  padded(timeOfDay / 1'000 % 1'000, 3);
    // Three more digits follow the milliseconds directly: 123 and 456 read .123456, and 7
    // microseconds are written 007.
    if (micro != 0)
        out += padded(micro, 3);
    if (m_utc)
        out += QLatin1Char('Z');
    return out;
}

DateTime DateTime::addMicroseconds(const qint64 micros) const
{
    // Elapsed time, not calendar time: 24 hours' worth added across a daylight-saving change
    // alters the local hour.
    return fromMicrosecondsSinceEpoch(m_micros + micros, m_utc);
}

DateTime DateTime::addDays(const int days) const
{
    // Rebuilt from its fields, so the wall time stays the same over a daylight-saving change
    // unless it lands in a skipped hour. January 31 plus one is day 32, carried to February 1. The
    // day is widened first so that the sum can't overflow an int.
    const std::optional<DateTime> value =
        fromFields(year(), month(), static_cast<qint64>(day()) + days, hour(), minute(), second(),
                   millisecond(), microsecond(), m_utc);
    if (!value)
        throw std::invalid_argument("Time out of range");
    return *value;
}

QDateTime DateTime::toQDateTime() const
{
    // Floored, so the result is never later than this value: -1 microsecond gives -1 millisecond,
    // where millisecondsSinceEpoch() gives 0.
    return QDateTime::fromMSecsSinceEpoch(floorDiv(m_micros, 1'000),
                                          m_utc ? Qt::UTC : Qt::LocalTime);
}
