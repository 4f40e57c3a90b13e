/*
 * Declares how the store reads and writes units of measure, with the collection and filters that
 * go with it. The adapter is a full template specialisation, so it must be visible before any code
 * uses StoreAdapter with UnidadMedida. The filters take and return a query by reference, so
 * conditions can be chained.
 */
#pragma once

#include <QString>

#include "app/models/unidad_medida.h"
#include "platform/store/database.h"

namespace store {
template <> struct StoreAdapter<UnidadMedida>
{
    static const CollectionSchema &schema();
    static void serialize(const UnidadMedida &record, Row &row);
    static UnidadMedida deserialize(qint64 id, const Row &row);
    static qint64 getId(const UnidadMedida &record) { return record.id; }
    static void attach(UnidadMedida &record, qint64 id) { record.id = id; }
};
} // namespace store

store::Collection<UnidadMedida> unidadMedidas(store::Database &db);

struct UnidadMedidaQueryFilter
{
    static store::Query<UnidadMedida> &uidEqualTo(store::Query<UnidadMedida> &query,
                                                  const QString &uid);
    // Always "pendiente": the push is its only caller.
    static store::Query<UnidadMedida> &syncStatusEqualTo(store::Query<UnidadMedida> &query);
    static store::Query<UnidadMedida> &syncStatusIsNull(store::Query<UnidadMedida> &query);
};
