/*
 * Checks how stock movements are grouped into sale returns and how much money each returned
 * product is worth. Grouping adds up quantities per product under one return uid; those
 * per-product amounts have the same shape that the refund calculation takes as input. The refund
 * is the product's share of the sale total by gross value, scaled by the returned part of its base
 * units. Small builders create the movements and sales so that each case shows only the numbers
 * that matter.
 */
#include <gtest/gtest.h>

#include "app/models/sale.h"
#include "app/models/sale_return.h"
#include "app/models/stock_movement.h"

using namespace Qt::StringLiterals;

namespace {

// The defaults describe an unsynced movement of sale V1, so a case names those arguments only when
// it tests them. The day is always in March 2024 and drives the order of the returns.
StockMovement returnMovement(qint64 id, std::optional<QString> returnUid, const char *product,
                             double quantity, int day, bool synced = false,
                             const char *sale = "V1")
{
    StockMovement movement(StockMovement::Args{
        .id = id,
        .productId = QString::fromUtf8(product),
        .warehouseId = u"A1"_s,
        .type = MovementType::adjustment,
        .quantity = quantity,
        .balanceAfter = 0,
        .referenceId = QString::fromUtf8(sale),
        .reason = u"Devolución de Venta: F-1"_s,
        .date = DateTime::local(2024, 3, day),
        .returnUid = std::move(returnUid),
        .returnSynced = synced,
    });
    return movement;
}

// Price and tax are per sold unit or presentation, and the factor says how many base units one of
// them holds.
CartItem line(const char *product, double price, double tax, double quantity, double factor = 1)
{
    CartItem item;
    item.productId = QString::fromUtf8(product);
    item.productPrice = price;
    item.taxAmount = tax;
    item.quantity = quantity;
    item.factorConversion = factor;
    return item;
}

Sale saleOf(std::vector<CartItem> items, double total)
{
    Sale sale;
    sale.uid = u"V1"_s;
    sale.items = std::move(items);
    sale.total = total;
    return sale;
}

double amountOf(const ProductAmounts &amounts, const char *product)
{
    for (const auto &[id, amount] : amounts) {
        if (id == QString::fromUtf8(product))
            return amount;
    }
    // A fatal assertion cannot be used in a function that returns a value, so a missing product is
    // recorded as a failure and -1 is returned.
    ADD_FAILURE() << "no amount for " << product;
    return -1;
}

} // namespace

TEST(SaleReturnGrouping, GroupsByReturnUidAndSumsPerProduct)
{
    EXPECT_TRUE(groupSaleReturns({}).empty());

    // The three movements share a uid but differ in sale, day and sync state; those three come
    // from the first movement, while product A adds up across them to 2 + 1 = 3.
    const auto returns = groupSaleReturns({
        returnMovement(1, u"DEV-1"_s, "A", 2, 5, true, "V1"),
        returnMovement(2, u"DEV-1"_s, "B", 1.5, 9, false, "V2"),
        returnMovement(3, u"DEV-1"_s, "A", 1, 9, false, "V2"),
    });
    ASSERT_EQ(returns.size(), 1u);
    const SaleReturn &r = returns[0];
    EXPECT_EQ(r.uid, u"DEV-1"_s);
    EXPECT_EQ(r.saleUid, u"V1"_s);
    EXPECT_EQ(r.date, DateTime::local(2024, 3, 5));
    EXPECT_TRUE(r.synced) << "the first movement decides";
    EXPECT_EQ(r.quantitiesByProduct, (ProductAmounts{{u"A"_s, 3}, {u"B"_s, 1.5}}));
}

