/*
 * Checks how PosPricing sets the unit price, the tax per unit and the promotion gifts of ticket
 * lines, and how the catalogue index finds products. The pricing tests fill an in-memory
 * catalogue, promotions and settings, build a PosPricing from them and either ask it for a price
 * or let it change a real CartProvider whose lines are then read. One product may cost different
 * amounts on the sale screen, the scan sheet and the ticket sheet, so several tests run a table of
 * cases by road. Prices are compared for exact equality, which makes rounding and the order of
 * floating-point operations part of what is tested.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "app/models/price_list.h"
#include "app/providers/cart_provider.h"
#include "app/providers/pos/pos_pricing.h"
#include "pos_test_helpers.h"

namespace {

using namespace Qt::StringLiterals;

// The one tax the fixture registers. A product whose tax id is not "iva", such as "exento" below,
// ends up with no tax.
Tax iva()
{
    Tax tax;
    tax.uid = u"iva"_s;
    tax.percentage = 16;
    return tax;
}

// `adjustPct` is a percentage added to the price and `rounding` is the step the result is rounded
// to, so 10 % on 10 with a step of 0.5 gives 11.0.
Branch branch(const double adjustPct, const double rounding)
{
    Branch b;
    b.uid = u"centro"_s;
    b.priceAdjustPct = adjustPct;
    b.priceRounding = rounding;
    return b;
}

// GoogleTest builds a new fixture for each test, so the catalogue, promotions, settings and cart
// start fresh. The constructor sets no branch; tests that need one assign it before they call
// pricing().
class PosPricingTest : public ::testing::Test
{
protected:
    PosPricingTest()
    {
        // A price under a list that is not named here must be ignored, which is what the
        // "inactiva" entry in the first test relies on.
        settings.activePriceListIds = {u"mayoreo"_s, u"lista6"_s, u"lista12"_s,
                                       u"a"_s,       u"b"_s,      u"especial"_s};
        settings.taxes = {iva()};
    }

    // Builds a new object on each call, so changes made to the settings just before are taken into
    // account. A test that keeps the result in a variable should finish changing the settings
    // first.
    PosPricing pricing() const { return PosPricing(settings, promos.provider, catalogue); }

    // The key is the presentation id, or the product id for a line without a presentation. Look
    // the line up again after changing the cart instead of keeping the reference.
    const CartItem &line(const QString &key) const
    {
        const CartItem *found = cart.lineFor(key);
        EXPECT_NE(found, nullptr) << qPrintable(key);
        // EXPECT_NE records the failure but does not stop the test, so a missing line needs
        // something to return. Being static, the empty item outlives the call.
        static const CartItem none;
        return found ? *found : none;
    }

    // Returns copies, so the result stays usable after the cart changes.
    std::vector<CartItem> gifts() const
    {
        std::vector<CartItem> out;
        for (const CartItem &item : cart.items()) {
            if (item.isPromoGift)
                out.push_back(item);
        }
        return out;
    }

    TestCatalogue catalogue;
    TestPromotions promos;
    PricingSettings settings;
    CartProvider cart;
};

TEST_F(PosPricingTest, AutomaticPriceListByQuantity)
{
    catalogue.addProduct(u"p"_s, u"Refresco"_s);
    // Two thresholds of one list: the first positive entry of the list gives the price.
    catalogue.addPresentation(u"una"_s, u"p"_s, 10,
                              {listPrice(u"mayoreo"_s, 9, 6), listPrice(u"mayoreo"_s, 8, 12)});
    // With two different lists, the highest threshold reached decides: 11.5 units still take
    // "lista6" at 9, and 12 take "lista12" at 8.
    catalogue.addPresentation(u"dos"_s, u"p"_s, 10,
                              {listPrice(u"lista6"_s, 9, 6), listPrice(u"lista12"_s, 8, 12)});
    // Each entry here is unusable for its own reason: an inactive list, an empty list id, a price
    // of 0, a threshold of 0, no threshold, and no list id at all. Even 100 units therefore stay
    // at the base price of 10.
    catalogue.addPresentation(u"nunca"_s, u"p"_s, 10,
                              {listPrice(u"inactiva"_s, 5, 1), listPrice(QString(), 5, 1),
                               listPrice(u"mayoreo"_s, 0, 1), listPrice(u"mayoreo"_s, 7, 0),
                               listPrice(u"mayoreo"_s, 7, std::nullopt),
                               ProductPrice{std::nullopt, 5, 1}});
    // When thresholds are equal the earlier list wins, even though the later one is cheaper: 3
    // units cost 7 and not 6.
    catalogue.addPresentation(u"empate"_s, u"p"_s, 10,
                              {listPrice(u"a"_s, 7, 3), listPrice(u"b"_s, 6, 3)});
    // A presentation without a base price or lists is priced at 0.
    catalogue.addPresentation(u"sinprecio"_s, u"p"_s, std::nullopt, {});

    // A `list` of std::nullopt means that no list applies and the base price is expected.
    const struct
    {
        QString presentation;
        double quantity;
        std::optional<QString> list;
        double price;
    } cases[] = {
        {u"una"_s, 0, std::nullopt, 10},      {u"una"_s, 1, std::nullopt, 10},
        {u"una"_s, 5, std::nullopt, 10},      {u"una"_s, 6, u"mayoreo"_s, 9},
        {u"una"_s, 12, u"mayoreo"_s, 9},      {u"una"_s, 40, u"mayoreo"_s, 9},
        {u"dos"_s, 5, std::nullopt, 10},      {u"dos"_s, 6, u"lista6"_s, 9},
        {u"dos"_s, 11.5, u"lista6"_s, 9},     {u"dos"_s, 12, u"lista12"_s, 8},
        {u"nunca"_s, 100, std::nullopt, 10},  {u"empate"_s, 3, u"a"_s, 7},
        {u"sinprecio"_s, 1, std::nullopt, 0},
    };
    const PosPricing p = pricing();
    for (const auto &c : cases) {
        const ProductPresentation &r = catalogue.presentation(c.presentation);
        EXPECT_EQ(p.resolveAutomaticPriceListForQuantity(r, c.quantity), c.list)
            << qPrintable(c.presentation) << " x" << c.quantity;
        EXPECT_EQ(p.resolveUnitPrice(r, c.quantity), c.price)
            << qPrintable(c.presentation) << " x" << c.quantity;
    }
}

TEST_F(PosPricingTest, BranchAdjustmentAndDisplayPrice)
{
    catalogue.addProduct(u"p"_s, u"Refresco"_s);
    catalogue.addPresentation(u"diez"_s, u"p"_s, 10);
    catalogue.addPresentation(u"casi"_s, u"p"_s, 9.99);
    catalogue.addPresentation(u"cero"_s, u"p"_s, 0);
    catalogue.addPresentation(u"lista1"_s, u"p"_s, 10, {listPrice(u"mayoreo"_s, 8, 1)});

    // A price of 0 stays 0, and an adjustment of 0 % also switches the rounding off, so 9.99 does
    // not move to 10.0. With a step of 0, the adjusted 10.989 is rounded to 10.99.
    const struct
    {
        std::optional<Branch> branch;
        QString presentation;
        double price;
    } cases[] = {
        {branch(10, 0.5), u"diez"_s, 11.0},
        {branch(10, 0.5), u"casi"_s, 11.0}, // 10.989 / 0.5 rounds to 22 steps
        {branch(10, 0.5), u"cero"_s, 0},
        {branch(0, 0.5), u"casi"_s, 9.99},
        {std::nullopt, u"casi"_s, 9.99},
        {branch(10, 0), u"casi"_s, 10.99}, // no step: cents
    };
    for (const auto &c : cases) {
        settings.branch = c.branch;
        EXPECT_EQ(pricing().resolveUnitPrice(catalogue.presentation(c.presentation), 1), c.price)
            << qPrintable(c.presentation);
    }

    // displayPrice() takes no quantity, yet the list with a threshold of 1 applies and gives 8
    // instead of 10. A null presentation is accepted and shown as 0.
    settings.branch.reset();
    EXPECT_EQ(pricing().displayPrice(&catalogue.presentation(u"lista1"_s)), 8);
    EXPECT_EQ(pricing().displayPrice(nullptr), 0);
}

// One product, one ticket: each road takes its own list price, branch rule and quantity.
TEST_F(PosPricingTest, EachRoadPricesTheSameProductItsOwnWay)
{
    // A step of 0.01 keeps the adjusted prices in cents: the base of 10 becomes 11.00 and the list
    // price of 8 becomes 8.80.
    settings.branch = branch(10, 0.01);
    settings.pricesIncludeTax = false;
    catalogue.addProduct(u"p"_s, u"Galletas"_s, u"iva"_s);
    // "mayoreo" applies by itself from 3 units on. "especial" has no threshold, so it is never
    // chosen automatically and counts only when the ticket has it selected.
    const std::vector<ProductPrice> prices = {listPrice(u"mayoreo"_s, 8, 3),
                                              listPrice(u"especial"_s, 9, std::nullopt)};
    catalogue.addPresentation(u"pieza"_s, u"p"_s, 10, prices);
    catalogue.addPresentation(u"granel"_s, u"p"_s, 10, prices, 1, true);
    // Three units pay for two, so each costs two thirds of the base price. On the sale screen that
    // is 22 / 3, about 7.33, which is below the 8.80 that "mayoreo" would give. The promotion
    // names only "pieza", so "granel" stays outside it.
    promos.store(Json::array({promotionJson(u"3x2"_s, u"buyXPayY"_s, {u"pieza"_s},
                                            {{"buyQuantity", 3}, {"payQuantity", 2}})}));

    const struct
    {
        const char *what;
        PriceRoad road;
        QString presentation;
        // Each entry is a separate call, so {1, 1, 1} checks that the line is repriced for the
        // total of 3 and not for the single unit just added.
        std::vector<double> additions;
        std::optional<double> stepTo; // the ticket sheet's stepper after the additions
        double price;
    } cases[] = {
        // Sale screen: automatic list and branch; 3x2 on the branch base price (11).
        {"pantalla x1", PriceRoad::saleScreen, u"pieza"_s, {1}, {}, 11.0},
        {"pantalla x2", PriceRoad::saleScreen, u"pieza"_s, {1, 1}, {}, 11.0},
        {"pantalla x3", PriceRoad::saleScreen, u"pieza"_s, {1, 1, 1}, {}, 22.0 / 3},
        // Scan: the ticket's list "especial" (9) with no branch; 3x2 on the plain base (10).
        {"escaner x1", PriceRoad::scanSheet, u"pieza"_s, {1}, {}, 9},
        {"escaner x3", PriceRoad::scanSheet, u"pieza"_s, {1, 2}, {}, 20.0 / 3},
        // Ticket sheet: same rule as the sale screen at the new quantity.
        {"ticket 1->3", PriceRoad::ticketSheet, u"pieza"_s, {1}, 3, 22.0 / 3},
        {"ticket 3->2", PriceRoad::ticketSheet, u"pieza"_s, {1, 1, 1}, 2, 11.0},
        // Bulk: the sale screen keeps the base price, the ticket reprices it, the scan takes the
        // list price without promotions.
        {"granel pantalla", PriceRoad::saleScreen, u"granel"_s, {3.5}, {}, 10},
        {"granel ticket", PriceRoad::ticketSheet, u"granel"_s, {0.75}, 3.5, 8.8},
        {"granel escaner", PriceRoad::scanSheet, u"granel"_s, {3.5}, {}, 9},
    };
    for (const auto &c : cases) {
        cart.clear();
        // The snapshot carries no items, only the selected list, so the ticket is empty but has
        // "especial" chosen. The cases show that the scan follows this choice while the other two
        // roads ignore it.
        cart.restoreFromSnapshot(Json{{"selectedPriceListId", "especial"}}, std::nullopt);
        const PosPricing p = pricing();
        const Product &product = catalogue.product(u"p"_s);
        const ProductPresentation &r = catalogue.presentation(c.presentation);
        for (const double quantity : c.additions) {
            // The ticket sheet has no way of adding of its own here: its cases add like the sale
            // screen and differ only in the stepper call that follows.
            if (c.road == PriceRoad::scanSheet)
                p.addScannedProduct(cart, product, r, quantity);
            else
                p.addProductToCart(cart, product, r, quantity);
        }
        if (c.stepTo)
            p.updateQuantityWithAutoPrice(cart, line(r.uid), *c.stepTo);
        // The promotion price is not rounded to cents, so the table has to say 22.0 / 3; a literal
        // 7.33 would fail.
        EXPECT_EQ(line(r.uid).productPrice, c.price) << c.what;
        // Tax per unit follows the line's final price.
        EXPECT_DOUBLE_EQ(line(r.uid).taxAmount.value_or(-1), c.price * 16 / 100) << c.what;
    }
}

TEST_F(PosPricingTest, TaxPerUnitKeepsEachRoadsOrderOfOperations)
{
    settings.pricesIncludeTax = false;
    catalogue.addProduct(u"p"_s, u"Chicle"_s, u"iva"_s);
    catalogue.addProduct(u"sin"_s, u"Agua"_s, u"exento"_s);
    catalogue.addPresentation(u"r"_s, u"p"_s, 0.13);
    catalogue.addPresentation(u"s"_s, u"sin"_s, 0.13);
    const Product &p = catalogue.product(u"p"_s);
    const ProductPresentation &r = catalogue.presentation(u"r"_s);

    // 0.13 × 16 / 100 and 16 / 100 × 0.13 differ in the last bit.
    pricing().addProductToCart(cart, p, r);
    EXPECT_EQ(line(u"r"_s).taxAmount, 0.13 * 16 / 100);
    pricing().updateQuantityWithAutoPrice(cart, line(u"r"_s), 2);
    // The ticket sheet divides the rate by 100 before multiplying by the price, while the two ways
    // of adding multiply first. Keep the expected expressions in this order, because EXPECT_EQ
    // would notice the changed last bit.
    EXPECT_EQ(line(u"r"_s).taxAmount, 16.0 / 100 * 0.13);
    cart.clear();
    pricing().addScannedProduct(cart, p, r);
    EXPECT_EQ(line(u"r"_s).taxAmount, 0.13 * 16 / 100);

    // A tax id that names no business tax, and prices that include tax: no tax.
    pricing().addProductToCart(cart, catalogue.product(u"sin"_s), catalogue.presentation(u"s"_s));
    EXPECT_EQ(line(u"s"_s).taxAmount, 0.0);
    settings.pricesIncludeTax = true;
    for (const PriceRoad road :
         {PriceRoad::saleScreen, PriceRoad::ticketSheet, PriceRoad::scanSheet})
        EXPECT_EQ(pricing().resolveTaxAmount(p, 10, road), 0.0);
}

TEST_F(PosPricingTest, GiftsAreValuedByEachRoadsRule)
{
    settings.branch = branch(10, 0.01);
    catalogue.addProduct(u"p"_s, u"Cafe"_s);
    catalogue.addProduct(u"g"_s, u"Taza"_s);
    catalogue.addPresentation(u"cafe"_s, u"p"_s, 50);
    catalogue.addPresentation(u"taza"_s, u"g"_s, 20, {listPrice(u"mayoreo"_s, 18, 1)});
    // Two coffees give a mug at half price, and the mug also has a 50 % promotion of its own. With
    // the list price of 18 and the branch's 10 % there are several possible values for the gift,
    // and each road uses a different one.
    promos.store(Json::array(
        {promotionJson(u"regalo"_s, u"buyXGetY"_s, {u"cafe"_s},
                       {{"buyQuantity", 2}, {"giftProductId", "taza"}, {"giftDiscountPct", 50}}),
         promotionJson(u"mitad"_s, u"percentOff"_s, {u"taza"_s}, {{"percentOff", 50}})}));

    const struct
    {
        PriceRoad road;
        double giftPrice;
    } cases[] = {
        {PriceRoad::saleScreen, 9.9},  // list 18 with the branch: 19.8, half off
        {PriceRoad::ticketSheet, 5.5}, // 50 % promotion on the branch base 22: 11, half off
        {PriceRoad::scanSheet, 10},    // the plain base 20, half off
    };
    for (const auto &c : cases) {
        cart.clear();
        // Goes straight to the cart and so creates no gifts; syncPromoGifts() alone has to build
        // them. Four coffees at one gift for every two give the quantity of 2 expected below.
        cart.addItem(catalogue.product(u"p"_s), catalogue.presentation(u"cafe"_s), 50,
                     {.quantityToAdd = 4});
        pricing().syncPromoGifts(cart, c.road);
        ASSERT_EQ(gifts().size(), 1u);
        EXPECT_EQ(gifts()[0].productPrice, c.giftPrice) << static_cast<int>(c.road);
        EXPECT_EQ(gifts()[0].quantity, 2);
    }
}

// The value the double really holds decides the rounding, not the decimals it was written with.
// Multiplying by 100 before rounding would break this: 2.675 × 100 comes out as exactly 267.5 and
// would round up to 2.68.
TEST_F(PosPricingTest, GiftPricesRoundHalvesAwayFromZeroOnTheExactValue)
{
    catalogue.addProduct(u"p"_s, u"Pan"_s);
    catalogue.addPresentation(u"pan"_s, u"p"_s, 1);
    const struct
    {
        double base;
        double discountPct;
        double price;
    } cases[] = {
        {0.25, 50, 0.13},   // 0.125 exactly: up
        {2.675, 0, 2.67},   // 2.67499999… in binary: down
        {1.125, 0, 1.13},   // exact half: up
        {0.29, 50, 0.14},   // "0.145" is 0.14499999… in binary: down
        {10, 33.333, 6.67}, // 6.6667
    };
    for (const auto &c : cases) {
        // The base price is part of the uid, as in "g0.25", so each pass adds a presentation of
        // its own instead of a duplicate that a lookup by uid could confuse with an earlier one.
        catalogue.addPresentation(u"g"_s + QString::number(c.base), u"p"_s, c.base);
        promos.store(Json::array(
            {promotionJson(u"r"_s, u"buyXGetY"_s, {u"pan"_s},
                           {{"buyQuantity", 1},
                            {"giftProductId", json::fromQString(u"g"_s + QString::number(c.base))},
                            {"giftDiscountPct", c.discountPct}})}));
        cart.clear();
        // One scan both adds the bread and builds its gift, so syncPromoGifts() is not called
        // here.
        pricing().addScannedProduct(cart, catalogue.product(u"p"_s),
                                    catalogue.presentation(u"pan"_s));
        ASSERT_EQ(gifts().size(), 1u);
        EXPECT_EQ(gifts()[0].productPrice, c.price) << c.base << " " << c.discountPct;
    }
}

TEST_F(PosPricingTest, SaleScreenAdditionRebuildsGiftsEvenForAnUnrelatedProduct)
{
    catalogue.addProduct(u"p"_s, u"Cafe"_s);
    catalogue.addProduct(u"o"_s, u"Otro"_s);
    catalogue.addPresentation(u"cafe"_s, u"p"_s, 50);
    catalogue.addPresentation(u"otro"_s, u"o"_s, 5);
    promos.store(Json::array({promotionJson(u"r"_s, u"buyXGetY"_s, {u"cafe"_s},
                                            {{"buyQuantity", 2}, {"giftProductId", "otro"}})}));
    // Lines put on the ticket without pricing (a restored ticket) have no gifts yet.
    cart.addItem(catalogue.product(u"p"_s), catalogue.presentation(u"cafe"_s), 50,
                 {.quantityToAdd = 2});
    ASSERT_TRUE(gifts().empty());

    QSignalSpy spy(&cart, &CartProvider::changed);
    // "otro" triggers no promotion itself. The gift expected next comes from the two coffees
    // already there, so the addition has to go over the whole ticket and not just the new line.
    pricing().addProductToCart(cart, catalogue.product(u"o"_s), catalogue.presentation(u"otro"_s));
    ASSERT_EQ(gifts().size(), 1u);
    EXPECT_EQ(gifts()[0].productName, u"Otro (Regalo)"_s);
    // The rule gives no "giftDiscountPct", and the gift is then free.
    EXPECT_EQ(gifts()[0].productPrice, 0.0);
    // Added, (price unchanged: no repricing notice), gifts rebuilt.
    EXPECT_EQ(spy.count(), 2);
}

TEST_F(PosPricingTest, QuantityChangeOnTheTicket)
{
    catalogue.addProduct(u"p"_s, u"Cafe"_s);
    catalogue.addProduct(u"g"_s, u"Taza"_s);
    // A threshold of 1.5 lies between the quantities used below, so one unit costs 10 and two cost
    // 8.
    catalogue.addPresentation(u"cafe"_s, u"p"_s, 10, {listPrice(u"mayoreo"_s, 8, 1.5)});
    catalogue.addPresentation(u"caja"_s, u"p"_s, 100, {}, 12);
    catalogue.addPresentation(u"granel"_s, u"p"_s, 10, {listPrice(u"mayoreo"_s, 8, 1.5)}, 1, true);
    catalogue.addPresentation(u"taza"_s, u"g"_s, 20);
    promos.store(Json::array({promotionJson(u"r"_s, u"buyXGetY"_s, {u"cafe"_s},
                                            {{"buyQuantity", 1}, {"giftProductId", "taza"}})}));
    const PosPricing p = pricing();
    const Product &cafe = catalogue.product(u"p"_s);

    // Stepping down from 1 removes the line and its gift.
    p.addProductToCart(cart, cafe, catalogue.presentation(u"cafe"_s));
    ASSERT_EQ(gifts().size(), 1u);
    p.updateQuantityWithAutoPrice(cart, line(u"cafe"_s), 0);
    EXPECT_TRUE(cart.items().empty());

    // A bulk line stepped from 0.750 to 1.750 is repriced for 1.750.
    p.addProductToCart(cart, cafe, catalogue.presentation(u"granel"_s), 0.75);
    // The sale screen keeps the base price for bulk, and 0.75 is below the threshold of 1.5 as
    // well.
    EXPECT_EQ(line(u"granel"_s).productPrice, 10);
    p.updateQuantityWithAutoPrice(cart, line(u"granel"_s), 1.75);
    EXPECT_EQ(line(u"granel"_s).quantity, 1.75);
    EXPECT_EQ(line(u"granel"_s).productPrice, 8);

    // A line keyed by its product id is priced at the product's default presentation.
    CartItem byProduct;
    // With no presentation id set, the line is found under "p". Its price of 1 matches nothing in
    // the catalogue, so the 8 expected afterwards can only come from repricing.
    byProduct.productId = u"p"_s;
    byProduct.productPrice = 1;
    cart.cargarPedidoEnLinea(QString(), std::nullopt, 1, {byProduct}, u"pedido"_s);
    p.updateQuantityWithAutoPrice(cart, line(u"p"_s), 2);
    EXPECT_EQ(line(u"p"_s).quantity, 2);
    EXPECT_EQ(line(u"p"_s).productPrice, 8);

    // A presentation that is gone, or a product that is gone, keeps the old price.
    CartItem box = byProduct;
    // The product still exists, but its default presentation must not stand in for the missing
    // one: that would turn 99 into the price of another presentation.
    box.presentationId = u"caja-borrada"_s;
    box.productPrice = 99;
    CartItem orphan = byProduct;
    orphan.productId = u"borrado"_s;
    orphan.presentationId = u"x"_s;
    orphan.productPrice = 7;
    cart.cargarPedidoEnLinea(QString(), std::nullopt, 1, {box, orphan}, u"pedido"_s);
    p.updateQuantityWithAutoPrice(cart, line(u"caja-borrada"_s), 3);
    p.updateQuantityWithAutoPrice(cart, line(u"x"_s), 3);
    // Only the price is kept; the new quantity is still applied.
    EXPECT_EQ(line(u"caja-borrada"_s).quantity, 3);
    EXPECT_EQ(line(u"caja-borrada"_s).productPrice, 99);
    EXPECT_EQ(line(u"x"_s).quantity, 3);
    EXPECT_EQ(line(u"x"_s).productPrice, 7);
}

// A held ticket or a quote comes back with each line's presentation and units, and its tax per
// unit from its product: a box of 12 still lowers stock by 12 and keeps its tax.
TEST_F(PosPricingTest, RestoredLinesKeepTheirPresentationAndGetTheirTaxBack)
{
    settings.pricesIncludeTax = false;
    catalogue.addProduct(u"p"_s, u"Refresco"_s, u"iva"_s);
    catalogue.addPresentation(u"caja"_s, u"p"_s, 100, {}, 12);
    pricing().addProductToCart(cart, catalogue.product(u"p"_s), catalogue.presentation(u"caja"_s),
                               2);
    const CartSnapshot snapshot = cart.toSnapshot();
    // The snapshot leaves the tax out, so a restored line depends on the function passed as the
    // third argument to work it out again.
    EXPECT_FALSE(snapshot["items"][0].contains("taxAmount"));

    CartProvider restored;
    restored.restoreFromSnapshot(snapshot, std::nullopt, pricing().restoredLineTax());
    ASSERT_EQ(restored.items().size(), 1u);
    const CartItem &box = restored.items()[0];
    EXPECT_EQ(box.presentationId, u"caja"_s);
    EXPECT_EQ(box.factorConversion, 12);
    EXPECT_EQ(box.unitSymbol, u"pz"_s);
    EXPECT_FALSE(box.isBulk);
    // Tax for one box, 100 × 16 / 100, although the line holds two boxes of 12.
    EXPECT_EQ(box.taxAmount, 16.0);
    EXPECT_EQ(restored.tax(), cart.tax());
    EXPECT_EQ(restored.total(), cart.total());

    // The product no longer loaded: no tax can be known, the line keeps 0.
    TestCatalogue empty;
    restored.restoreFromSnapshot(snapshot, std::nullopt,
                                 PosPricing(settings, promos.provider, empty).restoredLineTax());
    EXPECT_EQ(restored.items()[0].taxAmount, 0.0);
}

// The index reads the caller's own containers instead of copying them. After each change to them,
// invalidate() has to run before the next lookup.
TEST(CatalogueIndex, FirstMatchWinsAndAChangedListIsReindexed)
{
    std::vector<Product> products(2);
    products[0].uid = u"p"_s;
    products[0].name = u"Primero"_s;
    products[1].uid = u"p"_s;
    products[1].name = u"Segundo"_s;
    CatalogueIndex::Presentations presentations;
    presentations[u"a"_s] = {ProductPresentation{}, ProductPresentation{}};
    presentations[u"a"_s][0].uid = u"r1"_s;
    presentations[u"a"_s][1].uid = u"r2"_s;
    // The default is the second entry, so returning simply the first one would fail the check
    // below.
    presentations[u"a"_s][1].esPredeterminada = true;
    CatalogueIndex index(products, presentations);

    EXPECT_EQ(index.productByUid(u"p"_s)->name, u"Primero"_s);
    EXPECT_EQ(index.productByUid(u"x"_s), nullptr);
    EXPECT_EQ(index.defaultPresentationFor(u"a"_s)->uid, u"r2"_s);
    EXPECT_EQ(index.defaultPresentationFor(u"b"_s), nullptr);
    // A product without presentations gives an empty span, so callers can loop over it without a
    // check.
    EXPECT_TRUE(index.cachedPresentationsFor(u"b"_s).empty());

    // Erasing moves the remaining product to the front, so pointers from earlier lookups must not
    // be used any more. The second "p" now becomes the first match.
    products.erase(products.begin());
    index.invalidate();
    EXPECT_EQ(index.productByUid(u"p"_s)->name, u"Segundo"_s);
    presentations[u"c"_s].push_back(ProductPresentation{});
    presentations[u"c"_s][0].uid = u"r3"_s;
    index.invalidate();
    // The lookup goes by the presentation's own uid. The map key "c" is not copied into
    // productUid, which stays empty.
    EXPECT_EQ(index.presentationByUid(u"r3"_s)->productUid, QString());
    EXPECT_EQ(index.presentationByUid(u"r1"_s)->uid, u"r1"_s);
}

} // namespace
