/*
 * Reads a finite real from a JSON value, stored either as a number or as text such as "2.5"; null
 * gives none, and text that is no number raises NumberFormatError.
 */
#include "platform/core/json_number.h"

#include <cmath>

#include "platform/core/double_text.h"
#include "platform/core/shown_text.h"

std::optional<double> jsonNumber(const Json &value)
{
    if (value.is_null())
        return std::nullopt;
    double number = 0;
    if (value.is_number()) {
        number = value.get<double>();
    } else {
        const QString text = json::textForm(value);
        const std::optional<double> parsed = parseDouble(text);
        // The message quotes no more of the text than a number could hold.
        if (!parsed)
            throw NumberFormatError("Invalid double: " +
                                    shownText(text, kNumberTextLimit).toStdString());
        number = *parsed;
    }
    // Catches what parseDouble lets through: the texts "NaN" and "Infinity" parse, and would
    // otherwise spread into later sums.
    if (!std::isfinite(number))
        throw NumberFormatError("Número JSON no válido.");
    return number;
}
