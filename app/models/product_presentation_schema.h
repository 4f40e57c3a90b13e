#pragma once

#include <QString>

#include "app/models/product_presentation.h"
#include "platform/core/json.h"
#include "platform/store/database.h"
#include "platform/store/schema.h"

// Embedded per-list prices; a null element of a stored list reads as a price with no fields.
const store::EmbeddedSchema &productPriceSchema();
Json productPriceSerialize(const ProductPrice &price);
ProductPrice productPriceDeserialize(const Json &object);

template <>
struct store::StoreAdapter<ProductPresentation>
{
    static const store::CollectionSchema &schema();
    static void serialize(const ProductPresentation &presentation, store::Row &row);
    static ProductPresentation deserialize(qint64 id, const store::Row &row);
    static qint64 getId(const ProductPresentation &presentation) { return presentation.id; }
    static void attach(ProductPresentation &presentation, qint64 id) { presentation.id = id; }
};

store::Collection<ProductPresentation> productPresentations(store::Database &db);

// Filter conditions over the whole collection (the value indexes are declared only).
struct ProductPresentationQueryFilter
{
    using Query = store::Query<ProductPresentation>;
    static Query &productUidEqualTo(Query &query, const QString &productUid);
    static Query &barcodeEqualTo(Query &query, const QString &barcode);
    static Query &uidEqualTo(Query &query, const QString &uid);
};
