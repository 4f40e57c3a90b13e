/*
 * Maps a supplier to a store row and back, and builds the conditions used to query the collection.
 * The schema declares the property names, and serialize, deserialize and the filters spell them
 * again as text, so a renamed property must change in all of them together. The id is not a
 * property: it reaches deserialize as a separate argument.
 */
#include "app/models/supplier_schema.h"

#include "app/models/catalog_record_util.h"

using namespace Qt::StringLiterals;
using catalogschema::property;
using store::PropertyType;

namespace store {

const CollectionSchema &StoreAdapter<Supplier>::schema()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid for callers that hold it.
    static const CollectionSchema schema(u"Supplier"_s,
                                         {
                                             property(u"address"_s, PropertyType::Text),
                                             property(u"contactName"_s, PropertyType::Text),
                                             property(u"email"_s, PropertyType::Text),
                                             property(u"lastSyncError"_s, PropertyType::Text),
                                             property(u"name"_s, PropertyType::Text),
                                             property(u"notes"_s, PropertyType::Text),
                                             property(u"phone"_s, PropertyType::Text),
                                             property(u"syncStatus"_s, PropertyType::Text),
                                             property(u"uid"_s, PropertyType::Text),
                                         },
                                         {uidIndex()});
    return schema;
}

void StoreAdapter<Supplier>::serialize(const Supplier &s, Row &row)
{
    row.setText(u"address", s.address);
    row.setText(u"contactName", s.contactName);
    row.setText(u"email", s.email);
    row.setText(u"lastSyncError", s.lastSyncError);
    row.setText(u"name", s.name);
    row.setText(u"notes", s.notes);
    row.setText(u"phone", s.phone);
    row.setText(u"syncStatus", s.syncStatus);
    row.setText(u"uid", s.uid);
}

// uid and name are plain strings in the struct, so a missing value reads as an empty string; the
// optional fields keep their null.
Supplier StoreAdapter<Supplier>::deserialize(const qint64 id, const Row &row)
{
    Supplier s;
    s.id = id;
    s.uid = row.text(u"uid").value_or(QString());
    s.name = row.text(u"name").value_or(QString());
    s.contactName = row.text(u"contactName");
    s.phone = row.text(u"phone");
    s.email = row.text(u"email");
    s.address = row.text(u"address");
    s.notes = row.text(u"notes");
    // A stored null overwrites the "pendiente" default of the new object, so a row with no status
    // is not turned into a pending one by loading it.
    s.syncStatus = row.text(u"syncStatus");
    s.lastSyncError = row.text(u"lastSyncError");
    return s;
}

} // namespace store

store::Collection<Supplier> suppliers(store::Database &db)
{
    return db.collection<Supplier>();
}

store::Query<Supplier> &SupplierQueryFilter::uidEqualTo(store::Query<Supplier> &query,
                                                        const QString &uid)
{
    return query.equalTo(u"uid", uid);
}

// The text must stay equal to the default of Supplier::syncStatus, or newly created suppliers
// would no longer be found. Rows with a null status need syncStatusIsNull.
store::Query<Supplier> &SupplierQueryFilter::syncStatusEqualTo(store::Query<Supplier> &query)
{
    return query.equalTo(u"syncStatus", u"pendiente"_s);
}

store::Query<Supplier> &SupplierQueryFilter::syncStatusIsNull(store::Query<Supplier> &query)
{
    return query.isNull(u"syncStatus");
}
