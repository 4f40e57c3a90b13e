/*
 * Declares how the store reads and writes price lists, and the filters used to find them by uid or
 * by sync state.
 */
#pragma once

#include <QString>

#include "app/models/price_list.h"
#include "platform/store/database.h"

namespace store {
template <> struct StoreAdapter<PriceList>
{
    static const CollectionSchema &schema();
    static void serialize(const PriceList &record, Row &row);
    static PriceList deserialize(qint64 id, const Row &row);
    static qint64 getId(const PriceList &record) { return record.id; }
    // Writes the id into the caller's own record, where getId then finds it; uid, the key shared
    // with the server, is not touched.
    static void attach(PriceList &record, qint64 id) { record.id = id; }
};
} // namespace store

store::Collection<PriceList> priceLists(store::Database &db);

// Holds no state: each filter adds its condition to the query it is given.
struct PriceListQueryFilter
{
    static store::Query<PriceList> &uidEqualTo(store::Query<PriceList> &query, const QString &uid);
    // Takes its value: the push asks for "pendiente", the clean-up at opening for "sincronizado".
    static store::Query<PriceList> &syncStatusEqualTo(store::Query<PriceList> &query,
                                                      const QString &syncStatus);
    static store::Query<PriceList> &syncStatusIsNull(store::Query<PriceList> &query);
};
