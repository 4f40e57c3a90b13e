#pragma once

#include <compare>
#include <optional>

#include <QDateTime>
#include <QString>

// A date-time with microsecond precision and a UTC/local flag. QDateTime keeps only
// milliseconds, so every record date is one of these; QDateTime is for display only.
class DateTime final
{
public:
    DateTime() = default; // the epoch, UTC

    static DateTime fromMicrosecondsSinceEpoch(qint64 micros, bool isUtc = false);
    static DateTime fromMillisecondsSinceEpoch(qint64 millis, bool isUtc = false);
    // A local (or UTC) date from its fields; month 1-12. Out-of-range fields carry over.
    // A local time skipped by a daylight-saving change moves forward by the gap; a repeated
    // one takes its first occurrence. Beyond 100,000,000 days from the epoch throws
    // std::invalid_argument.
    static DateTime local(int year, int month = 1, int day = 1, int hour = 0, int minute = 0,
                          int second = 0, int millisecond = 0, int microsecond = 0);
    static DateTime utc(int year, int month = 1, int day = 1, int hour = 0, int minute = 0,
                        int second = 0, int millisecond = 0, int microsecond = 0);
    static DateTime fromQDateTime(const QDateTime &value);
    static DateTime now(); // from the injectable clock, local

    // ISO-8601 reader: "2024-05-01", "2024-05-01T10:00:00", "...T10:00:00.123456", with "Z" or
    // "+hh:mm"/"-hhmm" (then UTC), space instead of "T" allowed. Without zone -> local.
    static std::optional<DateTime> tryParse(const QString &text);
    static DateTime parse(const QString &text); // throws std::invalid_argument (FormatException)

    qint64 microsecondsSinceEpoch() const { return m_micros; }
    qint64 millisecondsSinceEpoch() const;
    bool isUtc() const { return m_utc; }
    DateTime toUtc() const;
    DateTime toLocal() const;

    // Fields in this value's own zone (local time of the machine's zone, or UTC).
    int year() const;
    int month() const;
    int day() const;
    int hour() const;
    int minute() const;
    int second() const;
    int millisecond() const;
    int microsecond() const;
    int weekday() const; // 1 = Monday ... 7 = Sunday

    // ISO-8601 writer: "2024-05-01T10:00:00.000" (local) or "...Z" (UTC); microseconds are
    // added ("...00.123456") only when not zero. Years beyond 0-9999 as the runtime writes them.
    QString toIso8601String() const;

    DateTime addMicroseconds(qint64 micros) const;
    DateTime addDays(int days) const; // calendar days in this value's zone
    qint64 differenceInMicroseconds(const DateTime &other) const
    {
        return m_micros - other.m_micros;
    }

    QDateTime toQDateTime() const;

    // Same instant, whatever the zone flag.
    bool isAtSameMomentAs(const DateTime &other) const { return m_micros == other.m_micros; }
    bool isBefore(const DateTime &other) const { return m_micros < other.m_micros; }
    bool isAfter(const DateTime &other) const { return m_micros > other.m_micros; }
    // Equality is instant and flag, as the runtime compares date-times.
    bool operator==(const DateTime &other) const = default;

private:
    qint64 wallMicros() const; // the instant shifted to this value's zone

    qint64 m_micros = 0;
    bool m_utc = true;
};
