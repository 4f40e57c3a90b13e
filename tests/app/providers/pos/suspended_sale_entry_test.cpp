/*
 * Checks how a suspended sale entry is built from a server map and from its own stored map. Server
 * maps go through a table of cases for the count and the total, then through a comparison of the
 * snapshot made from them. Stored maps are written and read back, and then fed with values of the
 * wrong type. That last test pins the global clock, because an unreadable creation time falls back
 * to now, and must release it at the end.
 */
#include <gtest/gtest.h>

#include "app/providers/pos/suspended_sale_entry.h"
#include "platform/core/clock.h"

namespace {

using namespace Qt::StringLiterals;

Json lineMap(const double quantity, const double price, const bool gift = false)
{
    return Json{{"quantity", quantity}, {"price", price}, {"isPromoGift", gift}};
}

TEST(SuspendedSaleEntry, ServerEntriesCountAndTotalTheirLines)
{
    // The totals by hand: 1.5 × 10 + 2 × 5 = 25, with the count cutting 1.5 to 1; 20 - 30 = -10;
    // 100 less 10 percent = 90; a gift of 10 plus 2 × (5 + 0.8) = 21.6, counting only the 2; and 3
    // × 2 - 1 = 5, where the 99 inside the snapshot is ignored.
    const struct
    {
        const char *what;
        Json map;
        qint64 itemCount;
        double total;
    } cases[] = {
        {"lines as a list, 1.5 counts 1",
         Json{{"uid", "a"}, {"items", Json::array({lineMap(1.5, 10), lineMap(2, 5)})}}, 3, 25},
        {"fixed discount above the subtotal is not clamped",
         Json{{"uid", "b"},
              {"items", Json::array({lineMap(2, 10)})},
              {"discount_type", "fixed"},
              {"discount_value", 30}},
         2, -10},
        {"percent by default",
         Json{{"uid", "c"}, {"items", Json::array({lineMap(4, 25)})}, {"discount_value", 10}}, 4,
         90},
        {"gift lines are priced but not counted; taxAmount adds tax",
         Json{{"uid", "d"},
              {"items", Json::array({lineMap(1, 10, true),
                                     Json{{"quantity", 2}, {"price", 5}, {"taxAmount", 0.8}}})}},
         2, 21.6},
        {"a snapshot map: its own lines, the top-level discount",
         Json{{"uid", "e"},
              {"items", Json{{"items", Json::array({lineMap(3, 2)})}, {"discountValue", 99}}},
              {"discount_type", "fixed"},
              {"discount_value", 1}},
         3, 5},
        {"no lines", Json{{"uid", "f"}, {"items", "nada"}}, 0, 0},
        {"lines without quantity count nothing",
         Json{{"uid", "g"}, {"items", Json::array({Json{{"price", 5}}, "x"})}}, 0, 0},
    };
    for (const auto &c : cases) {
        const SuspendedSaleEntry entry = SuspendedSaleEntry::fromApiMap(c.map);
        EXPECT_EQ(entry.itemCount, c.itemCount) << c.what;
        EXPECT_DOUBLE_EQ(entry.total, c.total) << c.what;
        // Holds even for the case whose items are a plain string.
        EXPECT_TRUE(entry.snapshot.is_object()) << c.what;
    }
}

TEST(SuspendedSaleEntry, ServerListOfLinesBecomesASnapshot)
{
    // Values are converted on the way in: the number 7 becomes a text id and the text "2.5" a
    // number, while the snapshot uses discountType and discountValue as its keys.
    const SuspendedSaleEntry listed =
        SuspendedSaleEntry::fromApiMap(Json{{"uid", 7},
                                            {"label", "Mesa 3"},
                                            {"fecha", "2024-05-01T10:00:00"},
                                            {"items", Json::array({lineMap(1, 1)})},
                                            {"discount_type", "fixed"},
                                            {"discount_value", "2.5"}});
    EXPECT_EQ(listed.id, u"7"_s);
    EXPECT_EQ(listed.label, u"Mesa 3"_s);
    EXPECT_EQ(listed.createdAt, DateTime::local(2024, 5, 1, 10));
    EXPECT_EQ(listed.snapshot, (Json{{"items", Json::array({lineMap(1, 1)})},
                                     {"discountType", "fixed"},
                                     {"discountValue", 2.5}}));

    // With nothing usable given, the id is empty and the snapshot still has all three keys, at no
    // lines and 0 percent.
    const SuspendedSaleEntry bare = SuspendedSaleEntry::fromApiMap(Json{{"fecha", "ayer"}});
    EXPECT_EQ(bare.id, QString());
    EXPECT_EQ(
        bare.snapshot,
        (Json{{"items", Json::array()}, {"discountType", "percent"}, {"discountValue", 0.0}}));
}

TEST(SuspendedSaleEntry, StoredMapsRoundTripAndOddValuesReadAsDefaults)
{
    // Pinned so that the fallback time of the odd map below can be compared exactly.
    Clock::setForTesting(
        [] { return DateTime::local(2024, 6, 2, 9, 30).microsecondsSinceEpoch(); });
    SuspendedSaleEntry entry;
    entry.id = u"suspend-1"_s;
    entry.label = u"Juan"_s;
    // The 7 microseconds show that the stored text keeps all six decimals; with milliseconds only,
    // the round trip would not give an equal entry.
    entry.createdAt = DateTime::local(2024, 6, 1, 18, 5, 0, 0, 7);
    entry.itemCount = 3;
    entry.total = 12.5;
    entry.snapshot = Json{{"items", Json::array()}};
    EXPECT_EQ(entry.toMap()["createdAt"], "2024-06-01T18:05:00.000007");
    EXPECT_EQ(SuspendedSaleEntry::fromMap(entry.toMap()), entry);

    // Each field has the wrong type. Number 5 reads as text, "2.9" is cut to 2, "x" gives 0, a
    // snapshot that is not an object becomes an empty one, and the bad date becomes the pinned
    // time.
    const SuspendedSaleEntry odd = SuspendedSaleEntry::fromMap(
        Json{{"id", 5}, {"createdAt", 3}, {"itemCount", "2.9"}, {"total", "x"}, {"snapshot", 1}});
    EXPECT_EQ(odd.id, u"5"_s);
    EXPECT_EQ(odd.label, QString());
    EXPECT_EQ(odd.createdAt, DateTime::local(2024, 6, 2, 9, 30));
    EXPECT_EQ(odd.itemCount, 2);
    EXPECT_EQ(odd.total, 0);
    EXPECT_EQ(odd.snapshot, Json::object());
    // The clock is shared by the whole process; left pinned, it would leak into the tests that run
    // after this one.
    Clock::setForTesting(nullptr);
}

} // namespace
