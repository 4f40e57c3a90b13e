/*
 * Works out what one unit of a presentation costs and the tax on it, and writes both onto the
 * lines of a cart. On the sale screen and ticket roads a price is built in layers: the base price
 * or a per-quantity list, then the branch adjustment, then promotions. The scan road leaves the
 * branch out and takes the ticket's own list. The ticket operations price a line for the whole
 * quantity it ends up with, not for the step just added, and rebuild the gift lines with the same
 * road. The promotions and the catalogue are held by reference and must outlive the object.
 */
#include "app/providers/pos/pos_pricing.h"

#include "app/models/product.h"
#include "app/models/product_presentation.h"
#include "app/providers/pos/pos_catalogue.h"
#include "app/providers/promotion_provider.h"

namespace {

// Kept outside the class so that the closure of restoredLineTax can use it with a copied settings
// value and no PosPricing object.
double posTaxPerUnit(const PricingSettings &settings, const Product &product,
                     const double unitPrice, const PriceRoad road)
{
    // Prices that already include tax get nothing on top, and a product without a tax id owes
    // none.
    if (settings.pricesIncludeTax || !product.taxId)
        return 0;
    // A tax id that matches no tax counts as a rate of 0. A price of 50 at a rate of 16 gives 50 *
    // 16 / 100 = 8 per unit.
    const double rate = settings.taxPercentage(*product.taxId).value_or(0);
    // The ticket sheet divides the rate first; the other roads multiply first. The two can differ
    // in the last bit, so each keeps its own order.
    if (road == PriceRoad::ticketSheet)
        return rate / 100 * unitPrice;
    return unitPrice * rate / 100;
}

} // namespace

PosPricing::PosPricing(PricingSettings settings, const PromotionProvider &promotions,
                       const PosCatalogue &catalogue)
    : m_settings(std::move(settings)), m_promotions(promotions), m_catalogue(catalogue)
{}

std::optional<QString>
PosPricing::resolveAutomaticPriceListForQuantity(const ProductPresentation &presentation,
                                                 const double quantity) const
{
    const ProductPrice *best = nullptr;
    double bestThreshold = 0;
    for (const ProductPrice &entry : presentation.priceListPrices) {
        // An entry counts only if it names a list that is active; the others cannot win whatever
        // their threshold.
        if (!entry.priceListId || entry.priceListId->isEmpty() ||
            !m_settings.activePriceListIds.contains(*entry.priceListId))
            continue;
        // The negated comparison also skips a price that is not a number; a missing price reads as
        // 0 and is skipped too.
        if (!(entry.price.value_or(0) > 0))
            continue;
        const double threshold = entry.applyAfterQuantity.value_or(0);
        // An entry without a positive threshold takes no part in the choice by quantity. With
        // thresholds 6 and 12, a quantity of 5 finds no list, 6 to just under 12 finds the first,
        // and 12 or more the second.
        if (!(threshold > 0 && threshold <= quantity))
            continue;
        // Highest threshold first; on a tie the earlier entry stays.
        if (!best || threshold > bestThreshold) {
            best = &entry;
            bestThreshold = threshold;
        }
    }
    return best ? best->priceListId : std::nullopt;
}

double PosPricing::quantityPrice(const ProductPresentation &presentation,
                                 const double quantity) const
{
    const double base = presentation.precio.value_or(0);
    const auto list = resolveAutomaticPriceListForQuantity(presentation, quantity);
    // No list reached its threshold at this quantity, so the base price stands.
    if (!list)
        return base;
    // The first positive price of that list, which need not be the entry whose threshold chose
    // it: a list with two thresholds prices at its first one.
    for (const ProductPrice &entry : presentation.priceListPrices) {
        // `list` holds a value at this point, so an entry without a list id cannot match it.
        if (entry.priceListId == list && entry.price && *entry.price > 0)
            return *entry.price;
    }
    // The chosen list came from an entry with a positive price, so the loop above finds one; this
    // only closes the remaining path.
    return base;
}

