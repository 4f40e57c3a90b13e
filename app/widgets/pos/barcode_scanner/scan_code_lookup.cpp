/*
 * Resolves a barcode by walking the stored presentations that carry it until one is on sale,
 * remembering on the way whether one was refused as inactive.
 */
#include "app/widgets/pos/barcode_scanner/scan_code_lookup.h"

#include "app/models/product.h"
#include "app/models/product_presentation_schema.h"
#include "app/providers/pos/pos_catalogue.h"

ScanCodeLookup ScanCodeLookup::find(store::Database &db, const PosCatalogue &catalogue,
                                    const QString &code)
{
    ScanCodeLookup lookup;
    auto query = productPresentations(db).query();
    // In store order: a code moved from a withdrawn product to a new one finds the new one.
    for (ProductPresentation &presentation :
         ProductPresentationQueryFilter::barcodeEqualTo(query, code).findAll()) {
        const Product *product = catalogue.productByUid(presentation.productUid);
        if (!product)
            continue;
        // The search goes on, since a later match may be on sale; if none is, this outcome stays,
        // even when later matches have no loaded product.
        if (!product->isActive || !presentation.isActive) {
            lookup.outcome = Outcome::inactive;
            continue;
        }
        lookup.outcome = Outcome::found;
        lookup.product = product;
        lookup.presentation = std::move(presentation);
        return lookup;
    }
    return lookup;
}
