/*
 * Separates what callers ask of the product catalogue from the local store that answers it. Code
 * written against the interface needs no knowledge of the database, while the local class works
 * through a handle it is given. Reads return records by value, so changing one has no effect on
 * the store until it is passed to a save.
 */
#pragma once

#include <optional>
#include <vector>

#include <QString>

#include "app/models/product.h"
#include "app/models/product_presentation.h"

namespace store {
class Database;
}

// The product catalogue: products and their presentations, as given (no rules of its own).
class IProductRepository
{
public:
    // Lets an implementation be destroyed through a pointer to the interface.
    virtual ~IProductRepository() = default;

    virtual std::vector<Product> getProducts() = 0;
    // Empty when no product has this uid.
    virtual std::optional<Product> getProductByUid(const QString &uid) = 0;
    virtual void saveProduct(const Product &product) = 0;
    virtual std::vector<ProductPresentation> getAllPresentations() = 0;
    virtual std::vector<ProductPresentation> getPresentationsForProduct(const QString &productUid) = 0;
    // Exact barcode only.
    virtual std::optional<ProductPresentation> getPresentationByBarcode(const QString &barcode) = 0;
    // One transaction: the product's presentations become exactly `presentations`.
    virtual void replacePresentationsForProduct(
        const QString &productUid, const std::vector<ProductPresentation> &presentations) = 0;
};

class LocalProductRepository final : public IProductRepository
{
public:
    // Keeps the handle for its whole life.
    explicit LocalProductRepository(store::Database &db);

    std::vector<Product> getProducts() override;
    std::optional<Product> getProductByUid(const QString &uid) override;
    void saveProduct(const Product &product) override;
    std::vector<ProductPresentation> getAllPresentations() override;
    std::vector<ProductPresentation> getPresentationsForProduct(const QString &productUid) override;
    std::optional<ProductPresentation> getPresentationByBarcode(const QString &barcode) override;
    void replacePresentationsForProduct(
        const QString &productUid, const std::vector<ProductPresentation> &presentations) override;

private:
    // Not owned: the database must outlive this repository.
    store::Database &m_db;
};
