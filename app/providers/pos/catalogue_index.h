#pragma once

#include <map>
#include <vector>

#include <QHash>
#include <QString>

#include "app/models/product.h"
#include "app/models/product_presentation.h"
#include "app/providers/pos/pos_catalogue.h"

// The catalogue lookups over a product list and its presentations grouped by product uid, with
// hash indexes built on first use so that a lookup does not walk 100,000 products. The owner
// calls invalidate() whenever the lists it points at change.
class CatalogueIndex final : public PosCatalogue
{
public:
    using Presentations = std::map<QString, std::vector<ProductPresentation>>;

    CatalogueIndex(const std::vector<Product> &products, const Presentations &presentations);

    const std::vector<Product> &products() const override { return m_products; }
    const Product *productByUid(const QString &uid) const override;
    std::span<const ProductPresentation>
    cachedPresentationsFor(const QString &productUid) const override;
    const ProductPresentation *defaultPresentationFor(const QString &productUid) const override;
    const ProductPresentation *presentationByUid(const QString &uid) const override;

    void invalidate();

private:
    void ensureIndexed() const;

    const std::vector<Product> &m_products;
    const Presentations &m_presentations;
    mutable bool m_indexed = false;
    mutable const Product *m_indexedData = nullptr;
    mutable std::size_t m_indexedSize = 0;
    mutable QHash<QString, const Product *> m_productByUid;
    mutable QHash<QString, const ProductPresentation *> m_presentationByUid;
};
