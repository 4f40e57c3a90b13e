/*
 * Guards sums, products and conversions so that a figure which leaves the range of its type is
 * reported instead of carried on. A running total takes amounts or quantity × price pairs until
 * one fails, then stays refused, and requireFinite turns that state into an exception once the
 * adding is over.
 */
#include "platform/core/finite_total.h"

#include <cmath>

#include <QtNumeric>

#include "platform/core/json.h"

bool FiniteTotal::add(const double value)
{
    if (!m_ok)
        return false;
    const double sum = m_sum + value;
    m_ok = std::isfinite(value) && std::isfinite(sum);
    // A failed step leaves m_sum at its last finite value.
    if (m_ok)
        m_sum = sum;
    return m_ok;
}

bool FiniteTotal::addProduct(const double quantity, const double price)
{
    const std::optional<double> product = finiteProduct(quantity, price);
    if (!product) {
        m_ok = false;
        return false;
    }
    return add(*product);
}

std::optional<double> finiteProduct(const double a, const double b)
{
    const double product = a * b;
    if (!std::isfinite(a) || !std::isfinite(b) || !std::isfinite(product))
        return std::nullopt;
    return product;
}

std::optional<qint64> boundedInteger(const double value)
{
    // 2^63 is exactly representable; every double below it in magnitude converts.
    constexpr double limit = 9223372036854775808.0;
    if (!std::isfinite(value))
        return std::nullopt;
    const double truncated = std::trunc(value);
    // The ends differ: -2^63 fits a qint64 and passes, while 2^63 is one past the largest and is
    // refused.
    if (truncated >= limit || truncated < -limit)
        return std::nullopt;
    return static_cast<qint64>(truncated);
}

std::optional<qint64> checkedSum(const qint64 a, const qint64 b)
{
    qint64 sum = 0;
    if (qAddOverflow(a, b, &sum))
        return std::nullopt;
    return sum;
}

void requireFinite(const FiniteTotal &total)
{
    if (!total.ok())
        throw NumberFormatError(kInvalidJsonNumber);
}
