/*
 * Converts a register turn between the server's JSON and the CashCut record, and makes changed
 * copies of it. Reading tries a Spanish key before its English counterpart, while writing uses the
 * server's own names. A record from fromJson is already marked "sincronizado" but has no local row
 * id, so a caller that already stores the same turn passes that id through copyWith.
 */
#include "app/models/cash_cut.h"

#include "app/models/record_json.h"
#include "platform/core/shown_text.h"

using namespace Qt::StringLiterals;

namespace {

// An amount the server left out is sent as the integer 0, as the server has always received it.
Json amountOrZero(const std::optional<double> &value)
{
    // A present amount stays floating point, so 150 is written as 150.0, while an unset one is
    // written as 0.
    return value ? Json(*value) : Json(0);
}

} // namespace

// Needs uid and the opening time. A missing register, branch or opener becomes empty text and a
// missing opening amount becomes 0, but the closing fields stay unset so that an absent count
// differs from a counted zero.
CashCut CashCut::fromJson(const Json &json)
{
    CashCut c;
    c.uid = idText(json::requiredText(json, {"uid"}), "uid");
    c.registerId =
        idText(json::text(json, {"caja_uid", "registerId"}), "caja_uid").value_or(QString());
    c.branchId =
        idText(json::text(json, {"sucursal_uid", "branchId"}), "sucursal_uid").value_or(QString());
    c.openedAt = DateTime::parse(json::requiredText(json, {"abierto_en", "openedAt"}));
    c.closedAt = recordjson::date(json, {"cerrado_en", "closedAt"});
    c.openingAmount =
        recordjson::numberFromText(json, {"monto_inicial", "openingAmount"}).value_or(0.0);
    c.closingAmount = recordjson::numberFromText(json, {"monto_final", "closingAmount"});
    c.expectedAmount = recordjson::numberFromText(json, {"efectivo_esperado", "expectedAmount"});
    c.cashSalesTotal = recordjson::numberFromText(json, {"total_ventas", "cashSalesTotal"});
    c.varianceAmount = recordjson::numberFromText(json, {"diferencia", "varianceAmount"});
    c.openedByUserId =
        idText(json::text(json, {"abierto_por_uid", "openedByUserId"}), "abierto_por_uid")
            .value_or(QString());
    c.closedByUserId =
        idText(json::text(json, {"cerrado_por_uid", "closedByUserId"}), "cerrado_por_uid");
    c.notes = shownText(json::text(json, {"notas", "notes"}));

    // Either key may close the cut; neither has to be there.
    const Json *open = json::firstPresent(json, {"esta_abierto"});
    const Json *status = json::firstPresent(json, {"status"});
    // The type checks come first because get() throws on a value of another type. With
    // esta_abierto true and status "closed" the cut is closed; with neither key, or with the
    // number 0 in esta_abierto, it stays open.
    const bool closed = (open && open->is_boolean() && !open->get<bool>()) ||
                        (status && status->is_string() && status->get<std::string>() == "closed");
    c.status = closed ? CashCutStatus::closed : CashCutStatus::open;

    c.syncStatus = u"sincronizado"_s;
    return c;
}

Json CashCut::toJson() const
{
    Json out = Json::object();
    out["uid"] = json::fromQString(uid);
    out["caja_uid"] = json::fromQString(registerId);
    out["sucursal_uid"] = json::fromQString(branchId);
    out["monto_inicial"] = openingAmount;
    out["monto_final"] = amountOrZero(closingAmount);
    out["total_ventas"] = amountOrZero(cashSalesTotal);
    out["abierto_en"] = json::fromQString(recordjson::utcIso(openedAt));
    // An unset closing time goes out as null, whereas an unset closer or note goes out as empty
    // text.
    out["cerrado_en"] = recordjson::dateOrNull(closedAt, recordjson::utcIso);
    out["esta_abierto"] = status == CashCutStatus::open;
    out["abierto_por_uid"] = json::fromQString(openedByUserId);
    out["cerrado_por_uid"] = json::fromQString(closedByUserId.value_or(QString()));
    out["notas"] = json::fromQString(notes.value_or(QString()));
    return out;
}

// An unset change keeps the current value. Setting closedAt does not alter status, so closing a
// turn means passing both, and syncStatus too if the copy is to be found as "pendiente".
CashCut CashCut::copyWith(const Changes &changes) const
{
    CashCut c = *this;
    c.id = changes.id.value_or(id);
    if (changes.closedAt)
        c.closedAt = changes.closedAt;
    if (changes.closingAmount)
        c.closingAmount = changes.closingAmount;
    if (changes.closedByUserId)
        c.closedByUserId = changes.closedByUserId;
    if (changes.notes)
        c.notes = changes.notes;
    c.status = changes.status.value_or(status);
    if (changes.syncStatus)
        c.syncStatus = changes.syncStatus;
    return c;
}
