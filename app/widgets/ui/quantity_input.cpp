/*
 * Finds the product by its uid and passes it, with its cached presentations, to the overload that
 * takes a product.
 */
#include "app/widgets/ui/quantity_input.h"

#include "app/models/product.h"
#include "app/providers/product_provider.h"
#include "app/utils/quantity_format.h"

bool takesWholeQuantities(const ProductProvider &products, const QString &productUid)
{
    const Product *product = products.productByUid(productUid);
    return product && takesWholeQuantities(*product, products.cachedPresentationsFor(productUid));
}
