/*
 * Stores a transfer as one row, with its lines embedded as a list of JSON objects, and builds the
 * conditions for querying transfers. Writing turns each line into an object before the row is
 * filled, and reading reverses this. These objects use property names such as "quantity", not the
 * "cantidad" of TransferItem::toJson, so the two JSON forms can't be exchanged. The names in both
 * schemas must match those used in the conversions.
 */
#include "app/models/transfer_schema.h"

#include "app/models/operation_schema_util.h"

using namespace Qt::StringLiterals;
using namespace opschema;

// The transfer schema is given the address of this object, so it is a static that outlives the
// call and is the same on every call.
const store::EmbeddedSchema &transferItemSchema()
{
    using store::PropertyType;
    static const store::EmbeddedSchema s(u"TransferItem"_s,
                                         {
                                             prop(u"expirationDate"_s, PropertyType::DateTime),
                                             prop(u"incidencia"_s, PropertyType::Text),
                                             prop(u"lotCode"_s, PropertyType::Text),
                                             prop(u"nota"_s, PropertyType::Text),
                                             prop(u"productId"_s, PropertyType::Text),
                                             prop(u"productName"_s, PropertyType::Text),
                                             prop(u"quantity"_s, PropertyType::Real),
                                             prop(u"receivedQuantity"_s, PropertyType::Real),
                                         });
    return s;
}

// Every key is set for every line, including "receivedQuantity" on an uncounted one, which
// TransferItem::toJson leaves out.
Json transferItemSerialize(const TransferItem &item)
{
    namespace e = store::embedded;
    Json out = Json::object();
    out["expirationDate"] = e::fromDateTime(item.expirationDate);
    out["incidencia"] = e::fromText(item.incidencia);
    out["lotCode"] = e::fromText(item.lotCode);
    out["nota"] = e::fromText(item.nota);
    out["productId"] = e::fromText(item.productId);
    out["productName"] = e::fromText(item.productName);
    out["quantity"] = e::fromReal(item.quantity);
    out["receivedQuantity"] = e::fromReal(item.receivedQuantity);
    return out;
}

TransferItem transferItemDeserialize(const Json &object)
{
    namespace e = store::embedded;
    TransferItem item;
    // Checked before any key is looked up, and it covers every value that is not an object, not
    // just null.
    if (!object.is_object())
        return item;
    item.expirationDate = e::dateTime(object, "expirationDate");
    item.incidencia = e::text(object, "incidencia");
    item.lotCode = e::text(object, "lotCode");
    item.nota = e::text(object, "nota");
    item.productId = e::text(object, "productId");
    item.productName = e::text(object, "productName");
    // A missing quantity becomes 0 because the field can't be null. The received quantity below
    // keeps its null, so an uncounted line is still uncounted after a reload.
    item.quantity = e::real(object, "quantity").value_or(0.0);
    item.receivedQuantity = e::real(object, "receivedQuantity");
    return item;
}

