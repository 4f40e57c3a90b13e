/*
 * Gives the store what it needs to keep taxes, namely a schema, row conversions and id access, and
 * declares the conditions for querying them. The specialization must be visible before
 * StoreAdapter<Tax> is first used.
 */
#pragma once

#include <QString>

#include "app/models/tax.h"
#include "platform/store/database.h"

namespace store {
template <> struct StoreAdapter<Tax>
{
    static const CollectionSchema &schema();
    static void serialize(const Tax &record, Row &row);
    static Tax deserialize(qint64 id, const Row &row);
    static qint64 getId(const Tax &record) { return record.id; }
    // Overwrites the id of the object passed in; no other field is touched.
    static void attach(Tax &record, qint64 id) { record.id = id; }
};
} // namespace store

store::Collection<Tax> taxs(store::Database &db);

struct TaxQueryFilter
{
    static store::Query<Tax> &uidEqualTo(store::Query<Tax> &query, const QString &uid);
    // Always "pendiente": the push is its only caller.
    static store::Query<Tax> &syncStatusEqualTo(store::Query<Tax> &query);
    static store::Query<Tax> &syncStatusIsNull(store::Query<Tax> &query);
};
