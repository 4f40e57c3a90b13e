/*
 * Checks arithmetic that reports a result it cannot hold instead of passing on infinity, NaN or a
 * wrapped integer. FiniteTotal remembers a failure until its end, and the free functions answer an
 * empty optional.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/core/finite_total.h"
#include "platform/core/json.h"

TEST(FiniteTotal, ASumOrProductThatLeavesTheFiniteDoublesSpoilsTheTotal)
{
    // 1e154 squared is 1e308 and still fits, while 1e155 squared would be 1e310. Infinity times 0
    // is NaN, so it fails too.
    const struct
    {
        double a;
        double b;
        bool ok;
    } products[] = {
        {1e308, 10, false},       {1e154, 1e154, true}, {1e155, 1e155, false}, {INFINITY, 0, false},
        {std::nan(""), 1, false}, {-1e308, 2, false},   {2.5, 4, true},
    };
    for (const auto &row : products) {
        FiniteTotal total;
        EXPECT_EQ(total.addProduct(row.a, row.b), row.ok) << row.a << " x " << row.b;
        EXPECT_EQ(finiteProduct(row.a, row.b).has_value(), row.ok);
        EXPECT_TRUE(std::isfinite(total.value()));
    }

    FiniteTotal total;
    // 1e308 plus 7e307 is 1.7e308, just under the largest double of about 1.8e308, so the third
    // addition is the one that overflows.
    EXPECT_TRUE(total.add(1e308));
    EXPECT_TRUE(total.add(7e307));
    EXPECT_FALSE(total.add(1e308));
    // Once spoilt it stays so, and shows nothing infinite.
    EXPECT_FALSE(total.add(-1e308));
    EXPECT_EQ(total.value(), 0);
    EXPECT_THROW(requireFinite(total), NumberFormatError);
    EXPECT_NO_THROW(requireFinite(FiniteTotal()));
}

TEST(FiniteTotal, BoundedIntegerRefusesWhatTheConversionCannotHold)
{
    // The fraction is cut towards zero, not rounded down: -2.9 gives -2.
    EXPECT_EQ(boundedInteger(2.9), 2);
    EXPECT_EQ(boundedInteger(-2.9), -2);
    EXPECT_EQ(boundedInteger(-9223372036854775808.0), std::numeric_limits<qint64>::min());
    // This is 2^63, one above the largest qint64. That maximum has no exact double and rounds up
    // to this same value, so a bound check using "not greater than the maximum" would let it
    // through.
    EXPECT_EQ(boundedInteger(9223372036854775808.0), std::nullopt);
    EXPECT_EQ(boundedInteger(1e19), std::nullopt);
    EXPECT_EQ(boundedInteger(-1e19), std::nullopt);
    EXPECT_EQ(boundedInteger(INFINITY), std::nullopt);
    EXPECT_EQ(boundedInteger(std::nan("")), std::nullopt);
}

TEST(FiniteTotal, CheckedSumRefusesAWrappedCounter)
{
    constexpr qint64 most = std::numeric_limits<qint64>::max();
    EXPECT_EQ(checkedSum(2, 3), 5);
    EXPECT_EQ(checkedSum(most, 0), most);
    EXPECT_EQ(checkedSum(most, 1), std::nullopt);
    // -most - 1 is the smallest qint64, written without overflowing on the way.
    EXPECT_EQ(checkedSum(-most - 1, -1), std::nullopt);
}
