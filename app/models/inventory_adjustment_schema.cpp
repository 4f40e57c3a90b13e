/*
 * Maps stock adjustments and their embedded lines to store rows and back, and builds queries over
 * them. The adjustment's adapter calls the line functions for each item, so a list of lines is
 * stored inside its adjustment's row and has no collection of its own. Property names are repeated
 * as text in the schemas, the writers, the readers and the filters, and they have to agree in all
 * of them.
 */
#include "app/models/inventory_adjustment_schema.h"

#include "app/models/operation_schema_util.h"

using namespace Qt::StringLiterals;
using namespace opschema;

const store::EmbeddedSchema &adjustmentItemSchema()
{
    using store::PropertyType;
    // The static lifetime matters: the collection schema below receives the address of this
    // object, so it must outlive the call.
    static const store::EmbeddedSchema s(u"AdjustmentItem"_s,
                                         {
                                             prop(u"expirationDate"_s, PropertyType::DateTime),
                                             prop(u"lotCode"_s, PropertyType::Text),
                                             prop(u"productId"_s, PropertyType::Text),
                                             prop(u"quantityChange"_s, PropertyType::Real),
                                         });
    return s;
}

Json adjustmentItemSerialize(const AdjustmentItem &item)
{
    namespace e = store::embedded;
    // Created as an object explicitly, because a default-constructed Json is null.
    Json out = Json::object();
    out["expirationDate"] = e::fromDateTime(item.expirationDate);
    out["lotCode"] = e::fromText(item.lotCode);
    out["productId"] = e::fromText(item.productId);
    out["quantityChange"] = e::fromReal(item.quantityChange);
    return out;
}

AdjustmentItem adjustmentItemDeserialize(const Json &object)
{
    namespace e = store::embedded;
    AdjustmentItem item;
    // Covers any element that is not an object, such as a null or a number: the line is still
    // returned, with its fields null, so the list keeps its length.
    if (!object.is_object())
        return item;
    item.expirationDate = e::dateTime(object, "expirationDate");
    item.lotCode = e::text(object, "lotCode");
    item.productId = e::text(object, "productId");
    item.quantityChange = e::real(object, "quantityChange");
    return item;
}

namespace store {

const CollectionSchema &StoreAdapter<InventoryAdjustment>::schema()
{
    // The target name of "items" is the name given to the embedded schema, and that schema is
    // passed along in the last argument. The warehouseId index is a non-unique hash, since many
    // adjustments can belong to one warehouse.
    static const CollectionSchema s(u"InventoryAdjustment"_s,
                                    {
                                        prop(u"date"_s, PropertyType::DateTime),
                                        objectList(u"items"_s, u"AdjustmentItem"_s),
                                        prop(u"lastSyncError"_s, PropertyType::Text),
                                        prop(u"motivoCancelacion"_s, PropertyType::Text),
                                        prop(u"reason"_s, PropertyType::Text),
                                        byteEnum(u"status"_s, transactionStatusNames()),
                                        prop(u"syncStatus"_s, PropertyType::Text),
                                        prop(u"uid"_s, PropertyType::Text),
                                        prop(u"warehouseId"_s, PropertyType::Text),
                                    },
                                    {uidIndex(), hashIndex(u"warehouseId"_s)},
                                    {&adjustmentItemSchema()});
    return s;
}

void StoreAdapter<InventoryAdjustment>::serialize(const InventoryAdjustment &a, Row &row)
{
    // Starting from an array makes an adjustment without lines store an empty list; a plain Json
    // would still be null after a loop that adds nothing.
    Json items = Json::array();
    for (const AdjustmentItem &item : a.items)
        items.push_back(adjustmentItemSerialize(item));

    row.setDateTime(u"date", a.date);
    row.setObjectList(u"items", items);
    row.setText(u"lastSyncError", a.lastSyncError);
    row.setText(u"motivoCancelacion", a.motivoCancelacion);
    row.setText(u"reason", a.reason);
    // Stores the enumerator's index, 1 for cancelled for example. The schema lists the names in
    // the same order, so moving an enumerator would change what existing rows mean.
    row.setByteEnum(u"status", static_cast<int>(a.status));
    row.setText(u"syncStatus", a.syncStatus);
    row.setText(u"uid", a.uid);
    row.setText(u"warehouseId", a.warehouseId);
}

InventoryAdjustment StoreAdapter<InventoryAdjustment>::deserialize(const qint64 id, const Row &row)
{
    // Every field is set from the row, so a stored null syncStatus stays null.
    InventoryAdjustment a;
    a.id = id;
    a.uid = row.text(u"uid").value_or(QString());
    a.warehouseId = row.text(u"warehouseId").value_or(QString());
    for (const Json &item : row.objectList(u"items"))
        a.items.push_back(adjustmentItemDeserialize(item));
    a.reason = row.text(u"reason").value_or(QString());
    // A row without a date reads as 1970-01-01 00:00 UTC, a fixed value that stays the same on
    // each load.
    a.date = row.dateTime(u"date").value_or(DateTime::fromMicrosecondsSinceEpoch(0));
    // The index is checked against the enumeration: 2 gives returned, while 3 or a negative number
    // gives active.
    a.status = transactionStatusFromIndex(row.byteEnum(u"status", 0), TransactionStatus::active);
    a.syncStatus = row.text(u"syncStatus");
    a.lastSyncError = row.text(u"lastSyncError");
    a.motivoCancelacion = row.text(u"motivoCancelacion");
    return a;
}

} // namespace store

store::Query<InventoryAdjustment> &
InventoryAdjustmentQueryFilter::uidEqualTo(store::Query<InventoryAdjustment> &q, const QString &uid)
{
    return q.equalTo(u"uid", uid);
}

// Takes the status as an argument because callers look for different ones, unlike the doctor
// filter, which is fixed to "pendiente".
store::Query<InventoryAdjustment> &
InventoryAdjustmentQueryFilter::syncStatusEqualTo(store::Query<InventoryAdjustment> &q,
                                                  const QString &syncStatus)
{
    return q.equalTo(u"syncStatus", syncStatus);
}

// Null is a state of its own here: deserialize keeps it, and it is neither "pendiente" nor
// "sincronizado".
store::Query<InventoryAdjustment> &
InventoryAdjustmentQueryFilter::syncStatusIsNull(store::Query<InventoryAdjustment> &q)
{
    return q.isNull(u"syncStatus");
}

store::Collection<InventoryAdjustment> inventoryAdjustments(store::Database &db)
{
    // The record type alone selects the StoreAdapter specialization, and with it the schema and
    // the row conversion.
    return db.collection<InventoryAdjustment>();
}
