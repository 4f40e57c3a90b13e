/*
 * Reads loosely typed JSON fields without throwing: a missing key, a null or a value of the wrong
 * kind ends as an empty text or a zero, so callers can chain readings without checking each one.
 */
#include "tools/fake-vendor-server/demo_json.h"

#include <cmath>

#include "platform/core/fixed_decimal.h"

namespace demojson {

QString textOf(const Json &object, const char *key)
{
    if (!object.is_object())
        return {};
    const auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return {};
    return it->is_string() ? QString::fromStdString(it->get<std::string>())
                           : QString::fromStdString(it->dump());
}

double stockFigure(const double value)
{
    // Adding 0.0 turns a negative zero into a plain one, so a figure never prints as "-0".
    return roundToDecimals(value, 6) + 0.0;
}

double numberOf(const Json &object, const char *key)
{
    if (!object.is_object())
        return 0;
    const auto it = object.find(key);
    if (it == object.end())
        return 0;
    double value = 0;
    if (it->is_number())
        value = it->get<double>();
    else if (it->is_string())
        value = QString::fromStdString(it->get<std::string>()).trimmed().toDouble();
    return std::isfinite(value) ? value : 0;
}

QString folded(const QString &text)
{
    QString out;
    const QString decomposed = text.normalized(QString::NormalizationForm_D);
    out.reserve(decomposed.size());
    for (const QChar c : decomposed) {
        if (c.category() != QChar::Mark_NonSpacing)
            out += c.toLower();
    }
    return out;
}

} // namespace demojson
