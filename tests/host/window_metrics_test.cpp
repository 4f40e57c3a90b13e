/*
 * Checks two pure helpers of the host from tables of input and expected output: the scaling of the
 * window rectangle by DPI, and the turning of argv into a list of UTF-8 texts.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/entrypoint_arguments.h"
#include "host/window_metrics.h"

TEST(WindowMetrics, ScalesOriginAndSizeByTheMonitorDpiTruncatingEachProduct)
{
    const struct
    {
        // The factor is dpi / 96. At 168 it is 1.75, so 10 gives 17.5, cut to 17, and 1280 gives
        // 2240.
        double dpi;
        WindowRect expected;
    } cases[] = {
        {96, {10, 10, 1280, 720}},
        {144, {15, 15, 1920, 1080}},
        {120, {12, 12, 1600, 900}}, // 12.5 truncated
        {168, {17, 17, 2240, 1260}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.dpi);
        const WindowRect rect = scaleWindowRect(10, 10, 1280, 720, c.dpi);
        EXPECT_EQ(rect.x, c.expected.x);
        EXPECT_EQ(rect.y, c.expected.y);
        EXPECT_EQ(rect.width, c.expected.width);
        EXPECT_EQ(rect.height, c.expected.height);
    }
}

TEST(EntrypointArguments, DropsTheProgramPathAndEmptiesTextsThatAreNotUtf8)
{
    // Nine entries give eight results. Emptied are a stray byte, an encoded surrogate, an overlong
    // form and a cut-off sequence; each keeps its place.
    const char *argv[] = {"/opt/velmora/Velmora", "uno",      "\xC3\xB1",         "\xFF",    "",
                          "\xED\xA0\x80",         "\xC0\xAF", "\xF0\x9F\x98\x80", "\xE2\x82"};
    const std::vector<std::string> expected{"uno", "\xC3\xB1",         "", "", "",
                                            "",    "\xF0\x9F\x98\x80", ""};
    EXPECT_EQ(CollectEntrypointArguments(9, argv), expected);
    EXPECT_TRUE(CollectEntrypointArguments(1, argv).empty());
}
