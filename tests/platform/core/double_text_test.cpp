/*
 * Pins down the text form of doubles and the parsers that read doubles and integers back. Tables
 * fix the exact spelling and the accepted grammar, while a random round trip ties the writer to
 * the reader, since what doubleToText writes for a finite value must parse to the same bits.
 * Refused text gives an empty optional instead of an exception.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <random>

#include "platform/core/double_text.h"

namespace {

TEST(DoubleToText, WritesTheShortestRoundTripForm)
{
    // The rows sit on both sides of the switches to exponent form: 1e20 is still written in full
    // and 1e21 is not, 0.000001 is plain and 1e-7 is not. A whole value keeps ".0", so its text
    // stays distinct from an integer's.
    const struct
    {
        double value;
        const char *expected;
    } cases[] = {
        {3.0, "3.0"},
        {0.1, "0.1"},
        {100.0, "100.0"},
        {-2.5, "-2.5"},
        {0.1 + 0.2, "0.30000000000000004"},
        {123.456, "123.456"},
        {123456789012.0, "123456789012.0"},
        {1e16, "10000000000000000.0"},
        {9007199254740992.0, "9007199254740992.0"},
        {1e20, "100000000000000000000.0"},
        {1e21, "1e+21"},
        {1.5e21, "1.5e+21"},
        {1.7976931348623157e308, "1.7976931348623157e+308"},
        {0.000001, "0.000001"},
        {0.0000015, "0.0000015"},
        {1e-7, "1e-7"},
        {1.5e-7, "1.5e-7"},
        {5e-324, "5e-324"},
        {0.0, "0.0"},
        {-0.0, "-0.0"},
        {std::numeric_limits<double>::quiet_NaN(), "NaN"},
        {std::numeric_limits<double>::infinity(), "Infinity"},
        {-std::numeric_limits<double>::infinity(), "-Infinity"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(doubleToText(c.value), QString::fromLatin1(c.expected)) << c.expected;
}

TEST(DoubleToText, ReadsBackToTheSameDouble)
{
    // The constant seed repeats the same values on each run, so a failure can be reproduced.
    // Drawing raw bits instead of a numeric range spreads the values over the exponents,
    // subnormals included.
    std::mt19937_64 random(7);
    std::uniform_int_distribution<std::uint64_t> bits;
    for (int i = 0; i < 2000; ++i) {
        const double value = std::bit_cast<double>(bits(random));
        if (!std::isfinite(value))
            continue;
        const std::optional<double> back = parseDouble(doubleToText(value));
        ASSERT_TRUE(back.has_value()) << doubleToText(value).toStdString();
        // Bits are compared because == would take -0.0 for 0.0 and so miss a lost sign.
        EXPECT_EQ(std::bit_cast<std::uint64_t>(*back), std::bit_cast<std::uint64_t>(value))
            << doubleToText(value).toStdString();
    }
}

TEST(ParseDouble, AcceptsTheRuntimeForms)
{
    // A short text whose value is out of range still counts as a number: 1e400 becomes infinity
    // and 1e-400 becomes zero. Surrounding blanks and leading zeros are allowed too.
    const struct
    {
        const char *text;
        double expected;
    } cases[] = {
        {"12.5", 12.5},
        {"  12.5 ", 12.5},
        {"\t-3\n", -3.0},
        {"1e3", 1000.0},
        {"1E+2", 100.0},
        {".5", 0.5},
        {"5.", 5.0},
        {"-1.e3", -1000.0},
        {"+.12e-9", 0.12e-9},
        {"007", 7.0},
        {"1e400", std::numeric_limits<double>::infinity()},
        {"-1e400", -std::numeric_limits<double>::infinity()},
        {"1e-400", 0.0},
        {"Infinity", std::numeric_limits<double>::infinity()},
        {"-Infinity", -std::numeric_limits<double>::infinity()},
    };
    for (const auto &c : cases) {
        const std::optional<double> value = parseDouble(QString::fromLatin1(c.text));
        ASSERT_TRUE(value.has_value()) << c.text;
        EXPECT_EQ(*value, c.expected) << c.text;
    }
    // The longest text a number is read from; far below the smallest subnormal and far above
    // the largest double, written without an exponent, are texts longer than that.
    EXPECT_DOUBLE_EQ(parseDouble(QStringLiteral("   0.") +
                                 QString(kNumberTextLimit - 6, QLatin1Char('0')) + QLatin1Char('5'))
                         .value_or(0),
                     5 * std::pow(10.0, -(kNumberTextLimit - 5)));
    // These run to 403 and 401 characters and are refused for their length, whereas 1e-400 and
    // 1e400 above, equally out of range, are read.
    EXPECT_FALSE(
        parseDouble(QStringLiteral("0.") + QString(400, QLatin1Char('0')) + QLatin1Char('1')));
    EXPECT_FALSE(parseDouble(QLatin1Char('1') + QString(400, QLatin1Char('0'))));
    // The value would be just 7, but the zeros alone fill the limit and the last digit goes one
    // past it.
    EXPECT_FALSE(parseInteger(QString(kNumberTextLimit, QLatin1Char('0')) + QLatin1Char('7')));
    // A refused text would become 0 through value_or, which is not NaN, so this also proves that
    // the text was accepted.
    EXPECT_TRUE(std::isnan(parseDouble(QStringLiteral("NaN")).value_or(0)));
    EXPECT_TRUE(std::isnan(parseDouble(QStringLiteral("-NaN")).value_or(0)));
}

TEST(ParseDouble, RejectsOtherTexts)
{
    // Special names are case sensitive: "NaN" and "Infinity" are read, "nan" and "infinity" are
    // not. The last text is an Arabic-Indic digit, which needs fromUtf8 and shows that only ASCII
    // digits count.
    for (const char *text : {"", "   ", "abc", "1,5", "0x10", "inf", "nan", "infinity", "1e", "e5",
                             ".", "--1", "+-1", "12abc", "1 2", "1.5.2", "١"}) {
        EXPECT_FALSE(parseDouble(QString::fromUtf8(text)).has_value()) << text;
    }
}

TEST(ParseInteger, AcceptsDecimalIntegersOnly)
{
    EXPECT_EQ(parseInteger(QStringLiteral("42")), 42);
    EXPECT_EQ(parseInteger(QStringLiteral(" -7 ")), -7);
    EXPECT_EQ(parseInteger(QStringLiteral("+3")), 3);
    EXPECT_EQ(parseInteger(QStringLiteral("9223372036854775807")),
              std::numeric_limits<qint64>::max());
    EXPECT_EQ(parseInteger(QStringLiteral("-9223372036854775808")),
              std::numeric_limits<qint64>::min());
    // The first text is one past the largest qint64 and must be refused, not wrapped. "4.0" and
    // "1e3" have whole values, yet their spelling is that of a double.
    for (const char *text : {"9223372036854775808", "4.0", "1e3", "", "-", "0x1f", "12a"})
        EXPECT_FALSE(parseInteger(QString::fromLatin1(text)).has_value()) << text;
}

} // namespace
