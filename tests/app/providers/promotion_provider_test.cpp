/*
 * Exercises the promotion rules from two sides: the unit or line price a rule gives, and the gift
 * lines it puts in a cart. Rules are written as JSON and stored through the shared fixture, then a
 * query to the provider or a gift sync on the cart shows their effect. Storing comes before
 * asking, since prices and gifts follow the rules held at that moment. Tests that depend on the
 * time install a fixed clock, which the fixture removes afterwards. The gift tests extend the
 * pricing fixture with a small catalogue and a cart, and read back the lines marked as gifts.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "app/providers/cart_provider.h"
#include "app/providers/promotion_provider.h"
#include "platform/core/clock.h"
#include "platform/core/shown_text.h"
#include "tests/app/providers/pos/pos_test_helpers.h"

namespace {

using namespace Qt::StringLiterals;

// Base for both groups of tests: it owns the stored promotions and reaches the provider through
// them, so each test starts from a fresh set of rules.
class PromotionTest : public ::testing::Test
{
protected:
    // The test clock is set through a static call and does not go away with the fixture. Left in
    // place, it would fix the time for whichever test runs next in the process.
    void TearDown() override { Clock::setForTesting(nullptr); }

    PromotionProvider &provider() { return promos.provider; }
    // Asks for the presentation "r" unless told otherwise, the one that most pricing rules here
    // list. A rule listing only "otra" therefore has to leave this price alone.
    PromotionPricingResult price(const double base, const double quantity,
                                 const QString &uid = u"r"_s)
    {
        return provider().resolveUnitPrice(uid, base, quantity);
    }

    TestPromotions promos;
};

// A rule counts as applied only when it lowers the price. A fixed price of 12 over a base of 10,
// or paying as many as are bought, gives back the base price and no promotion at all.
TEST_F(PromotionTest, CandidatePricesOfEachKind)
{
    // Whole groups of three are charged as two and the remainder is charged in full. Seven units
    // make two groups (4 paid) plus 1, so 5 x 10 / 7 each; 4.5 units make one group plus 1.5, so
    // 35 / 4.5.
    const Json buy3pay2 = {{"buyQuantity", 3}, {"payQuantity", 2}};
    const struct
    {
        const char *what;
        Json rule;
        double base;
        double quantity;
        double price;
        bool applied;
    } cases[] = {
        {"3x2 at 2", promotionJson(u"a"_s, u"buyXPayY"_s, {u"r"_s}, buy3pay2), 10, 2, 10, false},
        {"3x2 at 3", promotionJson(u"a"_s, u"buyXPayY"_s, {u"r"_s}, buy3pay2), 10, 3, 20.0 / 3,
         true},
        {"3x2 at 7", promotionJson(u"a"_s, u"buyXPayY"_s, {u"r"_s}, buy3pay2), 10, 7, 50.0 / 7,
         true},
        {"3x2 at 4.5", promotionJson(u"a"_s, u"buyXPayY"_s, {u"r"_s}, buy3pay2), 10, 4.5,
         (2 * 1 * 10 + 1.5 * 10) / 4.5, true},
        {"pay equal to buy",
         promotionJson(u"a"_s, u"buyXPayY"_s, {u"r"_s}, {{"buyQuantity", 2}, {"payQuantity", 2}}),
         10, 6, 10, false},
        {"pay above buy",
         promotionJson(u"a"_s, u"buyXPayY"_s, {u"r"_s}, {{"buyQuantity", 2}, {"payQuantity", 3}}),
         10, 6, 10, false},
        {"fixed above base",
         promotionJson(u"a"_s, u"fixedPrice"_s, {u"r"_s}, {{"promotionalPrice", 12}}), 10, 1, 10,
         false},
        {"fixed below base",
         promotionJson(u"a"_s, u"fixedPrice"_s, {u"r"_s}, {{"promotionalPrice", 7.5}}), 10, 1, 7.5,
         true},
        {"fixed 0 never", promotionJson(u"a"_s, u"fixedPrice"_s, {u"r"_s}), 10, 1, 10, false},
        {"percent 100", promotionJson(u"a"_s, u"percentOff"_s, {u"r"_s}, {{"percentOff", 100}}), 10,
         1, 0, true},
        {"percent 150 is 100",
         promotionJson(u"a"_s, u"percentOff"_s, {u"r"_s}, {{"percentOff", 150}}), 10, 1, 0, true},
        {"percent 15", promotionJson(u"a"_s, u"percentOff"_s, {u"r"_s}, {{"percentOff", 15}}), 10,
         1, 10 * (1 - 15.0 / 100), true},
        {"gift rule gives no price",
         promotionJson(u"a"_s, u"buyXGetY"_s, {u"r"_s}, {{"giftProductId", "r"}}), 10, 5, 10,
         false},
        {"another presentation",
         promotionJson(u"a"_s, u"percentOff"_s, {u"otra"_s}, {{"percentOff", 50}}), 10, 1, 10,
         false},
        {"disabled",
         promotionJson(u"a"_s, u"percentOff"_s, {u"r"_s},
                       {{"percentOff", 50}, {"isEnabled", false}}),
         10, 1, 10, false},
    };
    for (const auto &c : cases) {
        promos.store(Json::array({c.rule}));
        const PromotionPricingResult result = price(c.base, c.quantity);
        // An exact comparison of doubles, with no tolerance. The expected values are written as
        // expressions such as 10 * (1 - 15.0 / 100) so that they round to the same double;
        // rearranging the arithmetic on either side can break the match.
        EXPECT_EQ(result.unitPrice, c.price) << c.what;
        EXPECT_EQ(result.promotion.has_value(), c.applied) << c.what;
    }
}

TEST_F(PromotionTest, TheLowestPriceWinsAndTheFirstRuleKeepsATie)
{
    // On a base of 10 the candidates are 9, 8 and 20 percent off, which is 8 again. The tie goes
    // to "ocho" because it is stored before "veinte", so the order of the stored list matters.
    // "veinte" also names the presentation twice, which gives it no second discount.
    promos.store(Json::array(
        {promotionJson(u"alto"_s, u"fixedPrice"_s, {u"r"_s}, {{"promotionalPrice", 9}}),
         promotionJson(u"ocho"_s, u"fixedPrice"_s, {u"r"_s}, {{"promotionalPrice", 8}}),
         promotionJson(u"veinte"_s, u"percentOff"_s, {u"r"_s, u"r"_s}, {{"percentOff", 20}})}));
    const PromotionPricingResult result = price(10, 1);
    EXPECT_EQ(result.unitPrice, 8);
    EXPECT_EQ(result.promotion->id, u"ocho"_s);
}

TEST_F(PromotionTest, LinePriceStackableOrAgainstTheListPrice)
{
    promos.store(
        Json::array({promotionJson(u"veinte"_s, u"percentOff"_s, {u"r"_s}, {{"percentOff", 20}})}));
    // A stackable promotion discounts the list price: 7 becomes 5.6. One that is not stackable
    // discounts the base, 10 to 8, and that result then competes with the list price; on a tie the
    // list price stays and no promotion is reported.
    const struct
    {
        bool stackable;
        double base;
        double list;
        double price;
        bool applied;
    } cases[] = {
        {false, 10, 7, 7, false}, // 8 is not below the list price
        {true, 10, 7, 7 * 0.8, true},
        {false, 10, 9, 8, true},  // strictly below: the promotion on the base wins
        {false, 10, 8, 8, false}, // equal: the list price
        {false, 10, 12, 8, true}, // never above the list price… nor above the base
    };
    for (const auto &c : cases) {
        const PromotionPricingResult result =
            provider().resolveLinePrice(u"r"_s, c.stackable, c.base, 1, c.list);
        // Compared with the small tolerance of EXPECT_DOUBLE_EQ, as 7 * 0.8 need not come out with
        // the same last bits on both sides.
        EXPECT_DOUBLE_EQ(result.unitPrice, c.price) << c.stackable << " " << c.list;
        EXPECT_EQ(result.promotion.has_value(), c.applied) << c.stackable << " " << c.list;
    }
}

TEST_F(PromotionTest, StoredRulesAreReadWholeOrNotAtAll)
{
    QSignalSpy spy(&provider(), &PromotionProvider::changed);
    const Json good = promotionJson(u"a"_s, u"percentOff"_s, {u"r"_s}, {{"percentOff", 10}});
    // The order of the cases matters too: a list that drops to 0 rules right after one that gave 1
    // shows that unreadable text empties the held rules and does not keep the earlier ones.
    const struct
    {
        const char *what;
        QString text;
        std::size_t rules;
    } cases[] = {
        {"a list", json::dump(Json::array({good, good})), 2},
        {"non-map elements skipped", json::dump(Json::array({good, 5, "x", nullptr})), 1},
        {"one malformed rule drops all",
         json::dump(Json::array({good, Json{{"id", "b"}, {"percentOff", "mucho"}}})), 0},
        {"a wrong kind drops all", json::dump(Json::array({good, Json{{"isEnabled", "si"}}})), 0},
        {"not a list", json::dump(Json{{"id", "a"}}), 0},
        {"not JSON", u"[{"_s, 0},
        {"empty", QString(), 0},
    };
    for (const auto &c : cases) {
        promos.preferences.setString(PromotionProvider::kConfigKey, c.text);
        runTask(provider().load());
        EXPECT_EQ(provider().promotions().size(), c.rules) << c.what;
    }
    // One notification per load, also for the loads that end with no rules after another that had
    // none.
    EXPECT_EQ(spy.count(), static_cast<int>(std::size(cases)));
    promos.preferences.remove(PromotionProvider::kConfigKey);
    runTask(provider().load());
    EXPECT_TRUE(provider().promotions().empty());
}

TEST_F(PromotionTest, ActiveRulesFollowTheClock)
{
    promos.store(Json::array(
        {promotionJson(u"tarde"_s, u"percentOff"_s, {u"r"_s},
                       {{"percentOff", 50}, {"startTime", "14:00"}, {"endTime", "18:00"}}),
         promotionJson(u"lunes"_s, u"percentOff"_s, {u"r"_s},
                       {{"percentOff", 10}, {"weekdays", Json::array({1})}}),
         promotionJson(u"mayo"_s, u"percentOff"_s, {u"r"_s},
                       {{"percentOff", 5},
                        {"startDate", "2024-05-01T00:00:00"},
                        {"endDate", "2024-05-31T00:00:00"}})}));
    // The moment is captured by value because the installed function is called long after this
    // lambda has returned.
    const auto at = [](const DateTime moment) {
        Clock::setForTesting([moment] { return moment.microsecondsSinceEpoch(); });
    };
    // Asks again on each call, so moving the clock is enough to change the answer; the rules are
    // not stored or loaded again between the steps.
    const auto ids = [&] {
        QStringList out;
        for (const Promotion &rule : provider().activePromotions())
            out << rule.id;
        return out;
    };

    at(DateTime::local(2024, 5, 6, 15, 0)); // a Monday afternoon in May
    EXPECT_EQ(ids(), QStringList({u"tarde"_s, u"lunes"_s, u"mayo"_s}));
    // All three rules apply and the 50 percent one wins with 5, against 9 and 9.5.
    EXPECT_EQ(price(10, 1).promotion->id, u"tarde"_s);
    at(DateTime::local(2024, 5, 31, 18, 0)); // the end day counts whole; 18:00 included
    EXPECT_EQ(ids(), QStringList({u"tarde"_s, u"mayo"_s}));
    at(DateTime::local(2024, 6, 3, 18, 1)); // a Monday evening in June
    EXPECT_EQ(ids(), QStringList({u"lunes"_s}));
    EXPECT_EQ(price(10, 1).unitPrice, 9);
    // A Tuesday morning: before 14:00, not a Monday and past the end of May, so each rule is ruled
    // out by its own condition.
    at(DateTime::local(2024, 6, 4, 10, 0));
    EXPECT_TRUE(ids().isEmpty());
    EXPECT_FALSE(price(10, 1).promotion);
}

// Adds what gifts need: "p" is the product bought, in two presentations, and "g" the one given
// away, with a stock of 11. "docena" holds 12 units of "g", one more than there are, so a single
// one already exceeds the stock.
class GiftTest : public PromotionTest
{
protected:
    GiftTest()
    {
        catalogue.addProduct(u"p"_s, u"Cafe"_s);
        catalogue.addProduct(u"g"_s, u"Taza"_s, std::nullopt, 11);
        catalogue.addPresentation(u"cafe"_s, u"p"_s, 50);
        catalogue.addPresentation(u"cafe2"_s, u"p"_s, 90);
        catalogue.addPresentation(u"taza"_s, u"g"_s, 20);
        catalogue.addPresentation(u"docena"_s, u"g"_s, 200, {}, 12);
    }

    // The price passed is 50 whichever presentation is bought. The gift checks rest on quantities,
    // so this does not affect them.
    void buy(const QString &presentation, const double quantity)
    {
        cart.addItem(catalogue.product(u"p"_s), catalogue.presentation(presentation), 50,
                     {.quantityToAdd = quantity});
    }
    // The two callbacks supply the gift's normal price and its tax. The tax adds 1 to a tenth of
    // the price so that it is not zero even for a free gift: 1 at price 0, and 2.5 at price 15.
    // That shows the tax is worked out from the discounted price.
    void sync(const bool allowSaleWithoutStock = true)
    {
        provider().syncGifts(
            cart, catalogue, allowSaleWithoutStock,
            [](const ProductPresentation &r) { return r.precio.value_or(0); },
            [](const Product &, const double unitPrice) { return unitPrice / 10 + 1; });
    }
    // Returns copies, so the result stays valid when a later sync rebuilds the lines in the cart.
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
    CartProvider cart;
};

TEST_F(GiftTest, GiftQuantitiesStockAndDiscount)
{
    // Gifts come per whole group bought: 5 bought at 2 per group give 2, and 1 + 1.5 across two
    // presentations make one group, giving 3. Without a discount percentage the gift is free; with
    // 25 percent, 20 becomes 15. When stock counts, it caps the quantity: 20 wanted become 11, and
    // none of a 12-unit presentation fits. An expected 0 means no gift line at all, not a line
    // with quantity zero.
    const struct
    {
        const char *what;
        Json rule;
        std::vector<std::pair<QString, double>> bought;
        bool allowSaleWithoutStock;
        double gifts;
        double price;
    } cases[] = {
        {"buy 2 get 1, bought 5",
         promotionJson(u"r"_s, u"buyXGetY"_s, {u"cafe"_s},
                       {{"buyQuantity", 2}, {"giftProductId", "taza"}, {"giftDiscountPct", 25}}),
         {{u"cafe"_s, 5}},
         true,
         2,
         15},
        {"lines of two listed presentations add up",
         promotionJson(u"r"_s, u"buyXGetY"_s, {u"cafe"_s, u"cafe2"_s, u"cafe"_s},
                       {{"buyQuantity", 2}, {"giftQuantity", 3}, {"giftProductId", "taza"}}),
         {{u"cafe"_s, 1}, {u"cafe2"_s, 1.5}},
         true,
         3,
         0},
        {"stock 11 for a presentation of 12",
         promotionJson(u"r"_s, u"buyXGetY"_s, {u"cafe"_s},
                       {{"buyQuantity", 2}, {"giftProductId", "docena"}}),
         {{u"cafe"_s, 5}},
         false,
         0,
         0},
        {"stock ignored when selling without stock",
         promotionJson(u"r"_s, u"buyXGetY"_s, {u"cafe"_s},
                       {{"buyQuantity", 2}, {"giftProductId", "docena"}}),
         {{u"cafe"_s, 5}},
         true,
         2,
         0},
        {"stock limits the gifts",
         promotionJson(u"r"_s, u"buyXGetY"_s, {u"cafe"_s},
                       {{"buyQuantity", 1}, {"giftQuantity", 20}, {"giftProductId", "taza"}}),
         {{u"cafe"_s, 1}},
         false,
         11,
         0},
        {"buy quantity 0",
         promotionJson(u"r"_s, u"buyXGetY"_s, {u"cafe"_s},
                       {{"buyQuantity", 0}, {"giftProductId", "taza"}}),
         {{u"cafe"_s, 5}},
         true,
         0,
         0},
        {"gift not in the catalogue",
         promotionJson(u"r"_s, u"buyXGetY"_s, {u"cafe"_s},
                       {{"buyQuantity", 1}, {"giftProductId", "x"}}),
         {{u"cafe"_s, 5}},
         true,
         0,
         0},
        {"not enough bought",
         promotionJson(u"r"_s, u"buyXGetY"_s, {u"cafe"_s},
                       {{"buyQuantity", 3}, {"giftProductId", "taza"}}),
         {{u"cafe"_s, 2.9}},
         true,
         0,
         0},
    };
    for (const auto &c : cases) {
        promos.store(Json::array({c.rule}));
        // Lines left from the case before would add to the quantity bought and could earn extra
        // gifts.
        cart.clear();
        for (const auto &[presentation, quantity] : c.bought)
            buy(presentation, quantity);
        sync(c.allowSaleWithoutStock);
        const std::vector<CartItem> made = gifts();
        // Stops the test on a mismatch, since the checks below read the first element.
        ASSERT_EQ(made.size(), c.gifts > 0 ? 1u : 0u) << c.what;
        if (made.empty())
            continue;
        EXPECT_EQ(made[0].quantity, c.gifts) << c.what;
        EXPECT_EQ(made[0].productPrice, c.price) << c.what;
        EXPECT_EQ(made[0].taxAmount, c.price / 10 + 1) << c.what;
    }
}

TEST_F(GiftTest, GiftLinesAreRebuiltInRuleOrder)
{
    // The rule for "cafe2" is stored first while "cafe" is bought first, so the order of the gift
    // lines can only come from the rules.
    promos.store(Json::array({promotionJson(u"uno"_s, u"buyXGetY"_s, {u"cafe2"_s},
                                            {{"buyQuantity", 1}, {"giftProductId", "docena"}}),
                              promotionJson(u"dos"_s, u"buyXGetY"_s, {u"cafe"_s},
                                            {{"buyQuantity", 1}, {"giftProductId", "taza"}})}));
    buy(u"cafe"_s, 1);
    buy(u"cafe2"_s, 1);
    // Created after the purchases, so its count starts with the first sync.
    QSignalSpy spy(&cart, &CartProvider::changed);
    sync();
    const std::vector<CartItem> made = gifts();
    ASSERT_EQ(made.size(), 2u);
    const CartItem &first = made[0];
    EXPECT_EQ(first.promotionId, u"uno"_s);
    EXPECT_EQ(first.productId, u"g"_s);
    // The rule's giftProductId names a presentation, "docena"; the product "g" is found from it.
    EXPECT_EQ(first.presentationId, u"docena"_s);
    EXPECT_EQ(first.productName, u"Taza (Regalo)"_s);
    EXPECT_EQ(first.productImage, u"g.png"_s);
    EXPECT_EQ(first.factorConversion, 12);
    EXPECT_EQ(first.unitSymbol, u"pz"_s);
    EXPECT_FALSE(first.prescriptionRequired);
    EXPECT_FALSE(first.sourceProductId);
    EXPECT_EQ(made[1].promotionId, u"dos"_s);
    EXPECT_EQ(cart.itemCount(), 2); // gifts are not articles

    // The same gifts again: nothing changed, nobody is told.
    sync();
    EXPECT_EQ(spy.count(), 1);
    // The bought lines go: so do the gifts.
    cart.removeItem(u"p"_s, u"cafe"_s);
    cart.removeItem(u"p"_s, u"cafe2"_s);
    sync();
    EXPECT_TRUE(cart.items().empty());
    // Three more than before: the two removals and the sync that took the gifts out.
    EXPECT_EQ(spy.count(), 4);
    // No gift before, none after: no notification.
    sync();
    EXPECT_EQ(spy.count(), 4);
}

// A gift line's name fits what the stores keep of a line's name, " (Regalo)" whole: a product
// named up to the stores' bound gives way, cut on a whole character.
TEST_F(GiftTest, AGiftOfALongNamedProductKeepsItsSuffixWithinTheBound)
{
    // Takes two units in a QString, a surrogate pair, so a cut by length could split it.
    const QString smile = u"\U0001F600"_s;
    // The suffix is 9 units long. A name of 991 fits with it in 1000; one of 992 is cut to 990 to
    // leave room for the ellipsis. In the last case unit 990 is the first half of the emoji, so
    // the cut moves back to 989 and the result has 999 units.
    const struct
    {
        QString name;
        QString expected;
    } cases[] = {
        {QString(991, u'a'), QString(991, u'a') + u" (Regalo)"_s},
        {QString(992, u'a'), QString(990, u'a') + u"\u2026 (Regalo)"_s},
        {QString(1000, u'a'), QString(990, u'a') + u"\u2026 (Regalo)"_s},
        // The cut would fall inside the emoji: it goes whole.
        {QString(989, u'a') + smile + QString(9, u'a'), QString(989, u'a') + u"\u2026 (Regalo)"_s},
    };
    int i = 0;
    for (const auto &c : cases) {
        // A new uid for each case keeps its product apart from those added to the same catalogue
        // by earlier cases.
        const QString uid = u"largo"_s + QString::number(++i);
        catalogue.addProduct(uid, c.name);
        catalogue.addPresentation(uid + u"-pz"_s, uid, 10);
        promos.store(Json::array({promotionJson(
            u"r"_s, u"buyXGetY"_s, {u"cafe"_s},
            {{"buyQuantity", 1}, {"giftProductId", json::fromQString(uid + u"-pz"_s)}})}));
        cart.clear();
        buy(u"cafe"_s, 1);
        sync();
        const std::vector<CartItem> made = gifts();
        ASSERT_EQ(made.size(), 1u) << i;
        EXPECT_EQ(made[0].productName, c.expected) << i;
        EXPECT_LE(made[0].productName->size(), kShownTextLimit) << i;
    }
}

} // namespace
