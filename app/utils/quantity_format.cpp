#include "app/utils/quantity_format.h"

#include <cmath>

#include "platform/core/fixed_decimal.h"

QString formatQuantity(const double quantity)
{
    if (!std::isfinite(quantity))
        return toStringAsFixed(quantity, 0);
    if (quantity == std::round(quantity)) {
        if (std::fabs(quantity) < 9.0e15)
            return QString::number(static_cast<qint64>(quantity));
        return toStringAsFixed(quantity, 0);
    }
    QString text = toStringAsFixed(quantity, 3);
    while (text.endsWith(QLatin1Char('0')))
        text.chop(1);
    if (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    // -0.0004 rounds to nothing: a quantity of zero has no sign.
    if (text == QStringLiteral("-0"))
        return QStringLiteral("0");
    return text;
}
