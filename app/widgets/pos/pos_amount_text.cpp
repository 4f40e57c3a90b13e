#include "app/widgets/pos/pos_amount_text.h"

#include <cmath>

namespace posamount {

std::optional<double> parse(const QString &text)
{
    QString normalized = text.trimmed();
    normalized.replace(u',', u'.');
    if (normalized.isEmpty())
        return std::nullopt;
    bool ok = false;
    const double value = normalized.toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

double orZero(const QString &text)
{
    return parse(text).value_or(0.0);
}

} // namespace posamount
