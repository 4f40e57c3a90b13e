/*
 * Turns dates, numbers and optional values into the forms records use in JSON, and back. The
 * readers take a list of keys and use the first one present. They differ in what a bad value does,
 * so choose by whether it should fail the record or leave room for a default.
 */
#include "app/models/record_json.h"

#include <cmath>
#include <stdexcept>

#include "platform/core/fixed_decimal.h"

namespace recordjson {

QString utcIso(const DateTime &value)
{
    return value.toUtc().toIso8601String();
}

QString storedIso(const DateTime &value)
{
    return value.toIso8601String();
}

// The first ten characters of the ISO text are its date: "2031-03-05T14:30:00" gives "2031-03-05".
QString calendarDate(const DateTime &value)
{
    return value.toIso8601String().left(10);
}

std::optional<DateTime> date(const Json &object, std::initializer_list<std::string_view> keys)
{
    const auto text = json::text(object, keys);
    if (!text)
        return std::nullopt;
    return DateTime::parse(*text);
}

std::optional<DateTime> tolerantDate(const Json &object,
                                     std::initializer_list<std::string_view> keys)
{
    const Json *value = json::firstPresent(object, keys);
    if (!value || !value->is_string())
        return std::nullopt;
    return DateTime::tryParse(json::toQString(*value));
}

std::optional<double> numberFromText(const Json &object,
                                     std::initializer_list<std::string_view> keys)
{
    const auto parsed = json::numberFromText(json::firstPresent(object, keys));
    if (!parsed || !std::isfinite(*parsed))
        return std::nullopt;
    return parsed;
}

std::optional<qint64> integerFromText(const Json &object,
                                      std::initializer_list<std::string_view> keys)
{
    return json::integerFromText(json::firstPresent(object, keys));
}

QString money(double value)
{
    return toStringAsFixed(value, 2);
}

QString fixed3(double value)
{
    return toStringAsFixed(value, 3);
}

Json textOrNull(const std::optional<QString> &value)
{
    return value ? json::fromQString(*value) : Json(nullptr);
}

// `writer` picks the date form, for example utcIso, and runs only when there is a date; an unset
// one becomes JSON null.
Json dateOrNull(const std::optional<DateTime> &value, QString (*writer)(const DateTime &))
{
    return value ? json::fromQString(writer(*value)) : Json(nullptr);
}

} // namespace recordjson
