/*
 * Converts a customer between its server JSON and the record, and makes changed copies. fromJson
 * reads each value under its accepted keys, turns numbers and counts into record fields through
 * the two local helpers and marks the result as synchronised. It gives no store id; copyWith can
 * set one afterwards, and can also set the status when a local change has to be sent.
 */
#include "app/models/customer.h"

#include <cmath>
#include <limits>

#include "app/models/record_json.h"
#include "platform/core/json_number.h"
#include "platform/core/shown_text.h"

using namespace Qt::StringLiterals;

namespace {

// Absence is kept apart from zero here, so that each caller chooses its own default.
std::optional<double> number(const Json &object, std::initializer_list<std::string_view> keys)
{
    const Json *value = json::firstPresent(object, keys);
    return value ? jsonNumber(*value) : std::nullopt;
}

// A count is the number truncated toward zero, held within the 64-bit range.
qint64 count(const Json &object, std::initializer_list<std::string_view> keys)
{
    // A missing count is 0; 12.9 gives 12 and -2.9 gives -2.
    const double value = std::trunc(number(object, keys).value_or(0));
    constexpr double kLimit = 9223372036854775807.0;
    // As a double the limit rounds up to 2^63, one above the largest qint64. Equality must
    // therefore saturate too, because casting a value outside the range is undefined behaviour.
    if (value >= kLimit)
        return std::numeric_limits<qint64>::max();
    if (value <= -kLimit)
        return std::numeric_limits<qint64>::min();
    return static_cast<qint64>(value);
}

} // namespace

Customer Customer::fromJson(const Json &json)
{
    if (!json.is_object())
        throw JsonTypeError("customer is not an object");
    Customer customer;
    // The uid is required and is looked for under "uid" before "id"; the last argument of idText
    // names the field.
    customer.uid = idText(json::requiredText(json, {"uid", "id"}), "uid");
    customer.name = shownText(json::text(json, {"nombre", "name"})).value_or(u"Sin nombre"_s);
    customer.email = shownText(json::text(json, {"email"})).value_or(QString());
    customer.phone = shownText(json::text(json, {"telefono", "phone"})).value_or(QString());
    customer.totalPurchases = number(json, {"total_compras", "totalPurchases"}).value_or(0);
    customer.lastPurchase =
        recordjson::date(json, {"ultima_compra", "lastPurchase"}).value_or(DateTime::now());
    customer.loyaltyPoints = count(json, {"puntos_lealtad", "loyaltyPoints"});
    customer.totalPointsEarned = count(json, {"puntos_ganados", "totalPointsEarned"});
    customer.totalPointsRedeemed = count(json, {"puntos_canjeados", "totalPointsRedeemed"});
    customer.creditBalance = number(json, {"saldo_credito", "creditBalance"}).value_or(0);
    customer.creditLimit = number(json, {"limite_credito", "creditLimit"}).value_or(0);
    // The balance is read from the server but toJson leaves it out, so reading back a customer
    // written by toJson gives 0.
    customer.saldoMonedero = number(json, {"saldo_monedero"}).value_or(0);
    customer.isActive = json::boolean(json, {"es_activo"}).value_or(true);
    // The record isn't tied to a stored one yet. Saving it over an existing customer needs that
    // customer's id, set through copyWith.
    customer.id = store::kAutoIncrement;
    // What came from the server must not look like a local change: the "pendiente" query would
    // pick it up to be sent back.
    customer.syncStatus = u"sincronizado"_s;
    customer.lastSyncError = std::nullopt;
    return customer;
}

Json Customer::toJson() const
{
    Json out = Json::object();
    out["uid"] = json::fromQString(uid);
    out["nombre"] = json::fromQString(name);
    out["email"] = json::fromQString(email);
    out["telefono"] = json::fromQString(phone);
    out["total_compras"] = totalPurchases;
    out["ultima_compra"] = json::fromQString(recordjson::utcIso(lastPurchase));
    out["puntos_lealtad"] = loyaltyPoints;
    out["puntos_ganados"] = totalPointsEarned;
    out["puntos_canjeados"] = totalPointsRedeemed;
    out["limite_credito"] = creditLimit;
    out["saldo_credito"] = creditBalance;
    out["es_activo"] = isActive;
    return out;
}

// Starts from a full copy, so fields without an entry in Changes carry over unchanged.
Customer Customer::copyWith(const Changes &changes) const
{
    Customer copy = *this;
    copy.id = changes.id.value_or(id);
    copy.name = changes.name.value_or(name);
    copy.email = changes.email.value_or(email);
    copy.phone = changes.phone.value_or(phone);
    copy.totalPurchases = changes.totalPurchases.value_or(totalPurchases);
    copy.lastPurchase = changes.lastPurchase.value_or(lastPurchase);
    copy.loyaltyPoints = changes.loyaltyPoints.value_or(loyaltyPoints);
    copy.totalPointsEarned = changes.totalPointsEarned.value_or(totalPointsEarned);
    copy.totalPointsRedeemed = changes.totalPointsRedeemed.value_or(totalPointsRedeemed);
    copy.creditBalance = changes.creditBalance.value_or(creditBalance);
    copy.creditLimit = changes.creditLimit.value_or(creditLimit);
    copy.saldoMonedero = changes.saldoMonedero.value_or(saldoMonedero);
    copy.isActive = changes.isActive.value_or(isActive);
    // An empty value means no change, so a copy can replace the status but not reset it to null.
    if (changes.syncStatus)
        copy.syncStatus = changes.syncStatus;
    return copy;
}
