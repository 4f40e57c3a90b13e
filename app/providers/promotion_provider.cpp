/*
 * Holds the promotion rules read from the preferences, prices presentations by them and works out
 * the gift lines of a ticket. The rules sit in one vector, beside an index from a presentation's
 * uid to the positions of the rules that list it; setRules() replaces both together. Price
 * questions go through that index to bestPrice(), while syncGifts() uses it to add up what the
 * cart's lines earn and hands the cart a new set of gifts. Whether a rule is active is asked at
 * each call, so rules start and end without a reload.
 */
#include "app/providers/promotion_provider.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "app/models/product.h"
#include "app/models/product_presentation.h"
#include "app/providers/cart_provider.h"
#include "app/providers/pos/pos_catalogue.h"
#include "app/providers/pos/promotion_rules.h"
#include "platform/core/fixed_decimal.h"
#include "platform/core/shown_text.h"
#include "platform/preferences/preferences.h"

using namespace Qt::StringLiterals;

namespace {

// The rules bestPrice() may weigh; buyXGetY is left out because it adds a line in syncGifts()
// instead of changing a price.
bool promotionGivesPrice(const Promotion &rule)
{
    return rule.type == PromotionType::fixedPrice || rule.type == PromotionType::percentOff ||
           rule.type == PromotionType::buyXPayY;
}

// The product's name and " (Regalo)", within what the stores keep of a line's name: a longer
// line name is cut when read back, and a quote holding one opens read-only. The product's part
// gives way, so the line still reads as a gift.
QString giftLineName(const QString &productName)
{
    static const QString suffix = u" (Regalo)"_s;
    return shownText(productName, kShownTextLimit - suffix.size()) + suffix;
}

} // namespace

PromotionProvider::PromotionProvider(Preferences &preferences, QObject *parent)
    : QObject(parent), m_preferences(preferences)
{
    // load() never suspends, so the rules are in place when the constructor returns.
    load();
}

QCoro::Task<void> PromotionProvider::load()
{
    setRules(promotionrules::decode(m_preferences.getString(kConfigKey)));
    emit changed();
    co_return;
}

void PromotionProvider::setRules(std::vector<Promotion> rules)
{
    // Positions in `rules`, valid for that vector alone: the index is built first, then both
    // members change.
    QHash<QString, std::vector<int>> index;
    for (int i = 0; i < static_cast<int>(rules.size()); ++i) {
        for (const QString &uid : rules[i].productIds) {
            // Rules are visited in order, so a repeat can only be the last entry: rule 2 listing a
            // uid twice gives {0, 2}, not {0, 2, 2}. A second entry would make syncGifts() count
            // the same purchase twice.
            std::vector<int> &slot = index[uid];
            // A rule that lists a presentation twice is still one rule for it.
            if (slot.empty() || slot.back() != i)
                slot.push_back(i);
        }
    }
    m_promotions = std::move(rules);
    m_rulesByPresentation = std::move(index);
}

std::vector<Promotion> PromotionProvider::activePromotions() const
{
    const DateTime now = DateTime::now();
    std::vector<Promotion> out;
    for (const Promotion &rule : m_promotions) {
        if (rule.isActiveOn(now))
            out.push_back(rule);
    }
    return out;
}

// The lowest price among the active rules, or the base price with no promotion when none goes
// below it.
PromotionPricingResult PromotionProvider::bestPrice(const QString &presentationUid,
                                                    const double basePrice, const double quantity,
                                                    const DateTime &now) const
{
    PromotionPricingResult result{basePrice, std::nullopt};
    const auto found = m_rulesByPresentation.constFind(presentationUid);
    if (found == m_rulesByPresentation.cend())
        return result;
    const Promotion *applied = nullptr;
    for (const int i : *found) {
        const Promotion &rule = m_promotions[i];
        if (!promotionGivesPrice(rule) || !rule.isActiveOn(now))
            continue;
        const double price = promotionrules::candidatePrice(rule, basePrice, quantity);
        // Strictly lower: on a tie the earlier rule stays. From a base of 10, candidates 9, 8 and
        // 8 choose the second rule.
        if (price < result.unitPrice) {
            result.unitPrice = price;
            applied = &rule;
        }
    }
    if (applied)
        result.promotion = *applied;
    return result;
}

