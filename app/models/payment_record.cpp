/*
 * Converts one part of a payment between JSON and its record, keeping a missing amount missing.
 */
#include "app/models/payment_record.h"

#include "app/models/enums.h"
#include "app/models/record_json.h"

PaymentRecord PaymentRecord::fromJson(const Json &json)
{
    PaymentRecord part;
    part.methodKey = normalizePaymentKey(json::text(json, {"methodKey", "metodo_pago"}));
    part.amount = recordjson::numberFromText(json, {"amount", "monto"});
    return part;
}

Json PaymentRecord::toJson() const
{
    Json out = Json::object();
    out["methodKey"] = recordjson::textOrNull(methodKey);
    // Tests whether an amount is present, not its value: 0 goes out as 0.
    out["amount"] = amount ? Json(*amount) : Json(nullptr);
    return out;
}
