#pragma once

#include <optional>

#include <QString>

#include "app/models/cart_item.h"
#include "app/providers/cart_provider.h"
#include "app/providers/pos/pricing_settings.h"

class PosCatalogue;
class PromotionProvider;
struct Product;
struct ProductPresentation;

// The three roads by which a line gets its price. They share the steps below but differ on
// purpose in which list price they take, which quantity the promotions see, how bulk lines and
// gifts are valued and the order of the tax product.
enum class PriceRoad {
    saleScreen,  // adding from the sale screen's grid, list or search
    ticketSheet, // stepping a quantity on the ticket
    scanSheet,   // scanning a code
};

// Line pricing of the point of sale: price lists by quantity, the branch adjustment,
// promotions, tax per unit and the gift lines, for every road. Built for one operation with the
// settings of that moment; it keeps references, not copies, of the promotions and catalogue:
//
//   const PosPricing pricing(PricingSettings::from(enterprise, branches), promotions,
//                            ProductCatalogue::of(products));
//   pricing.addProductToCart(cart, product, presentation, quantity);
class PosPricing final
{
public:
    PosPricing(PricingSettings settings, const PromotionProvider &promotions,
               const PosCatalogue &catalogue);

    const PricingSettings &settings() const { return m_settings; }

    // Shared rules.
    // The active list whose per-quantity price applies at `quantity`, highest threshold first.
    std::optional<QString>
    resolveAutomaticPriceListForQuantity(const ProductPresentation &presentation,
                                         double quantity) const;
    // The list price at `quantity` with the branch adjustment, without promotions.
    double resolveUnitPrice(const ProductPresentation &presentation, double quantity) const;
    // resolveUnitPrice with promotions: the sale screen's final price and the ticket sheet's
    // promotion-aware unit price, which are the same rule.
    double resolveFinalUnitPrice(const ProductPresentation &presentation, double quantity) const;
    // Tax per unit at a unit price, with the road's order of operations.
    double resolveTaxAmount(const Product &product, double unitPrice,
                            PriceRoad road = PriceRoad::saleScreen) const;
    // The price on catalogue cards: one unit, list and branch, no promotions; 0 without one.
    double displayPrice(const ProductPresentation *presentation) const;

    // The scan sheet's rules.
    // The first positive price of the ticket's list (thresholds ignored), else the base price.
    double scanListPrice(const ProductPresentation &presentation,
                         const std::optional<QString> &priceListId) const;
    // `lineQuantity`: what the line will hold once the scanned quantity is added.
    double scanUnitPrice(const ProductPresentation &presentation,
                         const std::optional<QString> &priceListId, double lineQuantity) const;

    // The unit price a gift presentation is valued at before its discount, per road.
    double giftPrice(PriceRoad road, const ProductPresentation &presentation) const;

    // Operations on the ticket.
    // The sale screen's addition, after its checks and the bulk dialog: adds, reprices the line
    // for its whole quantity (a bulk line keeps its base price) and rebuilds the gifts.
    void addProductToCart(CartProvider &cart, const Product &product,
                          const ProductPresentation &presentation, double quantityToAdd = 1) const;
    // The scan sheet's addition: priced by the ticket's list for the quantity the line will have.
    void addScannedProduct(CartProvider &cart, const Product &product,
                           const ProductPresentation &presentation, double quantityToAdd = 1) const;
    // The ticket sheet's stepper: new quantity (0 or less removes the line), gifts rebuilt, line
    // repriced for the new quantity when its product and presentation are still loaded.
    void updateQuantityWithAutoPrice(CartProvider &cart, CartItem line, double newQuantity) const;
    // Rebuilds the buy-X-get-Y gift lines with the road's valuation of a gift.
    void syncPromoGifts(CartProvider &cart, PriceRoad road) const;

    // The presentation a line was sold in: its own, else the product's default; null when the
    // line has no product id or nothing is loaded.
    const ProductPresentation *presentationForItem(const CartItem &line) const;
    // Tax per unit of a restored line from its product's tax at the line's price; none when
    // the product is no longer loaded. Keeps a reference to the catalogue only.
    CartProvider::LineTax restoredLineTax() const;

private:
    double quantityPrice(const ProductPresentation &presentation, double quantity) const;
    double branchPrice(double price) const;

    PricingSettings m_settings;
    const PromotionProvider &m_promotions;
    const PosCatalogue &m_catalogue;
};
