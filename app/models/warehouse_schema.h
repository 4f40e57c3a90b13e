/*
 * Declares the store mapping for warehouses, with their collection and filters. The adapter
 * specialisation must be visible before any code uses StoreAdapter with Warehouse.
 */
#pragma once

#include <QString>

#include "app/models/warehouse.h"
#include "platform/store/database.h"

namespace store {
template <> struct StoreAdapter<Warehouse>
{
    static const CollectionSchema &schema();
    static void serialize(const Warehouse &record, Row &row);
    static Warehouse deserialize(qint64 id, const Row &row);
    static qint64 getId(const Warehouse &record) { return record.id; }
    // Sets the id in place, hence the non-const reference; a new Warehouse starts with
    // store::kAutoIncrement, which getId returns until an id is set.
    static void attach(Warehouse &record, qint64 id) { record.id = id; }
};
} // namespace store

store::Collection<Warehouse> warehouses(store::Database &db);

struct WarehouseQueryFilter
{
    static store::Query<Warehouse> &uidEqualTo(store::Query<Warehouse> &query, const QString &uid);
    static store::Query<Warehouse> &branchIdEqualTo(store::Query<Warehouse> &query,
                                                    const QString &branchId);
    // Always "pendiente": the push is its only caller.
    static store::Query<Warehouse> &syncStatusEqualTo(store::Query<Warehouse> &query);
    static store::Query<Warehouse> &syncStatusIsNull(store::Query<Warehouse> &query);
};
