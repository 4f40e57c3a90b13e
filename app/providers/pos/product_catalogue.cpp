/*
 * Presents the provider's loaded products and presentations through the PosCatalogue interface,
 * forwarding the lookups and adding only the choice of a default presentation.
 */
#include "app/providers/pos/product_catalogue.h"

#include "app/providers/product_provider.h"

ProductCatalogue &ProductCatalogue::of(ProductProvider &provider)
{
    // Only direct children are searched, so a view that belongs to an object nested below the
    // provider is not taken for this one.
    if (auto *existing =
            provider.findChild<ProductCatalogue *>(QString(), Qt::FindDirectChildrenOnly))
        return *existing;
    // Not a leak: the constructor makes the provider its QObject parent, which deletes it.
    return *new ProductCatalogue(provider);
}

ProductCatalogue::ProductCatalogue(ProductProvider &provider)
    : QObject(&provider), m_provider(provider)
{}

const std::vector<Product> &ProductCatalogue::products() const
{
    return m_provider.products();
}

const Product *ProductCatalogue::productByUid(const QString &uid) const
{
    return m_provider.productByUid(uid);
}

std::span<const ProductPresentation>
ProductCatalogue::cachedPresentationsFor(const QString &productUid) const
{
    return m_provider.cachedPresentationsFor(productUid);
}

const ProductPresentation *ProductCatalogue::defaultPresentationFor(const QString &productUid) const
{
    const std::span<const ProductPresentation> list = m_provider.cachedPresentationsFor(productUid);
    // The first flagged presentation wins when several carry the flag.
    for (const ProductPresentation &presentation : list) {
        if (presentation.esPredeterminada)
            return &presentation;
    }
    return list.empty() ? nullptr : &list.front();
}

const ProductPresentation *ProductCatalogue::presentationByUid(const QString &uid) const
{
    return m_provider.cachedPresentationByUid(uid);
}
