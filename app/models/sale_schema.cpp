/*
 * Maps a sale, with its credit terms and split payments, to a store row and back, and offers the
 * query conditions used on stored sales. The schema names each property and its type; serialize
 * fills a row under those names, and deserialize reads them back and puts defaults where a value
 * is missing. Credit terms and payment parts go through their own pair of JSON functions, while
 * cart items are handed to the cart item schema's functions. A property's name is repeated in the
 * schema, in both directions of the mapping and in the queries, so a change to one must be made in
 * all of them.
 */
#include "app/models/sale_schema.h"

#include <limits>

#include "app/models/cart_item_schema.h"
#include "app/models/operation_schema_util.h"

using namespace Qt::StringLiterals;
using opschema::prop;
using store::PropertyType;

namespace {

// Defines a property that holds a single nested object; target is the name of the embedded schema
// that describes it.
store::PropertyDef embeddedObject(const QString &name, const QString &target)
{
    store::PropertyDef def = prop(name, PropertyType::Object);
    def.target = target;
    return def;
}

Json realOrNull(const std::optional<double> &value)
{
    return store::embedded::fromReal(value);
}

} // namespace

const store::EmbeddedSchema &creditDetailsSchema()
{
    // Built on the first call and kept for the life of the program, so the returned reference, and
    // the pointer the sale schema takes to it, stay valid.
    static const store::EmbeddedSchema schema(u"CreditDetails"_s,
                                              {
                                                  prop(u"downPayment"_s, PropertyType::Real),
                                                  prop(u"dueDate"_s, PropertyType::DateTime),
                                                  prop(u"estado"_s, PropertyType::Text),
                                                  prop(u"interestRate"_s, PropertyType::Real),
                                                  prop(u"monthlyPayment"_s, PropertyType::Real),
                                                  prop(u"months"_s, PropertyType::Long),
                                                  prop(u"saldoPendiente"_s, PropertyType::Real),
                                              });
    return schema;
}

const store::EmbeddedSchema &paymentRecordSchema()
{
    static const store::EmbeddedSchema schema(u"PaymentRecord"_s,
                                              {
                                                  prop(u"amount"_s, PropertyType::Real),
                                                  prop(u"methodKey"_s, PropertyType::Text),
                                              });
    return schema;
}

Json creditDetailsSerialize(const CreditDetails &credit)
{
    // Each key is written even when its value is missing, in which case it holds null. The keys
    // must match the property names in creditDetailsSchema.
    Json out = Json::object();
    out["downPayment"] = realOrNull(credit.downPayment);
    out["dueDate"] = store::embedded::fromDateTime(credit.dueDate);
    out["estado"] = store::embedded::fromText(credit.estado);
    out["interestRate"] = realOrNull(credit.interestRate);
    out["monthlyPayment"] = realOrNull(credit.monthlyPayment);
    // The month count is a Long property, so it is written as an integer instead of going through
    // realOrNull, which would turn 12 into a real number.
    out["months"] = credit.months ? Json(*credit.months) : Json(nullptr);
    out["saldoPendiente"] = realOrNull(credit.saldoPendiente);
    return out;
}

CreditDetails creditDetailsDeserialize(const Json &object)
{
    CreditDetails credit;
    // Anything but a JSON object, null included, gives credit terms with their initial values
    // instead of an error.
    if (!object.is_object())
        return credit;
    credit.downPayment = store::embedded::real(object, "downPayment");
    credit.months = store::embedded::integer(object, "months");
    credit.interestRate = store::embedded::real(object, "interestRate");
    credit.monthlyPayment = store::embedded::real(object, "monthlyPayment");
    credit.dueDate = store::embedded::dateTime(object, "dueDate");
    credit.saldoPendiente = store::embedded::real(object, "saldoPendiente");
    // The "pendiente" default belongs to the server reader only.
    credit.estado = store::embedded::text(object, "estado");
    return credit;
}

Json paymentRecordSerialize(const PaymentRecord &part)
{
    // Both keys are present even for a part with no amount or method, so a stored part keeps the
    // shape that paymentRecordSchema declares.
    Json out = Json::object();
    out["amount"] = realOrNull(part.amount);
    out["methodKey"] = store::embedded::fromText(part.methodKey);
    return out;
}

PaymentRecord paymentRecordDeserialize(const Json &object)
{
    PaymentRecord part;
    // A null element in the stored list ends here and still yields a part, so the list keeps its
    // length and order when read.
    if (!object.is_object())
        return part;
    part.amount = store::embedded::real(object, "amount");
    part.methodKey = store::embedded::text(object, "methodKey");
    return part;
}

