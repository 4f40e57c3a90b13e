/*
 * Holds the whole path of a customer payment: server JSON to record, record to store row and back,
 * and the queries over the stored payments. fromJson rejects a payment that lacks its identity,
 * customer or date, and softens the other gaps with defaults. The method travels as a name in JSON
 * but as a number in the row, so each direction has its own conversion. The property names in
 * schema, serialize, deserialize, the filters and the sort must agree.
 */
#include "app/models/customer_payment.h"

#include <limits>

#include "app/models/operation_schema_util.h"
#include "app/models/record_json.h"
#include "platform/core/shown_text.h"

using namespace Qt::StringLiterals;
using store::PropertyType;

namespace {

// A null pointer or a value that isn't a string simply doesn't match, so an odd method value falls
// back to cash instead of failing the read. The comparison is exact, including case.
bool textEquals(const Json *value, const QString &text)
{
    return value && value->is_string() && json::toQString(*value) == text;
}

} // namespace

CustomerPayment CustomerPayment::fromJson(const Json &json)
{
    if (!json.is_object())
        throw JsonTypeError("customer payment is not an object");
    CustomerPayment payment;
    payment.uid = idText(json::requiredText(json, {"uid"}), "uid");
    payment.customerId =
        idText(json::requiredText(json, {"cliente_uid", "customerId"}), "cliente_uid");
    // Branch and register are optional in the JSON but plain text in the record, so absence
    // becomes an empty string. toJson then writes that empty string, not null.
    payment.branchId =
        idText(json::text(json, {"sucursal_uid", "branchId"}), "sucursal_uid").value_or(QString());
    payment.registerId =
        idText(json::text(json, {"caja_uid", "registerId"}), "caja_uid").value_or(QString());
    // recordjson::date gives no value for a missing date, and unlike a customer's last purchase it
    // isn't replaced by the present time: a payment with an invented date would be misplaced in a
    // statement.
    const auto date = recordjson::date(json, {"fecha", "date"});
    if (!date)
        throw JsonTypeError("customer payment without date");
    payment.date = *date;
    payment.amount = recordjson::numberFromText(json, {"monto", "amount"}).value_or(0);
    // Only the English names are understood here; cash is tried first.
    const Json *spanishKey = json::firstPresent(json, {"metodo_pago"});
    const Json *englishKey = json::firstPresent(json, {"paymentMethod"});
    // Stays in force when neither key names one of the methods tried below.
    payment.paymentMethod = PaymentMethod::cash;
    // The order of this list decides, not the order of the keys. If "metodo_pago" names transfer
    // and "paymentMethod" names card, the card round matches first and the payment is read as
    // card.
    for (const PaymentMethod method :
         {PaymentMethod::cash, PaymentMethod::card, PaymentMethod::transfer}) {
        if (textEquals(spanishKey, name(method)) || textEquals(englishKey, name(method))) {
            payment.paymentMethod = method;
            break;
        }
    }
    payment.paymentLabel =
        shownText(json::text(json, {"etiqueta_pago", "paymentLabel"})).value_or(QString());
    payment.reference = shownText(json::text(json, {"referencia", "reference"}));
    payment.notes = shownText(json::text(json, {"notes"}));
    // Stays null when the payment names no sale, unlike the branch and register ids above.
    payment.saleUid = idText(json::text(json, {"venta_uid", "saleUid"}), "venta_uid");
    // The server's JSON carries no store id; copyWith supplies the id of the local record when
    // there is one.
    payment.id = store::kAutoIncrement;
    // Keeps a payment just received out of the "pendiente" query that selects what is to be sent.
    payment.syncStatus = u"sincronizado"_s;
    payment.lastSyncError = std::nullopt;
    return payment;
}

Json CustomerPayment::toJson() const
{
    Json out = Json::object();
    out["uid"] = json::fromQString(uid);
    out["cliente_uid"] = json::fromQString(customerId);
    out["sucursal_uid"] = json::fromQString(branchId);
    out["caja_uid"] = json::fromQString(registerId);
    out["fecha"] = json::fromQString(recordjson::utcIso(date));
    out["monto"] = amount;
    // Writes the same name(method) text that fromJson compares with, so the method survives a
    // round trip.
    out["metodo_pago"] = json::fromQString(name(paymentMethod));
    out["etiqueta_pago"] = json::fromQString(paymentLabel);
    out["referencia"] = recordjson::textOrNull(reference);
    out["notes"] = recordjson::textOrNull(notes);
    out["venta_uid"] = recordjson::textOrNull(saleUid);
    return out;
}

// Everything except the id is carried over, sync status included.
CustomerPayment CustomerPayment::copyWith(const Changes &changes) const
{
    CustomerPayment copy = *this;
    copy.id = changes.id.value_or(id);
    return copy;
}

