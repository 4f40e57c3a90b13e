/*
 * Stores customers: the adapter turns a Customer into a row of named properties and back, and the
 * filters query those same properties. The names must match in schema, serialize, deserialize and
 * the filters, as nothing else ties them together. Defaults for absent properties are applied on
 * reading, in deserialize, so a row keeps its gaps until the customer is saved again.
 */
#include "app/models/customer_schema.h"

#include <limits>

#include "app/models/operation_schema_util.h"

using namespace Qt::StringLiterals;
using store::PropertyType;

namespace store {

// Created on the first call and reused, so callers may hold the reference. Each property's type
// here has to fit the setter and getter used for it below, such as Long with setInt and integer.
const CollectionSchema &StoreAdapter<Customer>::schema()
{
    static const CollectionSchema schema(
        u"Customer"_s,
        {
            opschema::prop(u"creditBalance"_s, PropertyType::Real),
            opschema::prop(u"creditLimit"_s, PropertyType::Real),
            opschema::prop(u"email"_s, PropertyType::Text),
            opschema::prop(u"isActive"_s, PropertyType::Bool),
            opschema::prop(u"lastPurchase"_s, PropertyType::DateTime),
            opschema::prop(u"lastSyncError"_s, PropertyType::Text),
            opschema::prop(u"loyaltyPoints"_s, PropertyType::Long),
            opschema::prop(u"name"_s, PropertyType::Text),
            opschema::prop(u"phone"_s, PropertyType::Text),
            opschema::prop(u"saldoMonedero"_s, PropertyType::Real),
            opschema::prop(u"syncStatus"_s, PropertyType::Text),
            opschema::prop(u"totalPointsEarned"_s, PropertyType::Long),
            opschema::prop(u"totalPointsRedeemed"_s, PropertyType::Long),
            opschema::prop(u"totalPurchases"_s, PropertyType::Real),
            opschema::prop(u"uid"_s, PropertyType::Text),
        },
        // Every synchronisation run asks for the customers waiting to be sent.
        {uidIndex(), opschema::hashIndex(u"syncStatus"_s)});
    return schema;
}

// Writes every field but the id, which the store keeps apart and hands to deserialize as an
// argument.
void StoreAdapter<Customer>::serialize(const Customer &c, Row &row)
{
    row.setReal(u"creditBalance", c.creditBalance);
    row.setReal(u"creditLimit", c.creditLimit);
    row.setText(u"email", c.email);
    row.setBool(u"isActive", c.isActive);
    row.setDateTime(u"lastPurchase", c.lastPurchase);
    row.setText(u"lastSyncError", c.lastSyncError);
    row.setInt(u"loyaltyPoints", c.loyaltyPoints);
    row.setText(u"name", c.name);
    row.setText(u"phone", c.phone);
    row.setReal(u"saldoMonedero", c.saldoMonedero);
    row.setText(u"syncStatus", c.syncStatus);
    row.setInt(u"totalPointsEarned", c.totalPointsEarned);
    row.setInt(u"totalPointsRedeemed", c.totalPointsRedeemed);
    row.setReal(u"totalPurchases", c.totalPurchases);
    row.setText(u"uid", c.uid);
}

Customer StoreAdapter<Customer>::deserialize(const qint64 id, const Row &row)
{
    Customer c;
    c.id = id;
    c.uid = row.text(u"uid").value_or(QString());
    c.name = row.text(u"name").value_or(QString());
    c.email = row.text(u"email").value_or(QString());
    c.phone = row.text(u"phone").value_or(QString());
    // No read default: a record written before the property existed reads not-a-number.
    c.totalPurchases =
        row.real(u"totalPurchases").value_or(std::numeric_limits<double>::quiet_NaN());
    // An absent date becomes the epoch, whereas Customer::fromJson takes the present time. A fixed
    // value keeps an old row from seeming to have a fresh purchase at each read.
    c.lastPurchase =
        row.dateTime(u"lastPurchase").value_or(DateTime::fromMicrosecondsSinceEpoch(0, false));
    c.loyaltyPoints = row.integer(u"loyaltyPoints").value_or(0);
    c.totalPointsEarned = row.integer(u"totalPointsEarned").value_or(0);
    c.totalPointsRedeemed = row.integer(u"totalPointsRedeemed").value_or(0);
    // Credit and wallet amounts read as 0 when absent, unlike totalPurchases above, so sums and
    // limit comparisons on them still work for rows without these properties.
    c.creditBalance = row.real(u"creditBalance").value_or(0);
    c.creditLimit = row.real(u"creditLimit").value_or(0);
    c.saldoMonedero = row.real(u"saldoMonedero").value_or(0);
    // A row without the flag counts as active, the same default that fromJson uses.
    c.isActive = row.boolean(u"isActive").value_or(true);
    // No default is put in place of null: a customer with no status must stay distinct from
    // "pendiente" and "sincronizado".
    c.syncStatus = row.text(u"syncStatus");
    c.lastSyncError = row.text(u"lastSyncError");
    return c;
}

} // namespace store

store::Collection<Customer> customers(store::Database &db)
{
    return db.collection<Customer>();
}

// Uses the syncStatus index. The status is fixed, so it has to remain the same text that a local
// change writes.
store::Query<Customer> &CustomerQueryFilter::syncStatusEqualTo(store::Query<Customer> &query)
{
    return query.equalTo(u"syncStatus", u"pendiente"_s);
}

// Finds customers that have never been given a status or were stored with null; the equality
// filter above doesn't return them.
store::Query<Customer> &CustomerQueryFilter::syncStatusIsNull(store::Query<Customer> &query)
{
    return query.isNull(u"syncStatus");
}

// Finds the local record for a uid known from elsewhere, whose store id can then go into copyWith.
store::Query<Customer> &CustomerQueryFilter::uidEqualTo(store::Query<Customer> &query,
                                                        const QString &uid)
{
    return query.equalTo(u"uid", uid);
}
