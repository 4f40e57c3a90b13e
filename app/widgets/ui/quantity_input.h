#pragma once

#include <QString>

class ProductProvider;

// Whether quantities typed in base units for the loaded product with that uid must be whole:
// its unit counts pieces and no presentation of it is sold in bulk. False for a product that
// is not loaded (its decimals are never refused on a guess).
bool takesWholeQuantities(const ProductProvider &products, const QString &productUid);
