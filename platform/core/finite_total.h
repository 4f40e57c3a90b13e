#pragma once

#include <optional>

#include <QtGlobal>

// Figures derived from numbers that came from outside (server answers, typed text): each number
// may be finite while their product or their sum is not (1e308 × 10). Readers, forms and writes
// share this one check, so that no infinite or NaN figure is stored, sent or shown.
class FiniteTotal final
{
public:
    // Adds `value`; false, and the total stays spoilt, when it or the new sum is not finite.
    bool add(double value);
    // Adds quantity × price on the same terms.
    bool addProduct(double quantity, double price);

    bool ok() const { return m_ok; }
    // The sum so far; 0 once spoilt, so nothing downstream carries an infinity.
    double value() const { return m_ok ? m_sum : 0; }

private:
    double m_sum = 0;
    bool m_ok = true;
};

// a × b when finite; none otherwise.
std::optional<double> finiteProduct(double a, double b);

// A double as an integer, truncated toward zero; none when it is not finite or lies beyond the
// 64-bit range (the conversion would be undefined).
std::optional<qint64> boundedInteger(double value);

// a + b; none when the sum leaves the 64-bit range (a counter shows nothing rather than a
// wrapped figure).
std::optional<qint64> checkedSum(qint64 a, qint64 b);

// The message of a reader that refuses a number or a figure made from numbers.
inline constexpr const char *kInvalidJsonNumber = "Número JSON no válido.";
// NumberFormatError(kInvalidJsonNumber) unless `total.ok()`: the readers' refusal of a document
// whose derived figures overflow.
void requireFinite(const FiniteTotal &total);
