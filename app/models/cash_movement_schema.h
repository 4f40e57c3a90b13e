/*
 * Declares the storage adapter for CashMovement together with its filters, its sort order and the
 * function that opens its collection. The adapter's functions are static and keep no state between
 * records, apart from the shared schema.
 */
#pragma once

#include "app/models/cash_movement.h"
#include "platform/store/database.h"

namespace store {

template <> struct StoreAdapter<CashMovement>
{
    static const CollectionSchema &schema();
    static void serialize(const CashMovement &record, Row &row);
    static CashMovement deserialize(qint64 id, const Row &row);
    static qint64 getId(const CashMovement &record) { return record.id; }
    // Writes the id into the record passed in, so the caller's object then refers to its stored
    // row.
    static void attach(CashMovement &record, qint64 id) { record.id = id; }
};

} // namespace store

struct CashMovementQueryFilter
{
    static store::Query<CashMovement> &uidEqualTo(store::Query<CashMovement> &q,
                                                  const QString &uid);
    static store::Query<CashMovement> &cashCutIdEqualTo(store::Query<CashMovement> &q,
                                                        const QString &cashCutId);
    // Always "pendiente": the movements still to push.
    static store::Query<CashMovement> &syncStatusEqualTo(store::Query<CashMovement> &q);
    static store::Query<CashMovement> &syncStatusIsNull(store::Query<CashMovement> &q);
};

struct CashMovementQuerySortBy
{
    // Sorts by when the movement was made, newest first.
    static store::Query<CashMovement> &sortByCreatedAtDesc(store::Query<CashMovement> &q);
};

store::Collection<CashMovement> cashMovements(store::Database &db);
