/*
 * Converts the expiry dates, quantities and amounts of stock documents between JSON and C++
 * values. Expiry dates are read strictly and as calendar days, while amounts fall back to 0.
 */
#include "app/models/stock_document_json.h"

#include <QRegularExpression>

#include "app/models/record_json.h"
#include "platform/core/json_number.h"

namespace stockdoc {

std::optional<DateTime> expiryDate(const Json &object, const std::string_view key)
{
    const std::optional<QString> text = json::text(object, {key});
    if (!text)
        return std::nullopt;
    const DateTime instant = DateTime::parse(*text); // validates the whole text
    // The dashes are optional, so "2025-03-01" and "20250301" both give 2025, 3 and 1. A time or
    // offset after the date is ignored here.
    static const QRegularExpression datePart(
        QStringLiteral("^([+-]?[0-9]{4,6})-?([0-9][0-9])-?([0-9][0-9])"));
    const QRegularExpressionMatch match = datePart.match(*text);
    // A text that parses but does not start with such a date falls back to its instant in local
    // time.
    if (!match.hasMatch())
        return instant.toLocal();
    return DateTime::local(match.captured(1).toInt(), match.captured(2).toInt(),
                           match.captured(3).toInt());
}

Json expiryJson(const std::optional<DateTime> &value)
{
    return recordjson::dateOrNull(value, recordjson::calendarDate);
}

std::optional<double> quantity(const Json &object, std::initializer_list<std::string_view> keys)
{
    const Json *value = json::firstPresent(object, keys);
    if (!value)
        return std::nullopt;
    return jsonNumber(*value);
}

double tolerantAmount(const Json &object, const std::string_view key)
{
    return recordjson::numberFromText(object, {key}).value_or(0.0);
}

Json realOrNull(const std::optional<double> &value)
{
    return value ? Json(*value) : Json(nullptr);
}

} // namespace stockdoc
