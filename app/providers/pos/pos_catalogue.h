#pragma once

#include <span>
#include <vector>

#include <QString>

struct Product;
struct ProductPresentation;

// What the point-of-sale rules read of the loaded catalogue. Lookups answer the first match in
// the catalogue's own order, or null; pointers stay valid until the catalogue reloads.
class PosCatalogue
{
public:
    virtual ~PosCatalogue() = default;

    virtual const std::vector<Product> &products() const = 0;
    virtual const Product *productByUid(const QString &uid) const = 0;
    // The product's presentations from the last load; empty when none.
    virtual std::span<const ProductPresentation>
    cachedPresentationsFor(const QString &productUid) const = 0;
    // The first presentation flagged default, else the first one, else null.
    virtual const ProductPresentation *defaultPresentationFor(const QString &productUid) const = 0;
    virtual const ProductPresentation *presentationByUid(const QString &uid) const = 0;

protected:
    PosCatalogue() = default;
    PosCatalogue(const PosCatalogue &) = default;
    PosCatalogue &operator=(const PosCatalogue &) = default;
};
