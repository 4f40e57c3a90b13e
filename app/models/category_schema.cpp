/*
 * Maps a Category to and from a store row and offers the collection, query filters and delete by
 * uid built on that mapping. The text names given to schema, serialize, deserialize and the
 * filters must stay the same, since they are the only link between a field and its stored
 * property.
 */
#include "app/models/category_schema.h"

#include "app/models/catalog_record_util.h"

#include <vector>

using namespace Qt::StringLiterals;
using catalogschema::property;
using store::PropertyType;

namespace store {

const CollectionSchema &StoreAdapter<Category>::schema()
{
    // Built on the first call and kept for the life of the program, so the returned reference
    // stays valid.
    static const CollectionSchema schema(u"Category"_s,
                                         {
                                             property(u"lastSyncError"_s, PropertyType::Text),
                                             property(u"name"_s, PropertyType::Text),
                                             property(u"syncStatus"_s, PropertyType::Text),
                                             property(u"uid"_s, PropertyType::Text),
                                         },
                                         {uidIndex()});
    return schema;
}

void StoreAdapter<Category>::serialize(const Category &c, Row &row)
{
    row.setText(u"lastSyncError", c.lastSyncError);
    row.setText(u"name", c.name);
    row.setText(u"syncStatus", c.syncStatus);
    row.setText(u"uid", c.uid);
}

Category StoreAdapter<Category>::deserialize(const qint64 id, const Row &row)
{
    Category c;
    // The id comes from the store beside the row; serialize doesn't write it as a property.
    c.id = id;
    c.uid = row.text(u"uid").value_or(QString());
    c.name = row.text(u"name").value_or(QString());
    // A stored null stays null here and replaces the "pendiente" that a new Category starts with,
    // so syncStatusIsNull and syncStatusEqualTo select different records.
    c.syncStatus = row.text(u"syncStatus");
    c.lastSyncError = row.text(u"lastSyncError");
    return c;
}

} // namespace store

store::Collection<Category> categorys(store::Database &db)
{
    return db.collection<Category>();
}

store::Query<Category> &CategoryQueryFilter::uidEqualTo(store::Query<Category> &query,
                                                        const QString &uid)
{
    return query.equalTo(u"uid", uid);
}

store::Query<Category> &CategoryQueryFilter::syncStatusEqualTo(store::Query<Category> &query)
{
    return query.equalTo(u"syncStatus", u"pendiente"_s);
}

store::Query<Category> &CategoryQueryFilter::syncStatusIsNull(store::Query<Category> &query)
{
    return query.isNull(u"syncStatus");
}

qint64 CategoryByIndex::deleteAllByUid(store::Collection<Category> &collection,
                                       const QStringList &uids)
{
    // With no uids there is nothing to delete, and the store isn't asked.
    if (uids.isEmpty())
        return 0;
    std::vector<store::Value> values;
    values.reserve(uids.size());
    for (const QString &uid : uids)
        values.emplace_back(uid);
    return collection.deleteAllByIndex(u"uid", values);
}
