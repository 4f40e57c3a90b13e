#pragma once

#include <QString>

#include "app/models/user.h"
#include "platform/store/database.h"

namespace store {
template <>
struct StoreAdapter<User>
{
    static const CollectionSchema &schema();
    static void serialize(const User &record, Row &row);
    // A missing role, or a byte that is no role, reads as cashier: an access right must never
    // be granted by a damaged record.
    static User deserialize(qint64 id, const Row &row);
    static qint64 getId(const User &record) { return record.id; }
    static void attach(User &record, qint64 id) { record.id = id; }
};
} // namespace store

store::Collection<User> users(store::Database &db);

struct UserQueryFilter
{
    static store::Query<User> &emailEqualTo(store::Query<User> &query, const QString &email);
    static store::Query<User> &googleIdEqualTo(store::Query<User> &query, const QString &googleId);
    static store::Query<User> &uidEqualTo(store::Query<User> &query, const QString &uid);
};
