#pragma once

#include <QObject>

#include "app/providers/pos/pos_catalogue.h"

class ProductProvider;

// The loaded catalogue of ProductProvider as the point of sale reads it, answered from the
// provider's own caches and indexes. One per provider (a child of it, so it lives as long as the
// epoch's catalogue); pointers stay valid until the provider loads again.
class ProductCatalogue final : public QObject, public PosCatalogue
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ProductCatalogue)

public:
    // The provider's catalogue view, made on first use.
    static ProductCatalogue &of(ProductProvider &provider);

    const std::vector<Product> &products() const override;
    const Product *productByUid(const QString &uid) const override;
    std::span<const ProductPresentation>
    cachedPresentationsFor(const QString &productUid) const override;
    const ProductPresentation *defaultPresentationFor(const QString &productUid) const override;
    const ProductPresentation *presentationByUid(const QString &uid) const override;

private:
    explicit ProductCatalogue(ProductProvider &provider);

    ProductProvider &m_provider;
};
