#pragma once

#include <span>

class PosCatalogue;
struct Product;
struct ProductPresentation;

// What the point of sale offers for sale: an inactive product, or an inactive presentation, is
// never shown, found or added (grid, list, search, suggestions and scan alike).
namespace PosOffer {

// The product is active and, when it has presentations, at least one of them is active.
bool isOffered(const Product &product, const PosCatalogue &catalogue);
// The same with the product's presentations at hand.
bool isOffered(const Product &product, std::span<const ProductPresentation> presentations);
// The presentation a sale of the product takes: its active default presentation, else its
// first active one; null for an inactive product or when none is active.
const ProductPresentation *presentationFor(const Product &product, const PosCatalogue &catalogue);

} // namespace PosOffer
