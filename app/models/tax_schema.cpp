/*
 * Stores a tax as a row, reads it back and builds the conditions for querying taxes. The property
 * names in the schema are repeated as text in the conversions and filters and must stay the same
 * in all of them. A missing percentage is treated differently by source: Tax::fromJson gives 0, a
 * stored row gives not-a-number.
 */
#include "app/models/tax_schema.h"

#include "app/models/catalog_record_util.h"

#include <limits>

using namespace Qt::StringLiterals;
using catalogschema::property;
using store::PropertyType;

namespace store {

const CollectionSchema &StoreAdapter<Tax>::schema()
{
    // Created once, on the first call; later calls return the same object.
    static const CollectionSchema schema(u"Tax"_s,
                                         {
                                             property(u"isActive"_s, PropertyType::Bool),
                                             property(u"lastSyncError"_s, PropertyType::Text),
                                             property(u"name"_s, PropertyType::Text),
                                             property(u"percentage"_s, PropertyType::Real),
                                             property(u"syncStatus"_s, PropertyType::Text),
                                             property(u"uid"_s, PropertyType::Text),
                                         },
                                         {uidIndex()});
    return schema;
}

void StoreAdapter<Tax>::serialize(const Tax &t, Row &row)
{
    row.setBool(u"isActive", t.isActive);
    row.setText(u"lastSyncError", t.lastSyncError);
    row.setText(u"name", t.name);
    row.setReal(u"percentage", t.percentage);
    row.setText(u"syncStatus", t.syncStatus);
    row.setText(u"uid", t.uid);
}

// Values absent from the row become an empty uid or name and an active tax. A percentage that
// reads as not-a-number is unequal even to itself, so it must be tested with an isnan check, not
// with ==.
Tax StoreAdapter<Tax>::deserialize(const qint64 id, const Row &row)
{
    Tax t;
    t.id = id;
    t.uid = row.text(u"uid").value_or(QString());
    t.name = row.text(u"name").value_or(QString());
    // The field has no stored default: a tax written without it reads as not-a-number.
    t.percentage = row.real(u"percentage").value_or(std::numeric_limits<double>::quiet_NaN());
    t.isActive = row.boolean(u"isActive").value_or(true);
    // Assigned even when null, which removes the "pendiente" default that the new object starts
    // with.
    t.syncStatus = row.text(u"syncStatus");
    t.lastSyncError = row.text(u"lastSyncError");
    return t;
}

} // namespace store

store::Collection<Tax> taxs(store::Database &db)
{
    return db.collection<Tax>();
}

store::Query<Tax> &TaxQueryFilter::uidEqualTo(store::Query<Tax> &query, const QString &uid)
{
    return query.equalTo(u"uid", uid);
}

// Finds taxes whose status still has the default text of the struct; a null status is not matched
// and has its own condition below.
store::Query<Tax> &TaxQueryFilter::syncStatusEqualTo(store::Query<Tax> &query)
{
    return query.equalTo(u"syncStatus", u"pendiente"_s);
}

store::Query<Tax> &TaxQueryFilter::syncStatusIsNull(store::Query<Tax> &query)
{
    return query.isNull(u"syncStatus");
}