namespace store {

const CollectionSchema &StoreAdapter<Sale>::schema()
{
    // Object and list properties refer to their embedded schema by name: "CreditDetails" and
    // "PaymentRecord" are the names given in the two functions above. The last argument supplies
    // the embedded schemas, including the lot allocations, which are not named by a property of
    // the sale itself.
    static const CollectionSchema schema(
        u"Sale"_s,
        {
            prop(u"amountReceived"_s, PropertyType::Real),
            prop(u"branchId"_s, PropertyType::Text),
            prop(u"canceladaEn"_s, PropertyType::DateTime),
            prop(u"change"_s, PropertyType::Real),
            prop(u"corteUid"_s, PropertyType::Text),
            embeddedObject(u"creditDetails"_s, u"CreditDetails"_s),
            prop(u"customerId"_s, PropertyType::Text),
            prop(u"date"_s, PropertyType::DateTime),
            prop(u"estacionamientoUid"_s, PropertyType::Text),
            prop(u"folio"_s, PropertyType::Text),
            opschema::objectList(u"items"_s, u"CartItem"_s),
            prop(u"lastSyncError"_s, PropertyType::Text),
            prop(u"motivoCancelacion"_s, PropertyType::Text),
            prop(u"paymentLabel"_s, PropertyType::Text),
            opschema::byteEnum(u"paymentMethod"_s, paymentMethodNames()),
            prop(u"pedidoEnLineaUid"_s, PropertyType::Text),
            prop(u"recetaAccion"_s, PropertyType::Text),
            prop(u"registerId"_s, PropertyType::Text),
            prop(u"rentaUid"_s, PropertyType::Text),
            prop(u"serialNumber"_s, PropertyType::Long),
            opschema::objectList(u"splitPayments"_s, u"PaymentRecord"_s),
            opschema::byteEnum(u"status"_s, transactionStatusNames()),
            prop(u"subtotal"_s, PropertyType::Real),
            prop(u"syncStatus"_s, PropertyType::Text),
            prop(u"tax"_s, PropertyType::Real),
            prop(u"total"_s, PropertyType::Real),
            prop(u"uid"_s, PropertyType::Text),
        },
        // The history reads its newest sales by date; a customer's sales by customer; the
        // count of sales to upload reads the sync status on every commit.
        {uidIndex(), opschema::valueIndex(u"date"_s), opschema::hashIndex(u"customerId"_s),
         opschema::hashIndex(u"syncStatus"_s)},
        {&cartItemSchema(), &cartItemLotAllocationSchema(), &paymentRecordSchema(),
         &creditDetailsSchema()});
    return schema;
}

void StoreAdapter<Sale>::serialize(const Sale &sale, Row &row)
{
    row.setReal(u"amountReceived", sale.amountReceived);
    row.setText(u"branchId", sale.branchId);
    row.setDateTime(u"canceladaEn", sale.canceladaEn);
    row.setReal(u"change", sale.change);
    row.setText(u"corteUid", sale.corteUid);
    // A sale without credit terms stores no object at all, which keeps it distinct from a sale
    // whose terms exist but have null fields.
    row.setObject(u"creditDetails",
                  sale.creditDetails
                      ? std::optional<Json>(creditDetailsSerialize(*sale.creditDetails))
                      : std::nullopt);
    row.setText(u"customerId", sale.customerId);
    row.setDateTime(u"date", sale.date);
    row.setText(u"estacionamientoUid", sale.estacionamientoUid);
    row.setText(u"folio", sale.folio);
    row.setObjectList(u"items", cartItemListSerialize(sale.items));
    row.setText(u"lastSyncError", sale.lastSyncError);
    row.setText(u"motivoCancelacion", sale.motivoCancelacion);
    row.setText(u"paymentLabel", sale.paymentLabel);
    // The payment method is stored as its number, as is the status below. Reordering or inserting
    // enumerators would therefore change the meaning of sales already stored.
    row.setByteEnum(u"paymentMethod", static_cast<int>(sale.paymentMethod));
    row.setText(u"pedidoEnLineaUid", sale.pedidoEnLineaUid);
    row.setText(u"recetaAccion", sale.recetaAccion);
    row.setText(u"registerId", sale.registerId);
    row.setText(u"rentaUid", sale.rentaUid);
    row.setInt(u"serialNumber", sale.serialNumber);
    // Stays empty when the sale has no split payments, while a list with no parts becomes an empty
    // array. The reader relies on this difference to restore the same state.
    std::optional<Json> parts;
    if (sale.splitPayments) {
        parts = Json::array();
        for (const PaymentRecord &part : *sale.splitPayments)
            parts->push_back(paymentRecordSerialize(part));
    }
    row.setObjectList(u"splitPayments", parts);
    row.setByteEnum(u"status", static_cast<int>(sale.status));
    row.setReal(u"subtotal", sale.subtotal);
    row.setText(u"syncStatus", sale.syncStatus);
    row.setReal(u"tax", sale.tax);
    row.setReal(u"total", sale.total);
    row.setText(u"uid", sale.uid);
}

Sale StoreAdapter<Sale>::deserialize(const qint64 id, const Row &row)
{
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    Sale sale;
    // The id is not a property of the row; it is passed in beside it.
    sale.id = id;
    sale.uid = row.text(u"uid").value_or(QString());
    // A missing date reads as the epoch, so such a sale falls to the end when sales are sorted
    // newest first.
    sale.date = row.dateTime(u"date").value_or(DateTime::fromMicrosecondsSinceEpoch(0, false));
    sale.items = cartItemListDeserialize(row.objectList(u"items"));
    // No read default: a sale written before these existed reads not-a-number.
    sale.subtotal = row.real(u"subtotal").value_or(kNaN);
    // Not-a-number spreads through arithmetic and is unequal even to itself, so code that uses
    // these amounts must test for it with isnan. A missing total, for instance, makes the refunds
    // from saleReturnAmounts not-a-number wherever its gross and quantity checks pass.
    sale.tax = row.real(u"tax").value_or(kNaN);
    sale.total = row.real(u"total").value_or(kNaN);
    // Cash is given twice: as the index to use when reading the row, and as the fallback value
    // when that index is turned into a payment method. The status below follows the same pattern
    // with active.
    sale.paymentMethod = paymentMethodFromIndex(
        row.byteEnum(u"paymentMethod", static_cast<int>(PaymentMethod::cash)), PaymentMethod::cash);
    sale.customerId = row.text(u"customerId");
    sale.rentaUid = row.text(u"rentaUid");
    sale.pedidoEnLineaUid = row.text(u"pedidoEnLineaUid");
    sale.estacionamientoUid = row.text(u"estacionamientoUid");
    sale.corteUid = row.text(u"corteUid");
    sale.branchId = row.text(u"branchId").value_or(QString());
    // A missing register reads as "SIN_CAJA", unlike the branch, which reads as an empty text.
    // Writing the sale back stores that default, so from then on the row no longer shows that the
    // value was missing.
    sale.registerId = row.text(u"registerId").value_or(u"SIN_CAJA"_s);
    sale.serialNumber = row.integer(u"serialNumber").value_or(0);
    sale.folio = row.text(u"folio").value_or(QString());
    sale.paymentLabel = row.text(u"paymentLabel").value_or(QString());
    // Unlike the subtotal, tax and total, a missing received amount or change reads as 0, so sums
    // over these two fields stay usable.
    sale.amountReceived = row.real(u"amountReceived").value_or(0);
    sale.change = row.real(u"change").value_or(0);
    sale.status = transactionStatusFromIndex(
        row.byteEnum(u"status", static_cast<int>(TransactionStatus::active)),
        TransactionStatus::active);
    // A null list stays null; only the element inside reads as the default part.
    const store::Value &storedParts = row.at(row.schema().propertyId(u"splitPayments"));
    // The raw value is inspected so that null and an empty list can be told apart: a value that
    // holds no JSON array leaves splitPayments unset, while an array of length 0 sets it to an
    // empty vector.
    if (const auto *list = std::get_if<Json>(&storedParts); list && list->is_array()) {
        std::vector<PaymentRecord> parts;
        for (const Json &element : *list)
            parts.push_back(paymentRecordDeserialize(element));
        sale.splitPayments = std::move(parts);
    }
    if (const auto credit = row.object(u"creditDetails"))
        sale.creditDetails = creditDetailsDeserialize(*credit);
    // These four fields get no default, so a missing value stays missing. For the sync status this
    // matters because syncStatusIsNull and syncStatusEqualTo select different sales.
    sale.syncStatus = row.text(u"syncStatus");
    sale.lastSyncError = row.text(u"lastSyncError");
    sale.motivoCancelacion = row.text(u"motivoCancelacion");
    sale.canceladaEn = row.dateTime(u"canceladaEn");
    sale.recetaAccion = row.text(u"recetaAccion").value_or(QString());
    return sale;
}

} // namespace store

