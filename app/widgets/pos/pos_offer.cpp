/*
 * Judges whether a product may be sold and picks the presentation a sale takes. The catalogue
 * overload fetches the cached presentations and hands them to the span overload, which applies the
 * rule.
 */
#include "app/widgets/pos/pos_offer.h"

#include "app/models/product.h"
#include "app/models/product_presentation.h"
#include "app/providers/pos/pos_catalogue.h"

namespace PosOffer {

bool isOffered(const Product &product, const PosCatalogue &catalogue)
{
    return product.isActive && isOffered(product, catalogue.cachedPresentationsFor(product.uid));
}

bool isOffered(const Product &product, std::span<const ProductPresentation> presentations)
{
    if (!product.isActive)
        return false;
    // A product without presentations is sold by itself. presentationFor answers null for it, so
    // null alone does not mean the product is not offered.
    if (presentations.empty())
        return true;
    for (const ProductPresentation &presentation : presentations) {
        if (presentation.isActive)
            return true;
    }
    return false;
}

const ProductPresentation *presentationFor(const Product &product, const PosCatalogue &catalogue)
{
    if (!product.isActive)
        return nullptr;
    const ProductPresentation *first = nullptr;
    for (const ProductPresentation &presentation : catalogue.cachedPresentationsFor(product.uid)) {
        if (!presentation.isActive)
            continue;
        // An active default ends the search at once, even after another active presentation was
        // noted in `first`.
        if (presentation.esPredeterminada)
            return &presentation;
        if (!first)
            first = &presentation;
    }
    return first;
}

} // namespace PosOffer
