#pragma once

#include <QString>

#include "app/models/product.h"
#include "platform/core/json.h"
#include "platform/store/database.h"
#include "platform/store/schema.h"

// Embedded lots and balances, kept as JSON objects keyed by property name. A null element of
// a stored list reads as the default object.
const store::EmbeddedSchema &productLotSchema();
const store::EmbeddedSchema &warehouseStockSchema();
Json productLotSerialize(const ProductLot &lot);
ProductLot productLotDeserialize(const Json &object);
Json warehouseStockSerialize(const WarehouseStock &balance);
WarehouseStock warehouseStockDeserialize(const Json &object);

template <>
struct store::StoreAdapter<Product>
{
    static const store::CollectionSchema &schema();
    // Writes "totalStock" from the balances at the moment of writing.
    static void serialize(const Product &product, store::Row &row);
    // "totalStock" is not read back: the getter derives it from the balances.
    static Product deserialize(qint64 id, const store::Row &row);
    static qint64 getId(const Product &product) { return product.id; }
    static void attach(Product &product, qint64 id) { product.id = id; }
};

store::Collection<Product> products(store::Database &db);

struct ProductQueryFilter
{
    static store::Query<Product> &uidEqualTo(store::Query<Product> &query, const QString &uid);
    // The product push's condition: "pendiente".
    static store::Query<Product> &syncStatusEqualTo(store::Query<Product> &query);
    static store::Query<Product> &syncStatusIsNull(store::Query<Product> &query);
};
