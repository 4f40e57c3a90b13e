/*
 * Declares how a Branch is stored and the filters for querying it, separately from the struct
 * itself. Code that uses the Branch collection must include this header, because a template
 * specialization has to be declared before the first use that would instantiate it.
 */
#pragma once

#include <QString>

#include "app/models/branch.h"
#include "platform/store/database.h"

namespace store {
template <> struct StoreAdapter<Branch>
{
    static const CollectionSchema &schema();
    static void serialize(const Branch &record, Row &row);
    static Branch deserialize(qint64 id, const Row &row);
    static qint64 getId(const Branch &record) { return record.id; }
    static void attach(Branch &record, qint64 id) { record.id = id; }
};
} // namespace store

store::Collection<Branch> branchs(store::Database &db);

struct BranchQueryFilter
{
    static store::Query<Branch> &uidEqualTo(store::Query<Branch> &query, const QString &uid);
    // Always "pendiente": the push is its only caller.
    static store::Query<Branch> &syncStatusEqualTo(store::Query<Branch> &query);
    static store::Query<Branch> &syncStatusIsNull(store::Query<Branch> &query);
};
