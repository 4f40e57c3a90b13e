#pragma once

#include <optional>
#include <string_view>

#include <QString>

#include "platform/core/date_time.h"
#include "platform/core/json.h"

// The tolerant readers of the records that live on the server only (rentals, parking tickets,
// rental charges, prepared parking exits, availability rows). None of them fails.
namespace serveronly {

// The value's text form; "" for null (and for an absent key).
QString _texto(const Json &value);
// Null for null; otherwise the value's text form, trimmed, as a decimal number; null when it is
// not one or is not finite.
std::optional<double> _decimal(const Json &value);
// Null for null; otherwise the value's text form as ISO-8601, in local time; null when it does
// not parse.
std::optional<DateTime> _fecha(const Json &value);

// The value under `key`, or a null value when the key is absent.
const Json &at(const Json &object, std::string_view key);

// A JSON number (or null) truncated to an integer; another kind throws JsonTypeError. A number
// beyond the integer range is held at its bound instead of overflowing.
std::optional<qint64> truncatedInteger(const Json &object, std::string_view key);

} // namespace serveronly
