#pragma once

#include "app/models/purchase.h"
#include "platform/store/database.h"

namespace store {

template <> struct StoreAdapter<Purchase>
{
    static const CollectionSchema &schema();
    static void serialize(const Purchase &record, Row &row);
    static Purchase deserialize(qint64 id, const Row &row);
    static qint64 getId(const Purchase &record) { return record.id; }
    static void attach(Purchase &record, qint64 id) { record.id = id; }
};

} // namespace store

// The embedded line, kept as a JSON object keyed by property name; a null element of a stored
// list reads as a default line.
const store::EmbeddedSchema &purchaseItemSchema();
Json purchaseItemSerialize(const PurchaseItem &item);
PurchaseItem purchaseItemDeserialize(const Json &object);

struct PurchaseQueryFilter
{
    static store::Query<Purchase> &uidEqualTo(store::Query<Purchase> &q, const QString &uid);
    // Always "pendiente": the purchases still to push.
    static store::Query<Purchase> &syncStatusEqualTo(store::Query<Purchase> &q);
    static store::Query<Purchase> &syncStatusIsNull(store::Query<Purchase> &q);
};

store::Collection<Purchase> purchases(store::Database &db);
