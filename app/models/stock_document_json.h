#pragma once

#include <initializer_list>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/core/date_time.h"
#include "platform/core/json.h"

// Helpers shared by the stock documents (purchase, adjustment, transfer) and their lines.
namespace stockdoc {

// A line's expiry: the ISO-8601 text under `key` (strict: a text that does not parse throws),
// read as local midnight of the calendar date written in the text. An expiry is a day, not an
// instant: taking the instant would move "2025-03-01T00:00:00Z" to the day before on a device
// west of UTC once the store hands it back in local time. Absent or null -> std::nullopt.
std::optional<DateTime> expiryDate(const Json &object, std::string_view key);
// The expiry as sent: its calendar date "yyyy-MM-dd", or null.
Json expiryJson(const std::optional<DateTime> &value);

// A line quantity through jsonNumber; std::nullopt when every key is absent or null.
std::optional<double> quantity(const Json &object, std::initializer_list<std::string_view> keys);
// A tolerant amount ("total", "costo_unitario"): its text form as a number, 0 otherwise.
double tolerantAmount(const Json &object, std::string_view key);

Json realOrNull(const std::optional<double> &value);

// The lines of a document: each element must be a JSON object. A null list gives no lines.
template <class Line> std::vector<Line> readLines(const Json *list)
{
    std::vector<Line> lines;
    if (!list)
        return lines;
    lines.reserve(list->size());
    for (const Json &element : *list) {
        if (!element.is_object())
            throw JsonTypeError("type '" + std::string(element.type_name()) +
                                "' is not a subtype of type 'Map<String, dynamic>'");
        lines.push_back(Line::fromJson(element));
    }
    return lines;
}

template <class Line> Json writeLines(const std::vector<Line> &lines)
{
    Json out = Json::array();
    for (const Line &line : lines)
        out.push_back(line.toJson());
    return out;
}

} // namespace stockdoc
