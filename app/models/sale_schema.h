#pragma once

#include <QString>

#include "app/models/sale.h"
#include "platform/core/json.h"
#include "platform/store/database.h"

// The embedded forms of credit terms and payment parts inside a stored sale, as JSON objects
// keyed by property name. Neither has read defaults: null stays null (a null element of the
// parts list reads as a part with both fields null).
const store::EmbeddedSchema &creditDetailsSchema();
const store::EmbeddedSchema &paymentRecordSchema();
Json creditDetailsSerialize(const CreditDetails &credit);
CreditDetails creditDetailsDeserialize(const Json &object);
Json paymentRecordSerialize(const PaymentRecord &part);
PaymentRecord paymentRecordDeserialize(const Json &object);

namespace store {
template <>
struct StoreAdapter<Sale>
{
    static const CollectionSchema &schema();
    static void serialize(const Sale &record, Row &row);
    static Sale deserialize(qint64 id, const Row &row);
    static qint64 getId(const Sale &record) { return record.id; }
    static void attach(Sale &record, qint64 id) { record.id = id; }
};
} // namespace store

store::Collection<Sale> sales(store::Database &db);

struct SaleQueryFilter
{
    // "pendiente" for the push and the upload count, "conflicto" after a run.
    static store::Query<Sale> &syncStatusEqualTo(store::Query<Sale> &query, const QString &status);
    static store::Query<Sale> &syncStatusIsNull(store::Query<Sale> &query);
    static store::Query<Sale> &uidEqualTo(store::Query<Sale> &query, const QString &uid);
    static store::Query<Sale> &branchIdEqualTo(store::Query<Sale> &query, const QString &branchId);
    static store::Query<Sale> &registerIdEqualTo(store::Query<Sale> &query,
                                                 const QString &registerId);
};

struct SaleQuerySortBy
{
    static store::Query<Sale> &sortByDateDesc(store::Query<Sale> &query);
};
