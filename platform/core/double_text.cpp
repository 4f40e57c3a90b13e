/*
 * Turns doubles into text and text into doubles or 64-bit integers, and brings doubles into the
 * integer range. Writing takes the shortest digits from to_chars and only places the point and
 * exponent itself. Reading checks the syntax before from_chars sees the text, and settles
 * afterwards what a number out of range becomes. Of the integer conversions, roundedInteger()
 * relies on saturatedInteger(), which relies on truncatedInteger().
 */
#include "platform/core/double_text.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string>
#include <system_error>

namespace {

// Order of magnitude of a decimal text that from_chars found out of range: positive means it
// overflowed, otherwise it underflowed to zero.
bool overflows(const std::string &text)
{
    int intDigits = 0;
    int leadingZeros = 0;
    bool seenNonZero = false;
    bool afterPoint = false;
    std::size_t i = 0;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '.') {
            afterPoint = true;
            continue;
        }
        if (c < '0' || c > '9')
            break;
        if (!afterPoint)
            ++intDigits;
        // Zeros before the first other digit are counted on both sides of the point, since each
        // one lowers the magnitude by a power of ten.
        if (!seenNonZero) {
            if (c == '0')
                ++leadingZeros;
            else
                seenNonZero = true;
        }
    }
    long long exponent = 0;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        bool negative = false;
        if (i < text.size() && (text[i] == '+' || text[i] == '-'))
            negative = text[i++] == '-';
        for (; i < text.size(); ++i) {
            // Digits past this size are skipped, so an exponent of any length stays below 10^10
            // and can't overflow.
            if (exponent < 1'000'000'000)
                exponent = exponent * 10 + (text[i] - '0');
        }
        if (negative)
            exponent = -exponent;
    }
    // The sum is the power of ten when the number is written as 0.d: 0.001e400 gives 1 - 3 + 400 =
    // 398, an overflow, while 1e-400 gives -399.
    return static_cast<long long>(intDigits) - leadingZeros + exponent > 0;
}

bool isDecimalSyntax(const std::string &text)
{
    // digits [. digits] [e [sign] digits], with at least one digit in the mantissa
    std::size_t i = 0;
    int mantissaDigits = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
        ++i;
        ++mantissaDigits;
    }
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
            ++i;
            ++mantissaDigits;
        }
    }
    // Turns away a lone point, an empty text, and words such as inf or nan, which from_chars would
    // accept.
    if (mantissaDigits == 0)
        return false;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-'))
            ++i;
        int exponentDigits = 0;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
            ++i;
            ++exponentDigits;
        }
        if (exponentDigits == 0)
            return false;
    }
    return i == text.size();
}

} // namespace

QString doubleToText(double value)
{
    if (std::isnan(value))
        return QStringLiteral("NaN");
    if (std::isinf(value))
        return value > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
    // Negative zero equals zero too, so its sign has to be read from the sign bit.
    if (value == 0)
        return std::signbit(value) ? QStringLiteral("-0.0") : QStringLiteral("0.0");

    // Shortest round-trip digits in scientific form: "d.ddde+XX".
    char buffer[64];
    // The sign is left out here and put back in front of the finished layout. The shortest form
    // has at most 17 digits, so the buffer holds it with room to spare.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value),
                                      std::chars_format::scientific);
    const std::string sci(buffer, result.ptr);
    const std::size_t ePos = sci.find('e');
    std::string digits;
    for (std::size_t i = 0; i < ePos; ++i) {
        if (sci[i] != '.')
            digits += sci[i];
    }
    const int exponent = std::stoi(sci.substr(ePos + 1));
    const int k = static_cast<int>(digits.size());
    const int n = exponent + 1; // value = 0.digits × 10^n

    std::string out = value < 0 ? "-" : "";
    // A whole number of up to 21 digits is filled with zeros and keeps a decimal part: 1200 has
    // digits 12 and n = 4, so it becomes 1200.0.
    if (k <= n && n <= 21) {
        out += digits;
        out.append(static_cast<std::size_t>(n - k), '0');
        out += ".0";
    } else if (0 < n && n <= 21) {
        // The point falls among the digits: 1234.5 has digits 12345 and n = 4.
        out += digits.substr(0, static_cast<std::size_t>(n));
        out += '.';
        out += digits.substr(static_cast<std::size_t>(n));
    } else if (-6 < n && n <= 0) {
        // Small fractions are written out down to 0.000001, where n is -5 and five zeros precede
        // the 1.
        out += "0.";
        out.append(static_cast<std::size_t>(-n), '0');
        out += digits;
    } else {
        // The rest takes an exponent without padding: 1e21 has n = 22 and gives 1e+21, and
        // 0.0000001 has n = -6 and gives 1e-7.
        out += digits[0];
        if (k > 1) {
            out += '.';
            out += digits.substr(1);
        }
        out += 'e';
        out += n - 1 >= 0 ? '+' : '-';
        out += std::to_string(std::abs(n - 1));
    }
    return QString::fromLatin1(out.data(), static_cast<qsizetype>(out.size()));
}

