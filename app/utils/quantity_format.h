#pragma once

#include <span>

#include <QString>

struct Product;
struct ProductPresentation;

// A quantity without needless decimals: 3.0 -> "3", 0.5 -> "0.5", 1.23456 -> "1.235",
// 2.0004 -> "2". At most three decimals, rounded half away from zero, no grouping.
QString formatQuantity(double quantity);

// Whether a unit counts whole things (pieces, boxes, packs…) rather than a measure (kilograms,
// litres, metres). A unit this cannot tell is a measure: its decimals are never refused.
bool isPieceUnit(const QString &unitKey, const QString &unitName, const QString &unitSymbol);
// The product's base unit counts pieces and none of its presentations is sold in bulk: every
// quantity typed for it in base units is whole.
bool takesWholeQuantities(const Product &product,
                          std::span<const ProductPresentation> presentations);
// True when `quantity` may be typed for a product that does (`whole`) or does not count pieces.
bool fitsUnit(double quantity, bool whole);
// What a field says of a fraction typed for a product counted in pieces.
QString wholeQuantityMessage();
