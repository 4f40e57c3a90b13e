/*
 * Declares how stock movements are stored and queried. The adapter supplies the schema, the row
 * mapping and the access to a record's id, and stockMovements opens the collection that holds
 * them. The query helpers each add one sort or condition to a query the caller owns.
 */
#pragma once

#include "app/models/stock_movement.h"
#include "platform/store/database.h"

namespace store {

template <> struct StoreAdapter<StockMovement>
{
    static const CollectionSchema &schema();
    static void serialize(const StockMovement &record, Row &row);
    // Built through the constructor, so its return rule applies again on every read.
    static StockMovement deserialize(qint64 id, const Row &row);
    static qint64 getId(const StockMovement &record) { return record.id; }
    // Writes the given id into the record in place, replacing the kAutoIncrement marker that a new
    // movement carries by default.
    static void attach(StockMovement &record, qint64 id) { record.id = id; }
};

} // namespace store

struct StockMovementQuerySortBy
{
    static store::Query<StockMovement> &sortByDateDesc(store::Query<StockMovement> &q);
};

// Conditions through the collection's indexes.
struct StockMovementQueryWhere
{
    // Always false: the sale-return movements still to push.
    static store::Query<StockMovement> &returnSyncedEqualTo(store::Query<StockMovement> &q);
    // One return can cover several products and so several movements, which groupSaleReturns
    // gathers under their shared uid.
    static store::Query<StockMovement> &returnUidEqualTo(store::Query<StockMovement> &q,
                                                         const QString &returnUid);
    static store::Query<StockMovement> &referenceIdEqualTo(store::Query<StockMovement> &q,
                                                           const QString &referenceId);
};

// Conditions added without naming an index, for narrowing a query further.
struct StockMovementQueryFilter
{
    static store::Query<StockMovement> &typeEqualTo(store::Query<StockMovement> &q,
                                                    MovementType type);
    static store::Query<StockMovement> &productIdEqualTo(store::Query<StockMovement> &q,
                                                         const QString &productId);
    static store::Query<StockMovement> &referenceIdEqualTo(store::Query<StockMovement> &q,
                                                           const QString &referenceId);
    // Always 0: the movements that add stock.
    static store::Query<StockMovement> &quantityGreaterThan(store::Query<StockMovement> &q);
    // Always the sale-return prefix.
    static store::Query<StockMovement> &reasonStartsWith(store::Query<StockMovement> &q);
};

store::Collection<StockMovement> stockMovements(store::Database &db);
