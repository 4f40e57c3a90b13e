/*
 * Converts cash registers between the server's JSON and the CashRegister record, and makes changed
 * copies. The link to the open turn is not read from JSON, so a freshly read register reports
 * isOpen() as false until copyWith gives it a currentCutId.
 */
#include "app/models/cash_register.h"
#include "platform/core/shown_text.h"

using namespace Qt::StringLiterals;

CashRegister CashRegister::fromJson(const Json &json)
{
    CashRegister r;
    // The "id" key is a fallback for the uid text; it does not fill the local row id.
    r.uid = idText(json::requiredText(json, {"uid", "id"}), "uid");
    r.name = shownText(json::requiredText(json, {"nombre", "name"}));
    r.branchId =
        idText(json::text(json, {"sucursal_uid", "branchId"}), "sucursal_uid").value_or(QString());
    // A register counts as active unless the server says otherwise.
    r.isActive = json::boolean(json, {"es_activa", "isActive"}).value_or(true);
    r.syncStatus = u"sincronizado"_s;
    return r;
}

Json CashRegister::toJson() const
{
    // The open turn is device state: it is never sent.
    Json out = Json::object();
    out["uid"] = json::fromQString(uid);
    out["nombre"] = json::fromQString(name);
    out["sucursal_uid"] = json::fromQString(branchId);
    out["es_activa"] = isActive;
    return out;
}

CashRegister CashRegister::copyWith(const Changes &changes) const
{
    CashRegister r = *this;
    r.id = changes.id.value_or(id);
    r.isActive = changes.isActive.value_or(isActive);
    // Clearing wins: with clearCurrentCut true and a currentCutId given, the link ends up empty.
    // The flag is needed because an unset currentCutId means "keep".
    if (changes.clearCurrentCut)
        r.currentCutId.reset();
    else if (changes.currentCutId)
        r.currentCutId = changes.currentCutId;
    if (changes.syncStatus)
        r.syncStatus = changes.syncStatus;
    return r;
}