store::Collection<Sale> sales(store::Database &db)
{
    return db.collection<Sale>();
}

store::Query<Sale> &SaleQueryFilter::syncStatusEqualTo(store::Query<Sale> &query,
                                                       const QString &status)
{
    // Adds the condition to the caller's query and returns a query reference, so that further
    // conditions can be chained. The status is compared as the exact text stored in the row.
    return query.equalTo(u"syncStatus", status);
}

store::Query<Sale> &SaleQueryFilter::syncStatusIsNull(store::Query<Sale> &query)
{
    // Needed as a condition of its own because syncStatusEqualTo takes a plain QString and so has
    // no way to ask for a missing status.
    return query.isNull(u"syncStatus");
}

store::Query<Sale> &SaleQueryFilter::uidEqualTo(store::Query<Sale> &query, const QString &uid)
{
    return query.equalTo(u"uid", uid);
}

store::Query<Sale> &SaleQueryFilter::branchIdEqualTo(store::Query<Sale> &query,
                                                     const QString &branchId)
{
    return query.equalTo(u"branchId", branchId);
}

store::Query<Sale> &SaleQueryFilter::registerIdEqualTo(store::Query<Sale> &query,
                                                       const QString &registerId)
{
    return query.equalTo(u"registerId", registerId);
}

store::Query<Sale> &SaleQuerySortBy::sortByDateDesc(store::Query<Sale> &query)
{
    // The schema declares a value index on date for this newest-first reading.
    return query.sortByDesc(u"date");
}
