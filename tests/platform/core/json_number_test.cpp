/*
 * Checks how a JSON value becomes a finite double. Numbers are converted directly and texts are
 * parsed, null gives an empty optional, and what remains throws NumberFormatError. The two failure
 * tests tell a text that is no number from a number that is not finite by the error message.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/core/json_number.h"

namespace {

TEST(JsonNumber, NumbersPassUnchangedAndOtherValuesAreParsedFromTheirText)
{
    const struct
    {
        Json value;
        double expected;
    } cases[] = {
        {Json(5), 5.0},
        {Json(2.5), 2.5},
        {Json(-0.1), -0.1},
        {Json(std::numeric_limits<std::uint64_t>::max()), 18446744073709551615.0},
        {Json("12.5"), 12.5},
        {Json("  12.5 "), 12.5},
        {Json("-3"), -3.0},
        {Json("1e3"), 1000.0},
        {Json(".5"), 0.5},
    };
    for (const auto &c : cases) {
        const std::optional<double> value = jsonNumber(c.value);
        ASSERT_TRUE(value.has_value()) << c.value.dump();
        EXPECT_EQ(*value, c.expected) << c.value.dump();
    }
    EXPECT_EQ(jsonNumber(Json(nullptr)), std::nullopt);
}

TEST(JsonNumber, ATextThatIsNoNumberFailsWithTheParsersError)
{
    // The empty text is an error here, unlike null, which counts as no value. Booleans and
    // containers fail in the same way as a bad text.
    for (const Json &value :
         {Json("abc"), Json(""), Json("1,5"), Json(true), Json::array({1}), Json::object()}) {
        try {
            jsonNumber(value);
            ADD_FAILURE() << value.dump();
        } catch (const NumberFormatError &error) {
            // rfind with position 0 tests the beginning of the message only, leaving the rest
            // free.
            EXPECT_EQ(std::string(error.what()).rfind("Invalid double", 0), 0U) << error.what();
        }
    }
}

TEST(JsonNumber, InfiniteOrNotANumberFails)
{
    // "1e400" is well formed but reads as infinity, so it is refused here with the other
    // non-finite values and not as a bad text.
    for (const Json &value : {Json("Infinity"), Json("-Infinity"), Json("NaN"), Json("1e400"),
                              Json(std::numeric_limits<double>::infinity()), Json(std::nan(""))}) {
        try {
            jsonNumber(value);
            ADD_FAILURE() << value.dump();
        } catch (const NumberFormatError &error) {
            EXPECT_STREQ(error.what(), "Número JSON no válido.");
        }
    }
}

} // namespace
