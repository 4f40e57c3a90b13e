/*
 * Maps purchases to and from stored rows and gives the filters used to look them up. A Purchase
 * goes through serialize() into a Row, its lines turned one by one into JSON objects inside the
 * "items" array; deserialize() takes the same path back. The property names are written out
 * separately in the schema, the writer and the reader, so a rename must be made in all three.
 * purchases() hands out the typed collection that the filters' queries run against.
 */
#include "app/models/purchase_schema.h"

#include <limits>

#include "app/models/operation_schema_util.h"

using namespace Qt::StringLiterals;
using namespace opschema;

// Built once, on the first call, and kept in a function-local static, so the reference stays valid
// for the rest of the run and StoreAdapter<Purchase>::schema() can call it while building its own.
const store::EmbeddedSchema &purchaseItemSchema()
{
    using store::PropertyType;
    static const store::EmbeddedSchema s(u"PurchaseItem"_s,
                                         {
                                             prop(u"expirationDate"_s, PropertyType::DateTime),
                                             prop(u"lotCode"_s, PropertyType::Text),
                                             prop(u"productId"_s, PropertyType::Text),
                                             prop(u"productName"_s, PropertyType::Text),
                                             prop(u"quantity"_s, PropertyType::Real),
                                             prop(u"total"_s, PropertyType::Real),
                                             prop(u"unitCost"_s, PropertyType::Real),
                                         });
    return s;
}

Json purchaseItemSerialize(const PurchaseItem &item)
{
    namespace e = store::embedded;
    Json out = Json::object();
    out["expirationDate"] = e::fromDateTime(item.expirationDate);
    out["lotCode"] = e::fromText(item.lotCode);
    out["productId"] = e::fromText(item.productId);
    out["productName"] = e::fromText(item.productName);
    out["quantity"] = e::fromReal(item.quantity);
    // Kept in the stored line only; in memory the total is always computed.
    out["total"] = e::fromReal(item.total());
    out["unitCost"] = e::fromReal(item.unitCost);
    return out;
}

// Reads a line back, starting from a default one that is returned unchanged when the stored value
// is not an object. A missing quantity or unit cost becomes 0. The stored "total" is left unread,
// since item.total() works it out again.
PurchaseItem purchaseItemDeserialize(const Json &object)
{
    namespace e = store::embedded;
    PurchaseItem item;
    if (!object.is_object())
        return item;
    item.expirationDate = e::dateTime(object, "expirationDate");
    item.lotCode = e::text(object, "lotCode");
    item.productId = e::text(object, "productId");
    item.productName = e::text(object, "productName");
    item.quantity = e::real(object, "quantity").value_or(0.0);
    item.unitCost = e::real(object, "unitCost").value_or(0.0);
    return item;
}

namespace store {

const CollectionSchema &StoreAdapter<Purchase>::schema()
{
    // The "items" list names its element type by text, which must match the name given in
    // purchaseItemSchema(), passed in last.
    static const CollectionSchema s(
        u"Purchase"_s,
        {
            prop(u"date"_s, PropertyType::DateTime),
            objectList(u"items"_s, u"PurchaseItem"_s),
            prop(u"lastSyncError"_s, PropertyType::Text),
            prop(u"motivoCancelacion"_s, PropertyType::Text),
            prop(u"ordenCompraUid"_s, PropertyType::Text),
            byteEnum(u"status"_s, transactionStatusNames()),
            prop(u"supplierId"_s, PropertyType::Text),
            prop(u"syncStatus"_s, PropertyType::Text),
            prop(u"total"_s, PropertyType::Real),
            prop(u"uid"_s, PropertyType::Text),
            prop(u"warehouseId"_s, PropertyType::Text),
        },
        {uidIndex(), hashIndex(u"supplierId"_s), hashIndex(u"warehouseId"_s)},
        {&purchaseItemSchema()});
    return s;
}

void StoreAdapter<Purchase>::serialize(const Purchase &p, Row &row)
{
    Json items = Json::array();
    for (const PurchaseItem &item : p.items)
        items.push_back(purchaseItemSerialize(item));

    row.setDateTime(u"date", p.date);
    row.setObjectList(u"items", items);
    row.setText(u"lastSyncError", p.lastSyncError);
    row.setText(u"motivoCancelacion", p.motivoCancelacion);
    row.setText(u"ordenCompraUid", p.ordenCompraUid);
    // Stored by number, so giving the enumerators of TransactionStatus other values would change
    // what rows already stored mean.
    row.setByteEnum(u"status", static_cast<int>(p.status));
    row.setText(u"supplierId", p.supplierId);
    row.setText(u"syncStatus", p.syncStatus);
    row.setReal(u"total", p.total);
    row.setText(u"uid", p.uid);
    row.setText(u"warehouseId", p.warehouseId);
}

Purchase StoreAdapter<Purchase>::deserialize(const qint64 id, const Row &row)
{
    // Every field is set from the row, so a stored null syncStatus stays null.
    Purchase p;
    // The id is not one of the row's properties; it comes in beside them and has to be put back by
    // hand.
    p.id = id;
    p.uid = row.text(u"uid").value_or(QString());
    p.supplierId = row.text(u"supplierId").value_or(QString());
    p.warehouseId = row.text(u"warehouseId").value_or(QString());
    // A missing date reads as the epoch, not as the current time, so reading the same row twice
    // gives the same date.
    p.date = row.dateTime(u"date").value_or(DateTime::fromMicrosecondsSinceEpoch(0));
    for (const Json &item : row.objectList(u"items"))
        p.items.push_back(purchaseItemDeserialize(item));
    // A missing total becomes NaN, not 0, so it can be told from a purchase that really totals 0.
    // NaN is unequal even to itself: test for it with std::isnan.
    p.total = row.real(u"total").value_or(std::numeric_limits<double>::quiet_NaN());
    p.status = transactionStatusFromIndex(row.byteEnum(u"status", 0), TransactionStatus::active);
    p.syncStatus = row.text(u"syncStatus");
    p.lastSyncError = row.text(u"lastSyncError");
    p.motivoCancelacion = row.text(u"motivoCancelacion");
    p.ordenCompraUid = row.text(u"ordenCompraUid");
    return p;
}

} // namespace store

store::Query<Purchase> &PurchaseQueryFilter::uidEqualTo(store::Query<Purchase> &q,
                                                        const QString &uid)
{
    return q.equalTo(u"uid", uid);
}

store::Query<Purchase> &PurchaseQueryFilter::syncStatusEqualTo(store::Query<Purchase> &q)
{
    return q.equalTo(u"syncStatus", u"pendiente"_s);
}

store::Query<Purchase> &PurchaseQueryFilter::syncStatusIsNull(store::Query<Purchase> &q)
{
    return q.isNull(u"syncStatus");
}

store::Collection<Purchase> purchases(store::Database &db)
{
    return db.collection<Purchase>();
}