namespace store {

// The schema is built once, on first use, and shared by reference afterwards. A new stored field
// needs an entry here and a line in both serialize and deserialize.
const CollectionSchema &StoreAdapter<CustomerPayment>::schema()
{
    static const CollectionSchema schema(
        u"CustomerPayment"_s,
        {
            opschema::prop(u"amount"_s, PropertyType::Real),
            opschema::prop(u"branchId"_s, PropertyType::Text),
            opschema::prop(u"customerId"_s, PropertyType::Text),
            opschema::prop(u"date"_s, PropertyType::DateTime),
            opschema::prop(u"lastSyncError"_s, PropertyType::Text),
            opschema::prop(u"notes"_s, PropertyType::Text),
            opschema::prop(u"paymentLabel"_s, PropertyType::Text),
            opschema::byteEnum(u"paymentMethod"_s, paymentMethodNames()),
            opschema::prop(u"reference"_s, PropertyType::Text),
            opschema::prop(u"registerId"_s, PropertyType::Text),
            opschema::prop(u"saleUid"_s, PropertyType::Text),
            opschema::prop(u"syncStatus"_s, PropertyType::Text),
            opschema::prop(u"uid"_s, PropertyType::Text),
        },
        // A sale's credit section and a customer's statement read their payments by these.
        {uidIndex(), opschema::hashIndex(u"customerId"_s), opschema::hashIndex(u"saleUid"_s)});
    return schema;
}

void StoreAdapter<CustomerPayment>::serialize(const CustomerPayment &p, Row &row)
{
    row.setReal(u"amount", p.amount);
    row.setText(u"branchId", p.branchId);
    row.setText(u"customerId", p.customerId);
    row.setDateTime(u"date", p.date);
    row.setText(u"lastSyncError", p.lastSyncError);
    row.setText(u"notes", p.notes);
    row.setText(u"paymentLabel", p.paymentLabel);
    // The row holds the enumerator's number. Renumbering PaymentMethod would change what payments
    // already stored mean, while renaming the JSON text would not touch them.
    row.setByteEnum(u"paymentMethod", static_cast<int>(p.paymentMethod));
    row.setText(u"reference", p.reference);
    row.setText(u"registerId", p.registerId);
    row.setText(u"saleUid", p.saleUid);
    row.setText(u"syncStatus", p.syncStatus);
    row.setText(u"uid", p.uid);
}

CustomerPayment StoreAdapter<CustomerPayment>::deserialize(const qint64 id, const Row &row)
{
    CustomerPayment p;
    p.id = id;
    p.uid = row.text(u"uid").value_or(QString());
    p.customerId = row.text(u"customerId").value_or(QString());
    p.branchId = row.text(u"branchId").value_or(QString());
    p.registerId = row.text(u"registerId").value_or(QString());
    // A row without a date reads as the epoch, a fixed value, so repeated reads of it agree.
    p.date = row.dateTime(u"date").value_or(DateTime::fromMicrosecondsSinceEpoch(0, false));
    // No read default replaces a missing amount.
    p.amount = row.real(u"amount").value_or(std::numeric_limits<double>::quiet_NaN());
    // Cash is the fallback twice: for a row without the property and, through
    // paymentMethodFromIndex, for a number it can't map.
    p.paymentMethod = paymentMethodFromIndex(
        row.byteEnum(u"paymentMethod", static_cast<int>(PaymentMethod::cash)),
        PaymentMethod::cash);
    p.paymentLabel = row.text(u"paymentLabel").value_or(QString());
    p.reference = row.text(u"reference");
    p.notes = row.text(u"notes");
    p.saleUid = row.text(u"saleUid");
    // Null is kept as it is, because syncStatusIsNull looks for exactly these records.
    p.syncStatus = row.text(u"syncStatus");
    p.lastSyncError = row.text(u"lastSyncError");
    return p;
}

} // namespace store

store::Collection<CustomerPayment> customerPayments(store::Database &db)
{
    return db.collection<CustomerPayment>();
}

using PaymentQuery = store::Query<CustomerPayment>;

// Served by the hash index on saleUid, which supports equality lookups and not ranges or ordering.
PaymentQuery &CustomerPaymentQueryFilter::saleUidEqualTo(PaymentQuery &query,
                                                         const QString &saleUid)
{
    return query.equalTo(u"saleUid", saleUid);
}

PaymentQuery &CustomerPaymentQueryFilter::customerIdEqualTo(PaymentQuery &query,
                                                            const QString &customerId)
{
    return query.equalTo(u"customerId", customerId);
}

PaymentQuery &CustomerPaymentQueryFilter::uidEqualTo(PaymentQuery &query, const QString &uid)
{
    return query.equalTo(u"uid", uid);
}

PaymentQuery &CustomerPaymentQueryFilter::syncStatusEqualTo(PaymentQuery &query)
{
    return query.equalTo(u"syncStatus", u"pendiente"_s);
}

PaymentQuery &CustomerPaymentQueryFilter::syncStatusIsNull(PaymentQuery &query)
{
    return query.isNull(u"syncStatus");
}

// Newest payment first; the date has no index in the schema above.
PaymentQuery &CustomerPaymentQuerySortBy::sortByDateDesc(PaymentQuery &query)
{
    return query.sortByDesc(u"date");
}
