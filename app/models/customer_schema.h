/*
 * Declares how Customer records are mapped to store rows, along with access to their collection
 * and the filters that narrow a query over it.
 */
#pragma once

#include <QString>

#include "app/models/customer.h"
#include "platform/store/database.h"

namespace store {
template <>
struct StoreAdapter<Customer>
{
    static const CollectionSchema &schema();
    static void serialize(const Customer &record, Row &row);
    static Customer deserialize(qint64 id, const Row &row);
    static qint64 getId(const Customer &record) { return record.id; }
    // Overwrites the id in the caller's record; deserialize instead receives the id as an argument
    // beside the row.
    static void attach(Customer &record, qint64 id) { record.id = id; }
};
} // namespace store

store::Collection<Customer> customers(store::Database &db);

struct CustomerQueryFilter
{
    // Always "pendiente": the push is its only caller.
    static store::Query<Customer> &syncStatusEqualTo(store::Query<Customer> &query);
    static store::Query<Customer> &syncStatusIsNull(store::Query<Customer> &query);
    static store::Query<Customer> &uidEqualTo(store::Query<Customer> &query, const QString &uid);
};
