/*
 * Maps CashCut to stored rows and builds queries over them. schema() declares the columns,
 * serialize fills them and deserialize reads them back by the same names, so a column that is
 * added or renamed has to change in all three. The local id travels beside the row, not in it.
 * Each filter adds one condition to the query it is given and returns a query reference, so calls
 * can be chained.
 */
#include "app/models/cash_cut_schema.h"

#include <limits>

#include "app/models/operation_schema_util.h"

using namespace Qt::StringLiterals;
using namespace opschema;

namespace store {

const CollectionSchema &StoreAdapter<CashCut>::schema()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const CollectionSchema s(
        u"CashCut"_s,
        {
            prop(u"branchId"_s, PropertyType::Text),
            prop(u"cashSalesTotal"_s, PropertyType::Real),
            prop(u"closedAt"_s, PropertyType::DateTime),
            prop(u"closedByUserId"_s, PropertyType::Text),
            prop(u"closingAmount"_s, PropertyType::Real),
            prop(u"expectedAmount"_s, PropertyType::Real),
            prop(u"lastSyncError"_s, PropertyType::Text),
            prop(u"notes"_s, PropertyType::Text),
            prop(u"openedAt"_s, PropertyType::DateTime),
            prop(u"openedByUserId"_s, PropertyType::Text),
            prop(u"openingAmount"_s, PropertyType::Real),
            prop(u"registerId"_s, PropertyType::Text),
            byteEnum(u"status"_s, {u"open"_s, u"closed"_s}),
            prop(u"syncStatus"_s, PropertyType::Text),
            prop(u"uid"_s, PropertyType::Text),
            prop(u"varianceAmount"_s, PropertyType::Real),
        },
        {uidIndex(), hashIndex(u"registerId"_s), hashIndex(u"branchId"_s)});
    return s;
}

void StoreAdapter<CashCut>::serialize(const CashCut &c, Row &row)
{
    row.setText(u"branchId", c.branchId);
    // Optional amounts are handed over still optional, not flattened to 0 as toJson does for the
    // server.
    row.setReal(u"cashSalesTotal", c.cashSalesTotal);
    row.setDateTime(u"closedAt", c.closedAt);
    row.setText(u"closedByUserId", c.closedByUserId);
    row.setReal(u"closingAmount", c.closingAmount);
    row.setReal(u"expectedAmount", c.expectedAmount);
    row.setText(u"lastSyncError", c.lastSyncError);
    row.setText(u"notes", c.notes);
    row.setDateTime(u"openedAt", c.openedAt);
    row.setText(u"openedByUserId", c.openedByUserId);
    row.setReal(u"openingAmount", c.openingAmount);
    row.setText(u"registerId", c.registerId);
    // Stored as the enumerator's position, open 0 and closed 1. This must match the order of names
    // given to byteEnum in schema(); reordering either one would change the meaning of rows
    // already stored.
    row.setByteEnum(u"status", static_cast<int>(c.status));
    row.setText(u"syncStatus", c.syncStatus);
    row.setText(u"uid", c.uid);
    row.setReal(u"varianceAmount", c.varianceAmount);
}

// Absent columns fall back to empty text for plain strings and stay unset for optional fields, so
// the record keeps the difference between "not known" and a value.
CashCut StoreAdapter<CashCut>::deserialize(const qint64 id, const Row &row)
{
    CashCut c;
    c.id = id;
    c.uid = row.text(u"uid").value_or(QString());
    c.registerId = row.text(u"registerId").value_or(QString());
    c.branchId = row.text(u"branchId").value_or(QString());
    // A row without an opening time reads as 1 January 1970 UTC, which puts it last when sorted
    // newest first.
    c.openedAt = row.dateTime(u"openedAt").value_or(DateTime::fromMicrosecondsSinceEpoch(0));
    c.closedAt = row.dateTime(u"closedAt");
    // NaN keeps a missing opening amount apart from a turn that really opened with 0, which is
    // what fromJson would give. NaN is unequal even to itself, so test for it with std::isnan and
    // expect operator== to fail on such a record.
    c.openingAmount = row.real(u"openingAmount").value_or(std::numeric_limits<double>::quiet_NaN());
    c.closingAmount = row.real(u"closingAmount");
    c.expectedAmount = row.real(u"expectedAmount");
    c.cashSalesTotal = row.real(u"cashSalesTotal");
    c.varianceAmount = row.real(u"varianceAmount");
    c.openedByUserId = row.text(u"openedByUserId").value_or(QString());
    c.closedByUserId = row.text(u"closedByUserId");
    c.notes = row.text(u"notes");
    // A row without a status reads as 0, which is open.
    c.status = static_cast<CashCutStatus>(row.byteEnum(u"status", 0));
    c.syncStatus = row.text(u"syncStatus");
    c.lastSyncError = row.text(u"lastSyncError");
    return c;
}

} // namespace store

store::Query<CashCut> &CashCutQueryFilter::uidEqualTo(store::Query<CashCut> &q, const QString &uid)
{
    return q.equalTo(u"uid", uid);
}

store::Query<CashCut> &CashCutQueryFilter::statusEqualTo(store::Query<CashCut> &q)
{
    // Compares with the stored number, so this looks for 0, not for the text "open".
    return q.equalTo(u"status", qint64(CashCutStatus::open));
}

store::Query<CashCut> &CashCutQueryFilter::syncStatusEqualTo(store::Query<CashCut> &q)
{
    return q.equalTo(u"syncStatus", u"pendiente"_s);
}

store::Query<CashCut> &CashCutQueryFilter::syncStatusIsNull(store::Query<CashCut> &q)
{
    // Finds cuts that were never given a sync status. Those built by fromJson do not match, since
    // it sets "sincronizado".
    return q.isNull(u"syncStatus");
}

store::Query<CashCut> &CashCutQueryFilter::registerIdEqualTo(store::Query<CashCut> &q,
                                                             const QString &registerId)
{
    return q.equalTo(u"registerId", registerId);
}

store::Query<CashCut> &CashCutQueryFilter::branchIdEqualTo(store::Query<CashCut> &q,
                                                           const QString &branchId)
{
    return q.equalTo(u"branchId", branchId);
}

store::Query<CashCut> &CashCutQueryFilter::openedAtLessThan(store::Query<CashCut> &q,
                                                            const DateTime &value)
{
    // The bound is passed in microseconds since the epoch, and the final true includes it: for a
    // bound of 1000, a cut opened at 1000 matches and one opened at 1001 does not.
    return q.lessThan(u"openedAt", value.microsecondsSinceEpoch(), true);
}

store::Query<CashCut> &CashCutQuerySortBy::sortByOpenedAtDesc(store::Query<CashCut> &q)
{
    // Latest turn first, so the first result is the most recently opened cut among those that
    // match.
    return q.sortByDesc(u"openedAt");
}

store::Collection<CashCut> cashCuts(store::Database &db)
{
    return db.collection<CashCut>();
}
