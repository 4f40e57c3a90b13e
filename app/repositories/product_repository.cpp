/*
 * Answers catalogue reads and writes directly from the store's product and presentation
 * collections. It caches nothing, so each read queries the store again through the shared handle.
 * Replacing a product's presentations is the one operation here that opens its own write
 * transaction.
 */
#include "app/repositories/product_repository.h"

#include "app/models/product_presentation_schema.h"
#include "app/models/product_schema.h"
#include "app/repositories/record_writes.h"
#include "platform/store/database.h"

LocalProductRepository::LocalProductRepository(store::Database &db) : m_db(db) {}

std::vector<Product> LocalProductRepository::getProducts()
{
    return products(m_db).getAllInParts();
}

std::optional<Product> LocalProductRepository::getProductByUid(const QString &uid)
{
    auto query = products(m_db).query();
    return ProductQueryFilter::uidEqualTo(query, uid).findFirst();
}

void LocalProductRepository::saveProduct(const Product &product)
{
    record_writes::putOne(m_db, product);
}

std::vector<ProductPresentation> LocalProductRepository::getAllPresentations()
{
    return productPresentations(m_db).getAllInParts();
}

std::vector<ProductPresentation>
LocalProductRepository::getPresentationsForProduct(const QString &productUid)
{
    auto query = productPresentations(m_db).query();
    return ProductPresentationQueryFilter::productUidEqualTo(query, productUid).findAll();
}

std::optional<ProductPresentation>
LocalProductRepository::getPresentationByBarcode(const QString &barcode)
{
    auto query = productPresentations(m_db).query();
    return ProductPresentationQueryFilter::barcodeEqualTo(query, barcode).findFirst();
}

void LocalProductRepository::replacePresentationsForProduct(
    const QString &productUid, const std::vector<ProductPresentation> &presentations)
{
    // The loop below hands put() non-const records, so it works on a copy and the caller's vector
    // stays as given.
    std::vector<ProductPresentation> stored = presentations;
    m_db.writeTxn([&] {
        auto collection = productPresentations(m_db);
        auto query = collection.query();
        // Deletes by the given uid before writing, in the same transaction, so a failure midway
        // does not leave the product stripped. An empty vector leaves it with no presentations.
        ProductPresentationQueryFilter::productUidEqualTo(query, productUid).deleteAll();
        for (ProductPresentation &presentation : stored)
            collection.put(presentation);
    });
}
