/*
 * Maps price lists to rows of the local store and back, and builds the queries on them. The schema
 * names the columns, serialize fills them from a record, and deserialize rebuilds the record,
 * taking the id from its own parameter. The three have to agree on names and types, so a new field
 * has to be added to each.
 */
#include "app/models/price_list_schema.h"

#include "app/models/catalog_record_util.h"

using namespace Qt::StringLiterals;
using catalogschema::property;
using store::PropertyType;

namespace store {

const CollectionSchema &StoreAdapter<PriceList>::schema()
{
    // Built on the first call and shared from then on; the language makes that first construction
    // happen once even across threads.
    static const CollectionSchema schema(u"PriceList"_s,
                                         {
                                             property(u"currency"_s, PropertyType::Text),
                                             property(u"isActive"_s, PropertyType::Bool),
                                             property(u"lastSyncError"_s, PropertyType::Text),
                                             property(u"name"_s, PropertyType::Text),
                                             property(u"syncStatus"_s, PropertyType::Text),
                                             property(u"uid"_s, PropertyType::Text),
                                         },
                                         {uidIndex()});
    return schema;
}

void StoreAdapter<PriceList>::serialize(const PriceList &p, Row &row)
{
    row.setText(u"currency", p.currency);
    row.setBool(u"isActive", p.isActive);
    row.setText(u"lastSyncError", p.lastSyncError);
    row.setText(u"name", p.name);
    row.setText(u"syncStatus", p.syncStatus);
    row.setText(u"uid", p.uid);
}

PriceList StoreAdapter<PriceList>::deserialize(const qint64 id, const Row &row)
{
    PriceList p;
    p.id = id;
    // A column without a value reads as the same default that a new record has; the two sync
    // fields stay null instead.
    p.uid = row.text(u"uid").value_or(QString());
    p.name = row.text(u"name").value_or(QString());
    p.currency = row.text(u"currency").value_or(u"USD"_s);
    p.isActive = row.boolean(u"isActive").value_or(true);
    p.syncStatus = row.text(u"syncStatus");
    p.lastSyncError = row.text(u"lastSyncError");
    return p;
}

} // namespace store

store::Collection<PriceList> priceLists(store::Database &db)
{
    return db.collection<PriceList>();
}

store::Query<PriceList> &PriceListQueryFilter::uidEqualTo(store::Query<PriceList> &query,
                                                          const QString &uid)
{
    // Hands back the reference that equalTo gives, so that calls can be chained.
    return query.equalTo(u"uid", uid);
}

store::Query<PriceList> &PriceListQueryFilter::syncStatusEqualTo(store::Query<PriceList> &query,
                                                                 const QString &syncStatus)
{
    return query.equalTo(u"syncStatus", syncStatus);
}

store::Query<PriceList> &PriceListQueryFilter::syncStatusIsNull(store::Query<PriceList> &query)
{
    // syncStatus is optional, and a record without one matches no particular text, hence a filter
    // of its own.
    return query.isNull(u"syncStatus");
}
