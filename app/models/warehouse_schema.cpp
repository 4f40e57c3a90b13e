/*
 * Maps warehouses to and from store rows and builds the queries on uid, branch and sync status.
 * Schema, serialize and deserialize share the column names, so a change to one has to be made in
 * the others. Besides the uid index, the schema adds one on the branch, the column that
 * branchIdEqualTo filters by.
 */
#include "app/models/warehouse_schema.h"

#include "app/models/catalog_record_util.h"

using namespace Qt::StringLiterals;
using catalogschema::property;
using store::PropertyType;

namespace {

// Not unique: the warehouses of one branch.
store::IndexDef branchIdIndex()
{
    store::IndexDef index;
    // The same name as the column in the schema below and in branchIdEqualTo; the three have to
    // stay equal.
    index.name = u"branchId"_s;
    index.unique = false;
    index.replace = false;
    // A hash index serves equality lookups, not ranges or sorted reads, and the branch filter asks
    // for equality only.
    index.kind = store::IndexKind::Hash;
    // Branch ids that differ only in case, such as "a1" and "A1", count as different branches.
    index.caseSensitive = true;
    return index;
}

} // namespace

namespace store {

const CollectionSchema &StoreAdapter<Warehouse>::schema()
{
    static const CollectionSchema schema(u"Warehouse"_s,
                                         {
                                             property(u"address"_s, PropertyType::Text),
                                             property(u"branchId"_s, PropertyType::Text),
                                             property(u"lastSyncError"_s, PropertyType::Text),
                                             property(u"name"_s, PropertyType::Text),
                                             property(u"syncStatus"_s, PropertyType::Text),
                                             property(u"uid"_s, PropertyType::Text),
                                         },
                                         {uidIndex(), branchIdIndex()});
    return schema;
}

void StoreAdapter<Warehouse>::serialize(const Warehouse &w, Row &row)
{
    row.setText(u"address", w.address);
    row.setText(u"branchId", w.branchId);
    row.setText(u"lastSyncError", w.lastSyncError);
    row.setText(u"name", w.name);
    row.setText(u"syncStatus", w.syncStatus);
    row.setText(u"uid", w.uid);
}

Warehouse StoreAdapter<Warehouse>::deserialize(const qint64 id, const Row &row)
{
    Warehouse w;
    w.id = id;
    w.uid = row.text(u"uid").value_or(QString());
    w.name = row.text(u"name").value_or(QString());
    // Address may be absent and stays null, unlike the plain texts around it, which fall back to
    // empty.
    w.address = row.text(u"address");
    w.branchId = row.text(u"branchId").value_or(QString());
    // A null status replaces the struct's default "pendiente", so that a row without a status does
    // not load as pending.
    w.syncStatus = row.text(u"syncStatus");
    w.lastSyncError = row.text(u"lastSyncError");
    return w;
}

} // namespace store

store::Collection<Warehouse> warehouses(store::Database &db)
{
    return db.collection<Warehouse>();
}

store::Query<Warehouse> &WarehouseQueryFilter::uidEqualTo(store::Query<Warehouse> &query,
                                                          const QString &uid)
{
    return query.equalTo(u"uid", uid);
}

store::Query<Warehouse> &WarehouseQueryFilter::branchIdEqualTo(store::Query<Warehouse> &query,
                                                               const QString &branchId)
{
    return query.equalTo(u"branchId", branchId);
}

store::Query<Warehouse> &WarehouseQueryFilter::syncStatusEqualTo(store::Query<Warehouse> &query)
{
    // Matches the default status of a new Warehouse; Warehouse::fromJson sets another text, so
    // records read that way are left out.
    return query.equalTo(u"syncStatus", u"pendiente"_s);
}

store::Query<Warehouse> &WarehouseQueryFilter::syncStatusIsNull(store::Query<Warehouse> &query)
{
    return query.isNull(u"syncStatus");
}
