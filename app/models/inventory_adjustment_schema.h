#pragma once

#include "app/models/inventory_adjustment.h"
#include "platform/store/database.h"

namespace store {

template <> struct StoreAdapter<InventoryAdjustment>
{
    static const CollectionSchema &schema();
    static void serialize(const InventoryAdjustment &record, Row &row);
    static InventoryAdjustment deserialize(qint64 id, const Row &row);
    static qint64 getId(const InventoryAdjustment &record) { return record.id; }
    static void attach(InventoryAdjustment &record, qint64 id) { record.id = id; }
};

} // namespace store

// The embedded line, kept as a JSON object keyed by property name; a null element of a stored
// list reads as a line whose fields are all null.
const store::EmbeddedSchema &adjustmentItemSchema();
Json adjustmentItemSerialize(const AdjustmentItem &item);
AdjustmentItem adjustmentItemDeserialize(const Json &object);

struct InventoryAdjustmentQueryFilter
{
    static store::Query<InventoryAdjustment> &uidEqualTo(store::Query<InventoryAdjustment> &q,
                                                         const QString &uid);
    // The push passes "pendiente"; the full pull clears the "sincronizado" ones first.
    static store::Query<InventoryAdjustment> &
    syncStatusEqualTo(store::Query<InventoryAdjustment> &q, const QString &syncStatus);
    static store::Query<InventoryAdjustment> &
    syncStatusIsNull(store::Query<InventoryAdjustment> &q);
};

store::Collection<InventoryAdjustment> inventoryAdjustments(store::Database &db);
