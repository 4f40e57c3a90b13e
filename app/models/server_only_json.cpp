/*
 * Reads single values out of loosely typed JSON. The result of at can be handed to _texto,
 * _decimal or _fecha, which turn null into an empty result, while truncatedInteger does its own
 * lookup by key.
 */
#include "app/models/server_only_json.h"

#include <cmath>
#include <limits>
#include <string>

namespace serveronly {

QString _texto(const Json &value)
{
    return value.is_null() ? QString() : json::textForm(value);
}

std::optional<double> _decimal(const Json &value)
{
    const std::optional<double> number = json::numberFromText(&value);
    if (!number || !std::isfinite(*number))
        return std::nullopt;
    return number;
}

std::optional<DateTime> _fecha(const Json &value)
{
    if (value.is_null())
        return std::nullopt;
    const std::optional<DateTime> parsed = DateTime::tryParse(json::textForm(value));
    if (!parsed)
        return std::nullopt;
    return parsed->toLocal();
}

const Json &at(const Json &object, const std::string_view key)
{
    // Static, so the returned reference outlives the call. A value that is found lives inside
    // object instead, and is valid only as long as object is.
    static const Json null;
    if (!object.is_object())
        return null;
    const auto it = object.find(std::string(key));
    return it == object.end() ? null : *it;
}

std::optional<qint64> truncatedInteger(const Json &object, const std::string_view key)
{
    const std::optional<double> number = json::real(object, {key});
    if (!number)
        return std::nullopt;
    // 2^63 is exactly representable; anything at or past it would overflow the conversion.
    constexpr double limit = 9223372036854775808.0;
    const double truncated = std::trunc(*number);
    if (truncated >= limit)
        return std::numeric_limits<qint64>::max();
    // The lower bound -2^63 is itself a valid qint64, hence the strict comparison here. Truncation
    // goes towards zero: -2.7 becomes -2.
    if (truncated < -limit)
        return std::numeric_limits<qint64>::min();
    return static_cast<qint64>(truncated);
}

} // namespace serveronly