std::optional<double> parseDouble(const QString &text)
{
    if (!fitsNumberText(text))
        return std::nullopt;
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    // With ASCII alone, each character is one byte of the std::string made below.
    for (const QChar c : trimmed) {
        if (c.unicode() > 0x7f)
            return std::nullopt;
    }
    std::string body = trimmed.toStdString();
    bool negative = false;
    if (body[0] == '+' || body[0] == '-') {
        negative = body[0] == '-';
        // The sign is removed because from_chars takes no plus. A second sign, or nothing after
        // the first, then fails in isDecimalSyntax().
        body.erase(0, 1);
    }
    if (body == "NaN")
        return std::numeric_limits<double>::quiet_NaN();
    if (body == "Infinity")
        return negative ? -std::numeric_limits<double>::infinity()
                        : std::numeric_limits<double>::infinity();
    if (!isDecimalSyntax(body))
        return std::nullopt;

    double value = 0;
    const auto result =
        std::from_chars(body.data(), body.data() + body.size(), value, std::chars_format::general);
    // A number too large or too small is still an answer: 1e999 gives infinity and 1e-999 gives 0.
    // from_chars doesn't say which of the two happened, so overflows() decides.
    if (result.ec == std::errc::result_out_of_range) {
        value = overflows(body) ? std::numeric_limits<double>::infinity() : 0.0;
    } else if (result.ec != std::errc() || result.ptr != body.data() + body.size()) {
        return std::nullopt;
    }
    return negative ? -value : value;
}

std::optional<qint64> parseInteger(const QString &text)
{
    if (!fitsNumberText(text))
        return std::nullopt;
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    const std::string body = trimmed.toStdString();
    std::size_t start = 0;
    bool negative = false;
    if (body[0] == '+' || body[0] == '-') {
        negative = body[0] == '-';
        start = 1;
    }
    if (start == body.size())
        return std::nullopt;
    // Also turns away text outside ASCII, whose UTF-8 bytes are not digits.
    for (std::size_t i = start; i < body.size(); ++i) {
        if (body[i] < '0' || body[i] > '9')
            return std::nullopt;
    }
    // Parse with the sign so that the smallest 64-bit value fits.
    std::string signedDigits = negative ? "-" : "";
    // The plus is dropped, as from_chars doesn't take one. 9223372036854775808 is out of range and
    // gives no value, but with a minus it fits.
    signedDigits += body.substr(start);
    qint64 value = 0;
    const auto result =
        std::from_chars(signedDigits.data(), signedDigits.data() + signedDigits.size(), value);
    if (result.ec != std::errc() || result.ptr != signedDigits.data() + signedDigits.size())
        return std::nullopt;
    return value;
}

namespace {

// 2^63: the first double above the 64-bit range; -2^63 is the range's own lowest value.
constexpr double kInt64Bound = 9223372036854775808.0;

} // namespace

std::optional<qint64> truncatedInteger(const double value)
{
    if (!std::isfinite(value))
        return std::nullopt;
    const double cut = std::trunc(value);
    // The lower bound is allowed and the upper one is not: the largest qint64, 2^63 - 1, has no
    // double of its own, and converting 2^63 would be undefined.
    if (cut < -kInt64Bound || cut >= kInt64Bound)
        return std::nullopt;
    return static_cast<qint64>(cut);
}

qint64 saturatedInteger(const double value)
{
    if (std::isnan(value))
        return 0;
    if (const std::optional<qint64> whole = truncatedInteger(value))
        return *whole;
    // NaN is gone by now, so what remains is infinite or beyond the range, and its sign picks the
    // end.
    return value > 0 ? std::numeric_limits<qint64>::max() : std::numeric_limits<qint64>::min();
}

qint64 roundedInteger(const double value)
{
    // Halves round away from zero: 2.5 gives 3 and -2.5 gives -3. NaN and the infinities go
    // through unrounded, to become 0 or an end of the range.
    return saturatedInteger(std::isfinite(value) ? std::round(value) : value);
}
