/*
 * Rounds decimals on the digits of a double's exact binary value, so that no second floating-point
 * error enters. The text is the base: roundToDecimals parses it back into a double. toCents works
 * apart from it, on the product by 100, so the two can differ: 2.675 gives "2.67" as text but 268
 * cents.
 */
#include "platform/core/fixed_decimal.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <stdexcept>
#include <string>

#include "platform/core/double_text.h"

QString toStringAsFixed(const double value, const int digits)
{
    if (digits < 0 || digits > 20)
        throw std::out_of_range("fractionDigits must be between 0 and 20");
    if (std::isnan(value))
        return QStringLiteral("NaN");
    // From 1e21 the runtime answers its plain text form ("1e+21", "Infinity").
    if (std::fabs(value) >= 1e21)
        return doubleToText(value);

    // A double is m × 2^e with a 53-bit m, so it has at most 53 - e fraction digits: printing
    // that many gives its exact decimal value, which is then rounded half away from zero.
    int exponent = 0;
    std::frexp(value, &exponent);
    // frexp puts 2.675 at exponent 2, hence 51 digits: 2.67499999..., which is why it rounds down
    // to 2.67. Values from 2^52 up need none, and the smallest double ends after 1074 digits, so
    // the cap of 1100 cuts nothing off.
    const int exactDigits = std::min(1100, std::max(0, 53 - exponent));
    std::string buffer(static_cast<std::size_t>(exactDigits) + 32, '\0');
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(),
                                      std::fabs(value), std::chars_format::fixed, exactDigits);
    std::string exact(buffer.data(), result.ptr);

    const std::size_t point = exact.find('.');
    std::string integerPart = point == std::string::npos ? exact : exact.substr(0, point);
    std::string fraction = point == std::string::npos ? std::string() : exact.substr(point + 1);
    // A whole number printed without a point has no fraction, so zeros are added until the digit
    // after the last kept one exists to be read below.
    if (fraction.size() < static_cast<std::size_t>(digits) + 1)
        fraction.append(static_cast<std::size_t>(digits) + 1 - fraction.size(), '0');

    const bool roundUp = fraction[static_cast<std::size_t>(digits)] >= '5';
    std::string kept = integerPart + fraction.substr(0, static_cast<std::size_t>(digits));
    if (roundUp) {
        // Carries through trailing nines: 9.99 to one digit keeps "99", which becomes "00" and
        // then "100". integerDigits is counted afterwards, so the extra digit falls before the
        // point: "10.0".
        int i = static_cast<int>(kept.size()) - 1;
        while (i >= 0 && kept[static_cast<std::size_t>(i)] == '9') {
            kept[static_cast<std::size_t>(i)] = '0';
            --i;
        }
        if (i >= 0)
            ++kept[static_cast<std::size_t>(i)];
        else
            kept.insert(kept.begin(), '1');
    }
    const std::size_t integerDigits = kept.size() - static_cast<std::size_t>(digits);
    std::string out = std::signbit(value) ? "-" : "";
    out += kept.substr(0, integerDigits);
    if (digits > 0) {
        out += '.';
        out += kept.substr(integerDigits);
    }
    return QString::fromLatin1(out.data(), static_cast<qsizetype>(out.size()));
}

double roundToDecimals(const double value, const int digits)
{
    // These come back unchanged, before `digits` is checked.
    if (!std::isfinite(value) || std::fabs(value) >= 1e21)
        return value;
    return parseDouble(toStringAsFixed(value, digits)).value_or(value);
}

qint64 toCents(const double value)
{
    const double cents = value * 100.0;
    // The runtime's round() refuses what no integer can hold.
    if (!std::isfinite(cents) || std::fabs(cents) >= 9.2e18)
        throw std::domain_error("Unsupported operation: " + doubleToText(value).toStdString() +
                                " * 100 has no integer value");
    // The limit of 9.2e18 lies just under 2^63, so llround gets a value that fits.
    return std::llround(cents);
}
