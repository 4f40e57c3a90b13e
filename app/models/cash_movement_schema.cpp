/*
 * Maps CashMovement to stored rows and builds the queries that list a turn's movements or find
 * those waiting to be pushed. Column names are repeated as text in schema(), serialize,
 * deserialize and the filters, so they have to be changed together. Filters and sorting work on
 * the query passed in and can be combined, for example one cut's movements with the newest first.
 */
#include "app/models/cash_movement_schema.h"

#include <limits>

#include "app/models/operation_schema_util.h"

using namespace Qt::StringLiterals;
using namespace opschema;

namespace store {

const CollectionSchema &StoreAdapter<CashMovement>::schema()
{
    // The hash indexes suit exact matches on uid, branch, register and cut. createdAt has a value
    // index instead, because hashes do not keep the order that sorting by time needs.
    static const CollectionSchema s(u"CashMovement"_s,
                                    {
                                        prop(u"amount"_s, PropertyType::Real),
                                        prop(u"branchId"_s, PropertyType::Text),
                                        prop(u"cashCutId"_s, PropertyType::Text),
                                        prop(u"createdAt"_s, PropertyType::DateTime),
                                        prop(u"createdByUserId"_s, PropertyType::Text),
                                        prop(u"lastSyncError"_s, PropertyType::Text),
                                        prop(u"reason"_s, PropertyType::Text),
                                        prop(u"registerId"_s, PropertyType::Text),
                                        prop(u"syncStatus"_s, PropertyType::Text),
                                        byteEnum(u"type"_s, {u"income"_s, u"expense"_s}),
                                        prop(u"uid"_s, PropertyType::Text),
                                    },
                                    {uidIndex(), hashIndex(u"branchId"_s),
                                     hashIndex(u"registerId"_s), hashIndex(u"cashCutId"_s),
                                     valueIndex(u"createdAt"_s)});
    return s;
}

void StoreAdapter<CashMovement>::serialize(const CashMovement &m, Row &row)
{
    row.setReal(u"amount", m.amount);
    row.setText(u"branchId", m.branchId);
    row.setText(u"cashCutId", m.cashCutId);
    row.setDateTime(u"createdAt", m.createdAt);
    row.setText(u"createdByUserId", m.createdByUserId);
    row.setText(u"lastSyncError", m.lastSyncError);
    row.setText(u"reason", m.reason);
    row.setText(u"registerId", m.registerId);
    row.setText(u"syncStatus", m.syncStatus);
    // Stored as a position, income 0 and expense 1, in the same order as the names in schema().
    // Swapping them would turn stored income into expenses.
    row.setByteEnum(u"type", static_cast<int>(m.type));
    row.setText(u"uid", m.uid);
}

// The id comes from the caller because the row does not hold it. Missing plain text becomes empty,
// while the sync fields stay unset.
CashMovement StoreAdapter<CashMovement>::deserialize(const qint64 id, const Row &row)
{
    CashMovement m;
    m.id = id;
    m.uid = row.text(u"uid").value_or(QString());
    m.branchId = row.text(u"branchId").value_or(QString());
    m.registerId = row.text(u"registerId").value_or(QString());
    m.cashCutId = row.text(u"cashCutId").value_or(QString());
    // A missing time becomes the epoch, so such a movement sorts after the dated ones in a
    // newest-first list.
    m.createdAt = row.dateTime(u"createdAt").value_or(DateTime::fromMicrosecondsSinceEpoch(0));
    // A missing amount becomes NaN, and sums carry it along: 100 + NaN is NaN, so the gap shows in
    // a total instead of counting as 0.
    m.amount = row.real(u"amount").value_or(std::numeric_limits<double>::quiet_NaN());
    m.reason = row.text(u"reason").value_or(QString());
    m.createdByUserId = row.text(u"createdByUserId").value_or(QString());
    // A row without a type reads as 0, which is income, the same default as in fromJson.
    m.type = static_cast<CashMovementType>(row.byteEnum(u"type", 0));
    m.syncStatus = row.text(u"syncStatus");
    m.lastSyncError = row.text(u"lastSyncError");
    return m;
}

} // namespace store

store::Query<CashMovement> &CashMovementQueryFilter::uidEqualTo(store::Query<CashMovement> &q,
                                                                const QString &uid)
{
    return q.equalTo(u"uid", uid);
}

// Takes the cut's uid text, as held in the movement's cashCutId, not the cut's local id.
store::Query<CashMovement> &CashMovementQueryFilter::cashCutIdEqualTo(store::Query<CashMovement> &q,
                                                                      const QString &cashCutId)
{
    return q.equalTo(u"cashCutId", cashCutId);
}

store::Query<CashMovement> &
CashMovementQueryFilter::syncStatusEqualTo(store::Query<CashMovement> &q)
{
    return q.equalTo(u"syncStatus", u"pendiente"_s);
}

// An unset status is not the same as "pendiente", so these records are not matched by
// syncStatusEqualTo and need this separate query.
store::Query<CashMovement> &CashMovementQueryFilter::syncStatusIsNull(store::Query<CashMovement> &q)
{
    return q.isNull(u"syncStatus");
}

store::Query<CashMovement> &
CashMovementQuerySortBy::sortByCreatedAtDesc(store::Query<CashMovement> &q)
{
    return q.sortByDesc(u"createdAt");
}

store::Collection<CashMovement> cashMovements(store::Database &db)
{
    return db.collection<CashMovement>();
}
