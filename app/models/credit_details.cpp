/*
 * Reads credit terms from JSON that may use either of two key spellings, and writes them back with
 * the balance and state filled in. The balance is worked out only while writing; the record itself
 * keeps its null.
 */
#include "app/models/credit_details.h"

#include "app/models/record_json.h"

using namespace Qt::StringLiterals;

CreditDetails CreditDetails::fromJson(const Json &json)
{
    CreditDetails credit;
    credit.downPayment = recordjson::numberFromText(json, {"enganche", "downPayment"});
    // A count written as 12.0 is not a plain integer and reads as null.
    credit.months = recordjson::integerFromText(json, {"plazos_meses", "months"});
    credit.interestRate = recordjson::numberFromText(json, {"interes_porcentaje", "interestRate"});
    credit.monthlyPayment = recordjson::numberFromText(json, {"monto_mensual", "monthlyPayment"});
    credit.dueDate = recordjson::date(json, {"dueDate", "fecha_vencimiento"});
    credit.saldoPendiente = recordjson::numberFromText(json, {"saldo_pendiente", "saldoPendiente"});
    credit.estado = json::text(json, {"estado"}).value_or(u"pendiente"_s);
    return credit;
}

Json CreditDetails::toJson() const
{
    const auto number = [](const std::optional<double> &value) {
        return value ? Json(*value) : Json(nullptr);
    };
    // A balance that is present wins, even 0. Otherwise it is the whole plan: 250 a month for 12
    // months gives 3000. With either factor missing it is 0.
    Json balance;
    if (saldoPendiente)
        balance = *saldoPendiente;
    else if (monthlyPayment && months)
        balance = *monthlyPayment * static_cast<double>(*months);
    else
        balance = 0;
    // The same date goes out under both keys that fromJson accepts, so the two can't disagree.
    const Json due = recordjson::dateOrNull(dueDate, &recordjson::storedIso);

    Json out = Json::object();
    out["enganche"] = number(downPayment);
    out["plazos_meses"] = months ? Json(*months) : Json(nullptr);
    out["interes_porcentaje"] = number(interestRate);
    out["monto_mensual"] = number(monthlyPayment);
    out["dueDate"] = due;
    out["saldo_pendiente"] = balance;
    out["fecha_vencimiento"] = due;
    out["estado"] = json::fromQString(estado.value_or(u"pendiente"_s));
    return out;
}