PromotionPricingResult PromotionProvider::resolveUnitPrice(const QString &presentationUid,
                                                           const double basePrice,
                                                           const double quantity) const
{
    return bestPrice(presentationUid, basePrice, quantity, DateTime::now());
}

// A stackable line has the rule applied on top of its list price. Otherwise the rule works on the
// base price and must beat the list price: with base 10 and list 8, a rule that gives 9 loses and
// the line stays at 8 without promotion, while one that gives 7 wins.
PromotionPricingResult PromotionProvider::resolveLinePrice(const QString &presentationUid,
                                                           const bool stackable,
                                                           const double basePrice,
                                                           const double quantity,
                                                           const double listPrice) const
{
    if (stackable)
        return resolveUnitPrice(presentationUid, listPrice, quantity);
    PromotionPricingResult onBase = resolveUnitPrice(presentationUid, basePrice, quantity);
    if (onBase.promotion && onBase.unitPrice < listPrice)
        return onBase;
    return {listPrice, std::nullopt};
}

void PromotionProvider::syncGifts(CartProvider &cart, const PosCatalogue &catalogue,
                                  const bool allowSaleWithoutStock, const PriceOf &priceOf,
                                  const TaxOf &taxOf) const
{
    const DateTime now = DateTime::now();
    // Bought quantity per gift rule, from the rules that list each line's presentation: the
    // rules that cover nothing on the ticket give no gift and are never looked at.
    std::map<int, double> bought;
    for (const CartItem &item : cart.items()) {
        // Gifts do not count as bought, or a gift the rule also lists would earn further gifts.
        if (item.isPromoGift || !item.presentationId)
            continue;
        const auto found = m_rulesByPresentation.constFind(*item.presentationId);
        if (found == m_rulesByPresentation.cend())
            continue;
        for (const int i : *found) {
            const Promotion &rule = m_promotions[i];
            // Lines under the same rule add up: 2 of one presentation and 1 of another count as 3.
            if (rule.type == PromotionType::buyXGetY && rule.giftProductId &&
                !rule.giftProductId->isEmpty())
                bought[i] += item.quantity;
        }
    }

    std::vector<CartItem> gifts;
    for (const auto &[i, s] : bought) {
        const Promotion &rule = m_promotions[i];
        if (!rule.isActiveOn(now))
            continue;
        const ProductPresentation *gift = catalogue.presentationByUid(*rule.giftProductId);
        if (!gift)
            continue;
        const Product *product = catalogue.productByUid(gift->productUid);
        if (!product)
            continue;
        double n = 0;
        // Only full groups earn: buying 3 to get 1, 7 bought give trunc(7 / 3) = 2 gifts. A
        // quantity below 1 in the rule leaves n at 0 and keeps the division from a zero.
        if (rule.buyQuantity >= 1 && rule.giftQuantity >= 1)
            n = static_cast<double>(rule.giftQuantity) *
                std::trunc(s / static_cast<double>(rule.buyQuantity));
        // Stock limits the gift to whole presentations: 25 in stock with a factor of 10 allow 2.
        if (!allowSaleWithoutStock && gift->factorConversion > 0)
            n = std::min(n, std::floor(product->totalStock() / gift->factorConversion));
        // Written this way round so that a NaN is dropped along with zero and negative quantities.
        if (!(n > 0))
            continue;
        // Clamped so that a percentage above 100 gives a free gift, not a negative price. With 25,
        // a price of 9.99 becomes 7.4925 and then 7.49.
        const double d = std::clamp(rule.giftDiscountPct, 0.0, 100.0);
        const double price = roundToDecimals(priceOf(*gift) * (1 - d / 100), 2);

        CartItem line;
        line.productId = product->uid;
        line.presentationId = gift->uid;
        line.productName = giftLineName(product->name);
        line.productPrice = price;
        line.productImage = product->image;
        // The tax follows the discounted price, not the presentation's full one.
        line.taxAmount = taxOf(*product, price);
        line.isPromoGift = true;
        line.promotionId = rule.id;
        line.prescriptionRequired = false;
        line.quantity = n;
        line.factorConversion = gift->factorConversion;
        line.unitSymbol = gift->unitSymbol;
        line.isBulk = gift->isBulk;
        gifts.push_back(std::move(line));
    }
    // Handed over even when empty, so the cart also learns that the ticket no longer earns a gift.
    cart.replacePromoGifts(std::move(gifts));
}
