/*
 * Converts between the text of number fields and doubles: "12,5" goes to the parser as "12.5", and
 * an infinite or NaN result counts as unreadable, like a blank text.
 */
#include "app/widgets/products/product_text.h"

#include <cmath>

#include "platform/core/double_text.h"

namespace ProductText {

std::optional<double> readDecimal(const QString &text)
{
    QString cleaned = text.trimmed();
    cleaned.replace(QLatin1Char(','), QLatin1Char('.'));
    if (cleaned.isEmpty())
        return std::nullopt;
    const std::optional<double> value = parseDouble(cleaned);
    if (!value || !std::isfinite(*value))
        return std::nullopt;
    return value;
}

QString decimal(const double value)
{
    return doubleToText(value);
}

} // namespace ProductText
