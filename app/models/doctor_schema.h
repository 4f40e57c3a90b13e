/*
 * Declares the store mapping of Doctor, the accessor for its collection and the filters that
 * narrow a query over it.
 */
#pragma once

#include <QString>

#include "app/models/doctor.h"
#include "platform/store/database.h"

namespace store {
template <> struct StoreAdapter<Doctor>
{
    static const CollectionSchema &schema();
    static void serialize(const Doctor &record, Row &row);
    static Doctor deserialize(qint64 id, const Row &row);
    static qint64 getId(const Doctor &record) { return record.id; }
    // Sets the local id in the caller's record and leaves uid alone, since the two are separate
    // identifiers.
    static void attach(Doctor &record, qint64 id) { record.id = id; }
};
} // namespace store

store::Collection<Doctor> doctors(store::Database &db);

struct DoctorQueryFilter
{
    static store::Query<Doctor> &uidEqualTo(store::Query<Doctor> &query, const QString &uid);
    // Always "pendiente": the push is its only caller.
    static store::Query<Doctor> &syncStatusEqualTo(store::Query<Doctor> &query);
    static store::Query<Doctor> &syncStatusIsNull(store::Query<Doctor> &query);
};