namespace store {

const CollectionSchema &StoreAdapter<Transfer>::schema()
{
    // The name "TransferItem" in the items property must match the name of the embedded schema
    // passed at the end. Besides the uid, both warehouse ids are indexed, so transfers can be
    // looked up from either side.
    static const CollectionSchema s(
        u"Transfer"_s,
        {
            prop(u"date"_s, PropertyType::DateTime),
            prop(u"fromWarehouseId"_s, PropertyType::Text),
            objectList(u"items"_s, u"TransferItem"_s),
            prop(u"lastSyncError"_s, PropertyType::Text),
            prop(u"motivoCancelacion"_s, PropertyType::Text),
            prop(u"receiptNote"_s, PropertyType::Text),
            prop(u"receivedAt"_s, PropertyType::DateTime),
            prop(u"receivedBy"_s, PropertyType::Text),
            prop(u"sentAt"_s, PropertyType::DateTime),
            prop(u"sentBy"_s, PropertyType::Text),
            prop(u"sentNote"_s, PropertyType::Text),
            byteEnum(u"status"_s, transactionStatusNames()),
            prop(u"syncStatus"_s, PropertyType::Text),
            prop(u"toWarehouseId"_s, PropertyType::Text),
            prop(u"uid"_s, PropertyType::Text),
            prop(u"workflowState"_s, PropertyType::Text),
        },
        {uidIndex(), hashIndex(u"fromWarehouseId"_s), hashIndex(u"toWarehouseId"_s)},
        {&transferItemSchema()});
    return s;
}

void StoreAdapter<Transfer>::serialize(const Transfer &t, Row &row)
{
    // Lines are added in their current order, and a transfer without lines gives an empty array,
    // not null.
    Json items = Json::array();
    for (const TransferItem &item : t.items)
        items.push_back(transferItemSerialize(item));

    row.setDateTime(u"date", t.date);
    row.setText(u"fromWarehouseId", t.fromWarehouseId);
    row.setObjectList(u"items", items);
    row.setText(u"lastSyncError", t.lastSyncError);
    row.setText(u"motivoCancelacion", t.motivoCancelacion);
    row.setText(u"receiptNote", t.receiptNote);
    row.setDateTime(u"receivedAt", t.receivedAt);
    row.setText(u"receivedBy", t.receivedBy);
    row.setDateTime(u"sentAt", t.sentAt);
    row.setText(u"sentBy", t.sentBy);
    row.setText(u"sentNote", t.sentNote);
    // The status is stored as the number of its enumerator, so reordering TransactionStatus or
    // inserting a value before an existing one would change the meaning of rows already stored.
    row.setByteEnum(u"status", static_cast<int>(t.status));
    row.setText(u"syncStatus", t.syncStatus);
    row.setText(u"toWarehouseId", t.toWarehouseId);
    row.setText(u"uid", t.uid);
    row.setText(u"workflowState", t.workflowState);
}

Transfer StoreAdapter<Transfer>::deserialize(const qint64 id, const Row &row)
{
    // Every field is set from the row: a stored null syncStatus or workflowState stays null.
    Transfer t;
    t.id = id;
    t.uid = row.text(u"uid").value_or(QString());
    t.fromWarehouseId = row.text(u"fromWarehouseId").value_or(QString());
    t.toWarehouseId = row.text(u"toWarehouseId").value_or(QString());
    // A row without a date reads as the start of 1970 in UTC, a fixed value that sorts before
    // present-day transfers.
    t.date = row.dateTime(u"date").value_or(DateTime::fromMicrosecondsSinceEpoch(0));
    // Appends in stored order to a list that starts empty. An element that is not an object still
    // yields a default line, so the number of lines is kept.
    for (const Json &item : row.objectList(u"items"))
        t.items.push_back(transferItemDeserialize(item));
    t.status = transactionStatusFromIndex(row.byteEnum(u"status", 0), TransactionStatus::active);
    // The stored text is taken as it is, with no check against the known states;
    // Transfer::effectiveState supplies "activo" when it is null.
    t.workflowState = row.text(u"workflowState");
    t.sentBy = row.text(u"sentBy");
    t.sentAt = row.dateTime(u"sentAt");
    t.receivedBy = row.text(u"receivedBy");
    t.receivedAt = row.dateTime(u"receivedAt");
    t.receiptNote = row.text(u"receiptNote");
    t.sentNote = row.text(u"sentNote");
    t.syncStatus = row.text(u"syncStatus");
    t.lastSyncError = row.text(u"lastSyncError");
    t.motivoCancelacion = row.text(u"motivoCancelacion");
    return t;
}

} // namespace store

// Compares the uid, which is part of the JSON form, and not the local id of the row.
store::Query<Transfer> &TransferQueryFilter::uidEqualTo(store::Query<Transfer> &q,
                                                        const QString &uid)
{
    return q.equalTo(u"uid", uid);
}

// Matches the default that a new Transfer starts with, so one built in code and saved is found
// here until its status changes.
store::Query<Transfer> &TransferQueryFilter::syncStatusEqualTo(store::Query<Transfer> &q)
{
    return q.equalTo(u"syncStatus", u"pendiente"_s);
}

// Finds the rows with no status at all, which the "pendiente" condition does not match and
// deserialize leaves null.
store::Query<Transfer> &TransferQueryFilter::syncStatusIsNull(store::Query<Transfer> &q)
{
    return q.isNull(u"syncStatus");
}

store::Collection<Transfer> transfers(store::Database &db)
{
    return db.collection<Transfer>();
}
