/*
 * Checks decimal rounding of doubles in three forms: text with a fixed number of digits, a double,
 * and whole cents. The first two round the exact binary value, but toCents rounds the double
 * product with 100, so 2.675 gives 2.67 in the former and 268 cents in the latter. Halves go away
 * from zero in each of them.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>

#include "platform/core/fixed_decimal.h"

namespace {

struct FixedCase
{
    double value;
    int digits;
    const char *expected;
};

TEST(ToStringAsFixed, RoundsTheExactBinaryValueHalfAwayFromZero)
{
    // Ties arise only where the binary value is exactly halfway, as with 0.125 or 2.5; 1.45 is
    // stored slightly below the tie and gives 1.4. 0.49999999999999994 guards against rounding by
    // adding 0.5, because that sum is 1.0 in double arithmetic.
    const FixedCase cases[] = {
        {0.125, 2, "0.13"}, // exactly half: away from zero
        {-0.125, 2, "-0.13"},
        {1.125, 2, "1.13"},
        {2.675, 2, "2.67"},    // binary value is 2.67499999...
        {1.005, 2, "1.00"},    // binary value is 1.00499999...
        {99.995, 2, "100.00"}, // binary value is 99.99500000000000454...
        {9.996, 2, "10.00"},   // carry into a new integer digit
        {999.9996, 3, "1000.000"},
        {1.45, 1, "1.4"},
        {2.5, 0, "3"},
        {-2.5, 0, "-3"},
        {0.5, 0, "1"},
        {0.49999999999999994, 0, "0"},
        {12.0, 2, "12.00"},
        {0.1, 20, "0.10000000000000000555"},
        {123456789.125, 2, "123456789.13"},
        {1e20, 2, "100000000000000000000.00"},
        {4.35, 3, "4.350"},
        {-0.0, 2, "-0.00"}, // the runtime keeps the sign of a negative value
        {-0.001, 2, "-0.00"},
        {5e-324, 3, "0.000"},
    };
    for (const FixedCase &c : cases)
        EXPECT_EQ(toStringAsFixed(c.value, c.digits), QString::fromLatin1(c.expected))
            << c.value << " with " << c.digits << " digits";
}

TEST(ToStringAsFixed, LargeAndSpecialValuesUseThePlainTextForm)
{
    // From 1e21 on, the digit count no longer matters and the text equals that of doubleToText;
    // 1e20 in the table above still gets its two decimals.
    EXPECT_EQ(toStringAsFixed(1e21, 2), QStringLiteral("1e+21"));
    EXPECT_EQ(toStringAsFixed(-1.5e22, 2), QStringLiteral("-1.5e+22"));
    EXPECT_EQ(toStringAsFixed(std::numeric_limits<double>::infinity(), 2),
              QStringLiteral("Infinity"));
    EXPECT_EQ(toStringAsFixed(-std::numeric_limits<double>::infinity(), 2),
              QStringLiteral("-Infinity"));
    EXPECT_EQ(toStringAsFixed(std::numeric_limits<double>::quiet_NaN(), 2), QStringLiteral("NaN"));
    // 20 digits is accepted in the table above, and 21 is refused with an exception.
    EXPECT_THROW(toStringAsFixed(1.0, 21), std::out_of_range);
}

TEST(RoundToDecimals, AnswersTheDoubleNearestTheRoundedDecimal)
{
    // Exact comparison is intended: the result must be the very double that the literal 0.13
    // denotes, with no leftover error from scaling by a power of ten.
    EXPECT_EQ(roundToDecimals(0.125, 2), 0.13);
    EXPECT_EQ(roundToDecimals(2.675, 2), 2.67);
    EXPECT_EQ(roundToDecimals(-1.2345, 3), -1.234); // binary value is -1.23449999...
    EXPECT_EQ(roundToDecimals(0.1 + 0.2, 2), 0.3);
    EXPECT_EQ(roundToDecimals(1e22, 2), 1e22);
}

TEST(ToCents, RoundsTheDoubleProductHalfAwayFromZero)
{
    // The product often misses the decimal value: 0.29 * 100 is 28.999999999999996, which must
    // round to 29 and not be cut to 28. 1.005 * 100 falls just below 100.5 and so gives 100.
    const struct
    {
        double value;
        qint64 cents;
    } cases[] = {
        {0.125, 13}, {-0.125, -13}, {1.005, 100}, {19.99, 1999},
        {0.29, 29},  {2.675, 268}, // 2.675 * 100 is exactly 267.5 as a double, unlike the decimal
                                   // reading
        {0.615, 62}, {0.0, 0},      {-0.004, 0},  {1234567.891, 123456789},
    };
    for (const auto &c : cases)
        EXPECT_EQ(toCents(c.value), c.cents) << c.value;
}

TEST(ToCents, RefusesValuesWithoutAnIntegerForm)
{
    EXPECT_THROW(toCents(std::numeric_limits<double>::quiet_NaN()), std::domain_error);
    EXPECT_THROW(toCents(std::numeric_limits<double>::infinity()), std::domain_error);
    // 1e300 is finite but far beyond the qint64 range, so it fails with the same exception as NaN
    // and infinity.
    EXPECT_THROW(toCents(1e300), std::domain_error);
}

} // namespace
