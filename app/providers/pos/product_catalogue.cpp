#include "app/providers/pos/product_catalogue.h"

#include "app/providers/product_provider.h"

ProductCatalogue &ProductCatalogue::of(ProductProvider &provider)
{
    if (auto *existing =
            provider.findChild<ProductCatalogue *>(QString(), Qt::FindDirectChildrenOnly))
        return *existing;
    return *new ProductCatalogue(provider);
}

ProductCatalogue::ProductCatalogue(ProductProvider &provider)
    : QObject(&provider), m_index(provider.products(), provider.presentations())
{
    connect(&provider, &ProductProvider::changed, this, [this] { m_index.invalidate(); });
}
