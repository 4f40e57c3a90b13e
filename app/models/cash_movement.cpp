/*
 * Converts cash movements between the server's JSON and the CashMovement record. The direction
 * travels as a word beside an amount that is passed on without a change of sign, so code that
 * totals a drawer has to look at the type. Records read here are marked "sincronizado" and get a
 * local id later, through copyWith.
 */
#include "app/models/cash_movement.h"

#include "app/models/record_json.h"
#include "platform/core/shown_text.h"

using namespace Qt::StringLiterals;

namespace {

// False for a missing key or a value that is not a string; checking is_string first keeps get()
// from throwing.
bool isText(const Json &json, const char *key, const char *expected)
{
    const Json *value = json::firstPresent(json, {key});
    return value && value->is_string() && value->get<std::string>() == expected;
}

} // namespace

CashMovement CashMovement::fromJson(const Json &json)
{
    CashMovement m;
    m.uid = idText(json::requiredText(json, {"uid"}), "uid");
    m.branchId =
        idText(json::text(json, {"sucursal_uid", "branchId"}), "sucursal_uid").value_or(QString());
    m.registerId =
        idText(json::text(json, {"caja_uid", "registerId"}), "caja_uid").value_or(QString());
    m.cashCutId =
        idText(json::text(json, {"corte_uid", "cashCutId"}), "corte_uid").value_or(QString());
    m.createdAt = DateTime::parse(json::requiredText(json, {"creado_en", "createdAt"}));
    m.amount = recordjson::numberFromText(json, {"monto", "amount"}).value_or(0.0);
    m.reason = shownText(json::text(json, {"razon", "reason"})).value_or(QString());
    m.createdByUserId = idText(json::text(json, {"creado_por_usuario_uid", "createdByUserId"}),
                               "creado_por_usuario_uid")
                            .value_or(QString());
    // Each key has its own word: "salida" counts under tipo and "expense" under type. Anything
    // else, including no type at all, reads as income.
    const bool expense = isText(json, "tipo", "salida") || isText(json, "type", "expense");
    m.type = expense ? CashMovementType::expense : CashMovementType::income;
    m.syncStatus = u"sincronizado"_s;
    return m;
}

Json CashMovement::toJson() const
{
    Json out = Json::object();
    out["uid"] = json::fromQString(uid);
    out["sucursal_uid"] = json::fromQString(branchId);
    out["caja_uid"] = json::fromQString(registerId);
    out["corte_uid"] = json::fromQString(cashCutId);
    out["monto"] = amount;
    out["razon"] = json::fromQString(reason);
    // Taking out 50 is sent as monto 50.0 with tipo "salida", not as -50.
    out["tipo"] = type == CashMovementType::expense ? "salida" : "entrada";
    out["creado_por_usuario_uid"] = json::fromQString(createdByUserId);
    out["creado_en"] = json::fromQString(recordjson::utcIso(createdAt));
    return out;
}

// The id is the one field that can be changed; the rest of the movement is copied as it stands.
CashMovement CashMovement::copyWith(const Changes &changes) const
{
    CashMovement m = *this;
    m.id = changes.id.value_or(id);
    return m;
}
