/*
 * Maps units of measure to and from store rows and builds queries on their uid and sync status.
 * The schema names the stored columns, and serialize and deserialize address them by the same
 * names, so a renamed or added field has to change in all three. The row id travels apart from the
 * row: deserialize takes it as an argument and no column holds it.
 */
#include "app/models/unidad_medida_schema.h"

#include "app/models/catalog_record_util.h"

using namespace Qt::StringLiterals;
using catalogschema::property;
using store::PropertyType;

namespace store {

const CollectionSchema &StoreAdapter<UnidadMedida>::schema()
{
    // A function-local static is built on the first call, once even with several threads, and the
    // returned reference stays valid afterwards.
    static const CollectionSchema schema(u"UnidadMedida"_s,
                                         {
                                             property(u"clave"_s, PropertyType::Text),
                                             property(u"isActive"_s, PropertyType::Bool),
                                             property(u"lastSyncError"_s, PropertyType::Text),
                                             property(u"name"_s, PropertyType::Text),
                                             property(u"symbol"_s, PropertyType::Text),
                                             property(u"syncStatus"_s, PropertyType::Text),
                                             property(u"uid"_s, PropertyType::Text),
                                         },
                                         {uidIndex()});
    return schema;
}

void StoreAdapter<UnidadMedida>::serialize(const UnidadMedida &unit, Row &row)
{
    row.setText(u"clave", unit.clave);
    row.setBool(u"isActive", unit.isActive);
    row.setText(u"lastSyncError", unit.lastSyncError);
    row.setText(u"name", unit.name);
    row.setText(u"symbol", unit.symbol);
    row.setText(u"syncStatus", unit.syncStatus);
    row.setText(u"uid", unit.uid);
}

UnidadMedida StoreAdapter<UnidadMedida>::deserialize(const qint64 id, const Row &row)
{
    // The store's defaults are empty texts, not the JSON reader's "unidad", "Unidad", "pz".
    UnidadMedida unit;
    unit.id = id;
    unit.uid = row.text(u"uid").value_or(QString());
    unit.clave = row.text(u"clave").value_or(QString());
    unit.name = row.text(u"name").value_or(QString());
    unit.symbol = row.text(u"symbol").value_or(QString());
    // A row without the flag reads as an active unit.
    unit.isActive = row.boolean(u"isActive").value_or(true);
    // Assigned even when null, which replaces the "pendiente" a new UnidadMedida starts with;
    // otherwise a row with no status would read as pending.
    unit.syncStatus = row.text(u"syncStatus");
    unit.lastSyncError = row.text(u"lastSyncError");
    return unit;
}

} // namespace store

store::Collection<UnidadMedida> unidadMedidas(store::Database &db)
{
    return db.collection<UnidadMedida>();
}

store::Query<UnidadMedida> &UnidadMedidaQueryFilter::uidEqualTo(store::Query<UnidadMedida> &query,
                                                                const QString &uid)
{
    return query.equalTo(u"uid", uid);
}

store::Query<UnidadMedida> &
UnidadMedidaQueryFilter::syncStatusEqualTo(store::Query<UnidadMedida> &query)
{
    // The same text as the default of UnidadMedida::syncStatus, so a record saved with its initial
    // status is matched.
    return query.equalTo(u"syncStatus", u"pendiente"_s);
}

store::Query<UnidadMedida> &
UnidadMedidaQueryFilter::syncStatusIsNull(store::Query<UnidadMedida> &query)
{
    return query.isNull(u"syncStatus");
}