TEST(SaleReturnGrouping, MovementsWithoutUidAndOrder)
{
    // A movement with no return uid forms its own return, named after its id, so 7 and 9 stay
    // apart although they match in product and quantity. Returns come out newest first: day 3, day
    // 2, day 1.
    const auto returns = groupSaleReturns({
        returnMovement(7, std::nullopt, "A", 1, 1),
        returnMovement(9, std::nullopt, "A", 1, 3),
        returnMovement(11, u""_s, "B", 2, 2),
        returnMovement(12, u""_s, "B", 1, 2),
    });
    ASSERT_EQ(returns.size(), 3u);
    EXPECT_EQ(returns[0].uid, u"mov-9"_s);
    EXPECT_EQ(returns[1].uid, u""_s) << "an empty return uid is a key like any other";
    EXPECT_EQ(returns[1].quantitiesByProduct, (ProductAmounts{{u"B"_s, 3}}));
    EXPECT_EQ(returns[2].uid, u"mov-7"_s);
    EXPECT_FALSE(returns[2].synced);
}

TEST(SaleReturnAmounts, SharesTheTotalByGrossValue)
{
    // Gross value is (price + tax) × quantity. With a total of 200 on a gross of 2 × 116 = 232,
    // one of two units refunds 200 × 116 / 232 = 100. Half of a box of 12 at 120 refunds 60. A
    // sale whose gross is zero gives 0 instead of dividing by it.
    const struct
    {
        const char *what;
        Sale sale;
        ProductAmounts returned;
        ProductAmounts expected;
    } cases[] = {
        {"one unit of two", saleOf({line("P", 100, 16, 2)}, 232), {{u"P"_s, 1}}, {{u"P"_s, 116}}},
        {"ticket discount reaches the refund", saleOf({line("P", 100, 16, 2)}, 200),
         {{u"P"_s, 1}}, {{u"P"_s, 100}}},
        {"half of a presentation of 12", saleOf({line("P", 120, 0, 1, 12), line("Q", 60, 0, 1)}, 180),
         {{u"P"_s, 6}}, {{u"P"_s, 60}}},
        {"product not sold", saleOf({line("P", 10, 0, 1)}, 10), {{u"X"_s, 1}}, {{u"X"_s, 0}}},
        {"only gifts", saleOf({line("P", 0, 0, 1)}, 0), {{u"P"_s, 1}}, {{u"P"_s, 0}}},
        {"no lines", saleOf({}, 50), {{u"P"_s, 1}}, {{u"P"_s, 0}}},
        {"more than sold is not capped", saleOf({line("P", 10, 0, 2)}, 20), {{u"P"_s, 3}},
         {{u"P"_s, 30}}},
    };
    for (const auto &c : cases) {
        const ProductAmounts amounts = saleReturnAmounts(c.sale, c.returned);
        ASSERT_EQ(amounts.size(), c.expected.size()) << c.what;
        for (std::size_t i = 0; i < amounts.size(); ++i) {
            EXPECT_EQ(amounts[i].first, c.expected[i].first) << c.what;
            EXPECT_DOUBLE_EQ(amounts[i].second, c.expected[i].second) << c.what;
        }
    }
}

// Both P lines form one pool: gross 90 + 10 = 100 over 10 + 1 = 11 base units, so returning 11
// refunds 100. Q refunds half of its 100. Results follow the order of the returned list, not of
// the sale.
TEST(SaleReturnAmounts, PoolsLinesOfOneProductAndKeepsTheOrder)
{
    // A box of 10 at 90 and a loose unit at 10 of the same product, plus another product.
    const Sale sale = saleOf({line("P", 90, 0, 1, 10), line("P", 10, 0, 1), line("Q", 50, 0, 2)},
                             200);
    const ProductAmounts amounts = saleReturnAmounts(sale, {{u"Q"_s, 1}, {u"P"_s, 11}});
    ASSERT_EQ(amounts.size(), 2u);
    EXPECT_EQ(amounts[0].first, u"Q"_s);
    EXPECT_DOUBLE_EQ(amountOf(amounts, "Q"), 50);
    EXPECT_DOUBLE_EQ(amountOf(amounts, "P"), 100) << "everything sold adds up to the share";
}