double PosPricing::branchPrice(const double price) const
{
    // With no branch selected the price passes through unchanged.
    return m_settings.branch ? m_settings.branch->applyPrice(price) : price;
}

double PosPricing::resolveUnitPrice(const ProductPresentation &presentation,
                                    const double quantity) const
{
    // The branch adjusts whichever price the quantity chose, so it applies to list prices and to
    // the base price alike.
    return branchPrice(quantityPrice(presentation, quantity));
}

double PosPricing::resolveFinalUnitPrice(const ProductPresentation &presentation,
                                         const double quantity) const
{
    // No list applies at quantity 0: this is the base price with the branch adjustment.
    const double base = resolveUnitPrice(presentation, 0);
    // The promotions receive both prices, each with the branch already applied. With a base of 10,
    // a list at 9 from 12 units and no branch, a quantity of 12 passes 10 and 9.
    const double listPrice = resolveUnitPrice(presentation, quantity);
    return m_promotions
        .resolveLinePrice(presentation.uid, m_settings.promocionesAcumulables, base, quantity,
                          listPrice)
        .unitPrice;
}

double PosPricing::resolveTaxAmount(const Product &product, const double unitPrice,
                                    const PriceRoad road) const
{
    return posTaxPerUnit(m_settings, product, unitPrice, road);
}

double PosPricing::displayPrice(const ProductPresentation *presentation) const
{
    // Quantity 1 lets a list whose threshold is 1 or less show on the card.
    return presentation ? resolveUnitPrice(*presentation, 1) : 0;
}

double PosPricing::scanListPrice(const ProductPresentation &presentation,
                                 const std::optional<QString> &priceListId) const
{
    if (priceListId) {
        for (const ProductPrice &entry : presentation.priceListPrices) {
            if (entry.priceListId == priceListId && entry.price && *entry.price > 0)
                return *entry.price;
        }
    }
    // Reached with no list on the ticket, and also when the ticket's list has no positive price
    // for this presentation.
    return presentation.precio.value_or(0);
}

double PosPricing::scanUnitPrice(const ProductPresentation &presentation,
                                 const std::optional<QString> &priceListId,
                                 const double lineQuantity) const
{
    const double listPrice = scanListPrice(presentation, priceListId);
    // Bulk leaves before the promotions but keeps the list price, unlike addProductToCart, where
    // it gets the base price.
    if (presentation.isBulk)
        return listPrice;
    return m_promotions
        .resolveLinePrice(presentation.uid, m_settings.promocionesAcumulables,
                          presentation.precio.value_or(0), lineQuantity, listPrice)
        .unitPrice;
}

double PosPricing::giftPrice(const PriceRoad road, const ProductPresentation &presentation) const
{
    // The switch has no default, so a compiler can warn when a road is added to the enum without a
    // gift price.
    switch (road) {
    case PriceRoad::saleScreen:
        return resolveUnitPrice(presentation, 1);
    case PriceRoad::ticketSheet:
        return resolveFinalUnitPrice(presentation, 1);
    case PriceRoad::scanSheet:
        return presentation.precio.value_or(0);
    }
    return 0;
}

void PosPricing::addProductToCart(CartProvider &cart, const Product &product,
                                  const ProductPresentation &presentation,
                                  const double quantityToAdd) const
{
    const double base = presentation.precio.value_or(0);
    // The line goes in at the base price first, because the final price depends on its quantity
    // after the addition, which is read back below.
    cart.addItem(product, presentation, base,
                 {.prescriptionRequired = product.requiresPrescription,
                  .quantityToAdd = quantityToAdd,
                  .taxAmount = resolveTaxAmount(product, base)});
    // The quantity is copied out before the cart is changed again, so the pointer is not used
    // after the repricing.
    const CartItem *line = cart.lineFor(presentation.uid);
    const double lineQuantity = line ? line->quantity : 1;
    // A bulk line keeps its base price on this road: no list, branch or promotion.
    const double price =
        presentation.isBulk ? base : resolveFinalUnitPrice(presentation, lineQuantity);
    cart.updateItemPricing(product.uid, presentation.uid, resolveTaxAmount(product, price), price);
    syncPromoGifts(cart, PriceRoad::saleScreen);
}

