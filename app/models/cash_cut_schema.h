/*
 * Declares how the store reads and writes CashCut, plus the query helpers and the typed collection
 * that callers start from. The adapter is a specialisation of StoreAdapter, so code that uses the
 * CashCut collection should include this header and not just the model's.
 */
#pragma once

#include "app/models/cash_cut.h"
#include "platform/store/database.h"

namespace store {

template <> struct StoreAdapter<CashCut>
{
    static const CollectionSchema &schema();
    static void serialize(const CashCut &record, Row &row);
    static CashCut deserialize(qint64 id, const Row &row);
    // The id is not a column: serialize leaves it out and deserialize receives it as an argument.
    static qint64 getId(const CashCut &record) { return record.id; }
    // Changes the caller's record in place, replacing an id such as kAutoIncrement.
    static void attach(CashCut &record, qint64 id) { record.id = id; }
};

} // namespace store

struct CashCutQueryFilter
{
    static store::Query<CashCut> &uidEqualTo(store::Query<CashCut> &q, const QString &uid);
    // Always open: the turns in progress.
    static store::Query<CashCut> &statusEqualTo(store::Query<CashCut> &q);
    // Always "pendiente": the cuts still to push.
    static store::Query<CashCut> &syncStatusEqualTo(store::Query<CashCut> &q);
    static store::Query<CashCut> &syncStatusIsNull(store::Query<CashCut> &q);
    static store::Query<CashCut> &registerIdEqualTo(store::Query<CashCut> &q,
                                                    const QString &registerId);
    // Matches the branch's uid text, not a local row id.
    static store::Query<CashCut> &branchIdEqualTo(store::Query<CashCut> &q,
                                                  const QString &branchId);
    // At or before the given time: a cut opened exactly then counts.
    static store::Query<CashCut> &openedAtLessThan(store::Query<CashCut> &q, const DateTime &value);
};

struct CashCutQuerySortBy
{
    static store::Query<CashCut> &sortByOpenedAtDesc(store::Query<CashCut> &q);
};

store::Collection<CashCut> cashCuts(store::Database &db);
