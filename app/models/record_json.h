#pragma once

#include <initializer_list>
#include <optional>
#include <string_view>

#include <QString>

#include "platform/core/date_time.h"
#include "platform/core/json.h"

// Small helpers shared by the record readers and writers.
namespace recordjson {

// The three date writers of the server forms.
QString utcIso(const DateTime &value);      // the UTC instant, "…Z"
QString storedIso(const DateTime &value);   // the stored value's own text, no zone conversion
QString calendarDate(const DateTime &value); // "yyyy-MM-dd" of the value in its own zone

// ISO-8601 text of the first present key; std::nullopt when absent or null. A value that is not
// a text is a JsonTypeError; a text that does not parse throws std::invalid_argument.
std::optional<DateTime> date(const Json &object, std::initializer_list<std::string_view> keys);
// Same, but a text that does not parse reads as std::nullopt.
std::optional<DateTime> tolerantDate(const Json &object,
                                     std::initializer_list<std::string_view> keys);

// "A number from its text form": the first present key's text form parsed as a decimal real.
// Unparseable or not finite ("NaN", "Infinity") -> std::nullopt, so the caller's default applies.
std::optional<double> numberFromText(const Json &object,
                                     std::initializer_list<std::string_view> keys);
std::optional<qint64> integerFromText(const Json &object,
                                      std::initializer_list<std::string_view> keys);

QString money(double value);   // two decimals, half away from zero
QString fixed3(double value);  // three decimals

Json textOrNull(const std::optional<QString> &value);
Json dateOrNull(const std::optional<DateTime> &value, QString (*writer)(const DateTime &));

} // namespace recordjson