void PosPricing::addScannedProduct(CartProvider &cart, const Product &product,
                                   const ProductPresentation &presentation,
                                   const double quantityToAdd) const
{
    // Summed before the addition: 2 on the ticket and 3 scanned are priced as 5.
    const double lineQuantity = cart.quantityOf(product.uid, presentation.uid) + quantityToAdd;
    const double price = scanUnitPrice(presentation, cart.selectedPriceListId(), lineQuantity);
    const double tax = resolveTaxAmount(product, price, PriceRoad::scanSheet);
    cart.addItem(product, presentation, price,
                 {.prescriptionRequired = product.requiresPrescription,
                  .quantityToAdd = quantityToAdd,
                  .taxAmount = tax});
    // Sets price and tax explicitly, so the whole line carries them whatever addItem does with a
    // line that was already there.
    cart.updateItemPricing(product.uid, presentation.uid, tax, price);
    syncPromoGifts(cart, PriceRoad::scanSheet);
}

// The line is taken by value: the calls below change the cart, and a reference to one of its own
// items could be left dangling.
void PosPricing::updateQuantityWithAutoPrice(CartProvider &cart, const CartItem line,
                                             const double newQuantity) const
{
    if (newQuantity > 0)
        cart.updateQuantity(line.productId, line.presentationId, newQuantity);
    else
        cart.removeItem(line.productId, line.presentationId);
    // Comes before the early returns, so the gifts are rebuilt also when the line was removed or
    // its product is no longer loaded.
    syncPromoGifts(cart, PriceRoad::ticketSheet);
    if (!(newQuantity > 0) || !line.productId)
        return;
    const Product *product = m_catalogue.productByUid(*line.productId);
    if (!product)
        return;
    const ProductPresentation *presentation = presentationForItem(line);
    if (!presentation)
        return;
    // Priced from the requested quantity directly, without reading the line back from the cart.
    const double price = resolveFinalUnitPrice(*presentation, newQuantity);
    cart.updateItemPricing(line.productId, line.presentationId,
                           resolveTaxAmount(*product, price, PriceRoad::ticketSheet), price);
}

void PosPricing::syncPromoGifts(CartProvider &cart, const PriceRoad road) const
{
    // Both callbacks are bound to the same road, so a gift's value and its tax follow the rules of
    // the operation that caused the rebuild.
    m_promotions.syncGifts(
        cart, m_catalogue, m_settings.allowSaleWithoutStock,
        [this, road](const ProductPresentation &gift) { return giftPrice(road, gift); },
        [this, road](const Product &product, const double price) {
            return resolveTaxAmount(product, price, road);
        });
}

const ProductPresentation *PosPricing::presentationForItem(const CartItem &line) const
{
    if (!line.productId)
        return nullptr;
    if (line.presentationId) {
        // A presentation that is gone leaves the line at its old price rather than pricing it
        // as another presentation (a box as a piece).
        for (const ProductPresentation &presentation :
             m_catalogue.cachedPresentationsFor(*line.productId)) {
            if (presentation.uid == *line.presentationId)
                return &presentation;
        }
        return nullptr;
    }
    // Only a line that names no presentation falls back to the default one.
    return m_catalogue.defaultPresentationFor(*line.productId);
}

// The returned function holds a plain pointer to the catalogue, so the catalogue must live for as
// long as the function is used.
CartProvider::LineTax PosPricing::restoredLineTax() const
{
    // Holds its own copy of the settings: it may outlive this object.
    return [settings = m_settings,
            catalogue = &m_catalogue](const CartItem &line) -> std::optional<double> {
        const Product *product =
            line.productId ? catalogue->productByUid(*line.productId) : nullptr;
        // None, rather than 0, lets the caller tell a product that is not loaded from one without
        // tax.
        if (!product)
            return std::nullopt;
        // The tax follows the price the line already has; nothing is repriced here.
        return posTaxPerUnit(settings, *product, line.productPrice.value_or(0),
                             PriceRoad::saleScreen);
    };
}
