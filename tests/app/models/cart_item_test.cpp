/*
 * Checks a cart line in its two written forms and the rules for copying it. CartItem::toJson gives
 * the snapshot form with 17 keys, while cartItemSerialize and cartItemDeserialize handle the
 * stored form, whose schema has 20 properties. The total is worked out from price and quantity
 * each time; the stored form carries a copy that reading ignores. Nulls, absent values and
 * defaults are told apart throughout, because a null price or tax is a valid state of a line.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "app/models/cart_item_schema.h"

using namespace Qt::StringLiterals;

TEST(CartItem, DefaultsAndTotal)
{
    const CartItem line;
    // The tax starts at zero, not null, and the distinction matters when a stored null is read
    // back further down.
    EXPECT_EQ(line.taxAmount, 0.0);
    EXPECT_DOUBLE_EQ(line.quantity, 1);
    EXPECT_DOUBLE_EQ(line.factorConversion, 1);
    // An unset price counts as 0, so the total is a number even for an empty line.
    EXPECT_DOUBLE_EQ(line.total(), 0);
    EXPECT_DOUBLE_EQ((CartItem{.productPrice = 12.5, .quantity = 2}).total(), 25);
}

TEST(CartItem, CopyChangesOnlyWhatItIsGiven)
{
    const CartItem line{.productId = u"P"_s, .productName = u"Gasa"_s, .productPrice = 10,
                        .isPromoGift = true, .doctorId = u"D1"_s, .quantity = 2,
                        .factorConversion = 12, .unitSymbol = u"cj"_s,
                        .lotAllocations = {{u"W"_s, u"L"_s, 24}}};
    // Only quantity is replaced. The lot allocation stays at 24, which matched 2 units with a
    // factor of 12, so a caller changing the quantity has to pass new allocations if they should
    // follow it.
    const CartItem more = line.copyWith({.quantity = 3});
    CartItem expected = line;
    expected.quantity = 3;
    EXPECT_EQ(more, expected);
    // In the argument a null means "keep", so copyWith cannot clear a doctor that is already set.
    EXPECT_EQ(line.copyWith({.doctorId = std::nullopt}).doctorId, u"D1"_s);

    const CartItem repriced = line.copyWith({.productPrice = 8, .taxAmount = 1.28,
                                             .prescriptionRequired = true, .doctorName = u"Dra"_s,
                                             .prescriptionNumber = u"R-1"_s,
                                             .lotAllocations = std::vector<CartItemLotAllocation>{}});
    EXPECT_EQ(repriced.productPrice, 8);
    EXPECT_EQ(repriced.taxAmount, 1.28);
    EXPECT_TRUE(repriced.prescriptionRequired);
    EXPECT_EQ(repriced.doctorName, u"Dra"_s);
    EXPECT_EQ(repriced.prescriptionNumber, u"R-1"_s);
    EXPECT_TRUE(repriced.lotAllocations.empty());
}

// The snapshot leaves out taxAmount, total and isDeposit, the three properties that the stored
// schema has beyond these 17. Unset texts and the price are written as null rather than dropped,
// and quantities keep their decimal form, as in 1.0.
TEST(CartItemJson, SnapshotLineHasSeventeenKeysInOrder)
{
    EXPECT_EQ(json::dump(CartItem{}.toJson()),
              uR"({"id":null,"presentacion_uid":null,"name":null,"price":null,"image":null,)"
              uR"("isPromoGift":false,"promotionId":null,"sourceProductId":null,)"
              uR"("prescriptionRequired":false,"doctorId":null,"doctorName":null,)"
              uR"("prescriptionNumber":null,"quantity":1.0,"factorConversion":1.0,)"
              uR"("unitSymbol":null,"isBulk":false,"lotAllocations":[]})"_s);

    const CartItem line{.productId = u"P"_s, .productPrice = 12.5, .taxAmount = 2,
                        .quantity = 2, .lotAllocations = {{u"W"_s, std::nullopt, 1.5}}};
    const Json out = line.toJson();
    EXPECT_EQ(out.size(), 17u);
    EXPECT_EQ(out["price"], 12.5);
    EXPECT_FALSE(out.contains("taxAmount"));
    EXPECT_FALSE(out.contains("total"));
    EXPECT_EQ(json::dump(out["lotAllocations"]),
              uR"([{"warehouseId":"W","lotCode":null,"quantity":1.5}])"_s);
}

// Ids count from 0 in alphabetical order, so adding a property moves the ones after it.
TEST(CartItemSchema, Ids)
{
    const store::EmbeddedSchema &item = cartItemSchema();
    EXPECT_EQ(item.name, u"CartItem"_s);
    EXPECT_EQ(item.id, -8381127435096147183LL);
    const QStringList names = {
        u"doctorId"_s,       u"doctorName"_s,         u"factorConversion"_s,
        u"isBulk"_s,         u"isDeposit"_s,          u"isPromoGift"_s,
        u"lotAllocations"_s, u"prescriptionNumber"_s, u"prescriptionRequired"_s,
        u"presentationId"_s, u"productId"_s,          u"productImage"_s,
        u"productName"_s,    u"productPrice"_s,       u"promotionId"_s,
        u"quantity"_s,       u"sourceProductId"_s,    u"taxAmount"_s,
        u"total"_s,          u"unitSymbol"_s};
    ASSERT_EQ(item.properties.size(), 20u);
    for (int i = 0; i < names.size(); ++i)
        EXPECT_EQ(item.propertyId(names[i]), i) << names[i].toStdString();
    // The target names the embedded type that describes each element of the list.
    EXPECT_EQ(item.property(u"lotAllocations")->target, u"CartItemLotAllocation"_s);

    const store::EmbeddedSchema &allocation = cartItemLotAllocationSchema();
    EXPECT_EQ(allocation.id, -5873123648194591925LL);
    EXPECT_EQ(allocation.propertyId(u"lotCode"), 0);
    EXPECT_EQ(allocation.propertyId(u"quantity"), 1);
    EXPECT_EQ(allocation.propertyId(u"warehouseId"), 2);
}

TEST(CartItemSchema, StoredLineRoundTripsAndWritesItsTotal)
{
    const CartItem line{
        .productId = u"P"_s, .presentationId = u"PR"_s, .productName = u"Gasa"_s,
        .productPrice = 12.5, .productImage = u"img"_s, .taxAmount = 2, .isPromoGift = true,
        .promotionId = u"PROMO"_s, .sourceProductId = u"S"_s, .prescriptionRequired = true,
        .doctorId = u"D"_s, .doctorName = u"Dr"_s, .prescriptionNumber = u"R"_s, .quantity = 2,
        .factorConversion = 6, .unitSymbol = u"cj"_s, .isBulk = true,
        .lotAllocations = {{u"W"_s, u"L"_s, 12}, {}},
    };
    // Through the text form, as the sale's "items" column keeps it.
    const Json stored = json::parse(json::dump(cartItemSerialize(line)));
    // Price times quantity, 12.5 × 2 = 25. Neither the tax of 2 nor the conversion factor of 6
    // enters the total.
    EXPECT_EQ(stored["total"], 25.0);
    EXPECT_EQ(cartItemDeserialize(stored), line);

    const CartItem noPrice{.quantity = 3};
    EXPECT_EQ(cartItemSerialize(noPrice)["total"], 0.0);
}

// An explicit null is kept for taxAmount, although a new line starts at 0.0, while an absent
// quantity or factor reads as 1. The stored total of 40 is ignored: the price is null, so total()
// gives 0.
TEST(CartItemSchema, NullAndMissingValuesReadAsTheTableSays)
{
    const Json stored{{"taxAmount", nullptr},
                      {"productPrice", nullptr},
                      {"total", 40},
                      {"lotAllocations", Json::array({nullptr})}};
    const CartItem line = cartItemDeserialize(stored);
    EXPECT_EQ(line.taxAmount, std::nullopt);
    EXPECT_EQ(line.productPrice, std::nullopt);
    EXPECT_DOUBLE_EQ(line.quantity, 1);
    EXPECT_DOUBLE_EQ(line.factorConversion, 1);
    EXPECT_DOUBLE_EQ(line.total(), 0);
    ASSERT_EQ(line.lotAllocations.size(), 1u);
    // A null element becomes a default allocation instead of being skipped, so the list keeps its
    // length.
    EXPECT_EQ(line.lotAllocations[0], CartItemLotAllocation{});

    const std::vector<CartItem> items =
        cartItemListDeserialize(Json::array({nullptr, cartItemSerialize(CartItem{})}));
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0], CartItem{});
    EXPECT_EQ(items[1], CartItem{});
    // A null in place of the whole list reads as no items, whereas a null inside it reads as one
    // default item.
    EXPECT_TRUE(cartItemListDeserialize(Json()).empty());
}
