#pragma once

#include <QObject>

#include "app/providers/pos/catalogue_index.h"

class ProductProvider;

// The loaded catalogue of ProductProvider as the point of sale reads it. One per provider (a
// child of it, so it lives as long as the epoch's catalogue); its indexes are dropped whenever
// the provider notifies.
class ProductCatalogue final : public QObject, public PosCatalogue
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ProductCatalogue)

public:
    // The provider's catalogue view, made on first use.
    static ProductCatalogue &of(ProductProvider &provider);

    const std::vector<Product> &products() const override { return m_index.products(); }
    const Product *productByUid(const QString &uid) const override
    {
        return m_index.productByUid(uid);
    }
    const std::vector<ProductPresentation> &
    cachedPresentationsFor(const QString &productUid) const override
    {
        return m_index.cachedPresentationsFor(productUid);
    }
    const ProductPresentation *defaultPresentationFor(const QString &productUid) const override
    {
        return m_index.defaultPresentationFor(productUid);
    }
    const ProductPresentation *presentationByUid(const QString &uid) const override
    {
        return m_index.presentationByUid(uid);
    }

private:
    explicit ProductCatalogue(ProductProvider &provider);

    CatalogueIndex m_index;
};
