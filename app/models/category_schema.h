#pragma once

#include <QString>
#include <QStringList>

#include "app/models/category.h"
#include "platform/store/database.h"

namespace store {
template <> struct StoreAdapter<Category>
{
    static const CollectionSchema &schema();
    static void serialize(const Category &record, Row &row);
    static Category deserialize(qint64 id, const Row &row);
    static qint64 getId(const Category &record) { return record.id; }
    static void attach(Category &record, qint64 id) { record.id = id; }
};
} // namespace store

store::Collection<Category> categorys(store::Database &db);

struct CategoryQueryFilter
{
    static store::Query<Category> &uidEqualTo(store::Query<Category> &query, const QString &uid);
    // Always "pendiente": the push is its only caller.
    static store::Query<Category> &syncStatusEqualTo(store::Query<Category> &query);
    static store::Query<Category> &syncStatusIsNull(store::Query<Category> &query);
};

struct CategoryByIndex
{
    // Deletes the categories whose uid is one of `uids`; answers the number deleted.
    static qint64 deleteAllByUid(store::Collection<Category> &collection, const QStringList &uids);
};
