/*
 * Connects Supplier to the store through the adapter's schema, row conversions and id access, and
 * offers the query conditions for its collection. Code that uses the adapter must include this
 * header first, since a template specialization has to be declared before its first use.
 */
#pragma once

#include <QString>

#include "app/models/supplier.h"
#include "platform/store/database.h"

namespace store {
template <> struct StoreAdapter<Supplier>
{
    static const CollectionSchema &schema();
    static void serialize(const Supplier &record, Row &row);
    static Supplier deserialize(qint64 id, const Row &row);
    static qint64 getId(const Supplier &record) { return record.id; }
    // Changes the caller's record in place, so a new one swaps its kAutoIncrement value for the
    // given id.
    static void attach(Supplier &record, qint64 id) { record.id = id; }
};
} // namespace store

store::Collection<Supplier> suppliers(store::Database &db);

struct SupplierQueryFilter
{
    static store::Query<Supplier> &uidEqualTo(store::Query<Supplier> &query, const QString &uid);
    // Always "pendiente": the push is its only caller.
    static store::Query<Supplier> &syncStatusEqualTo(store::Query<Supplier> &query);
    static store::Query<Supplier> &syncStatusIsNull(store::Query<Supplier> &query);
};
