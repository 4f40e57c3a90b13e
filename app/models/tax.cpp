/*
 * Converts a tax rate to and from JSON and makes edited copies of it. Reading fills gaps with
 * defaults and marks the tax "sincronizado"; writing leaves out the local id and the sync fields.
 */
#include "app/models/tax.h"

#include "app/models/record_json.h"
#include "platform/core/shown_text.h"

using namespace Qt::StringLiterals;

Tax Tax::fromJson(const Json &json)
{
    Tax t;
    t.uid = idText(json::requiredText(json, {"uid"}), "uid");
    t.name = shownText(json::text(json, {"nombre"})).value_or(QString());
    // Read through its text form; a value that is not a finite number reads as 0.
    t.percentage = recordjson::numberFromText(json, {"porcentaje"}).value_or(0.0);
    // Two key spellings are accepted here, but toJson writes only "es_activo". A tax with neither
    // key counts as active.
    t.isActive = json::boolean(json, {"es_activo", "isActive"}).value_or(true);
    t.syncStatus = u"sincronizado"_s;
    return t;
}

Json Tax::toJson() const
{
    Json out = Json::object();
    out["uid"] = json::fromQString(uid);
    out["nombre"] = json::fromQString(name);
    out["porcentaje"] = percentage;
    out["es_activo"] = isActive;
    return out;
}

Tax Tax::copyWith(const Changes &c) const
{
    Tax t = *this;
    t.id = c.id.value_or(id);
    t.uid = c.uid.value_or(uid);
    t.name = c.name.value_or(name);
    t.percentage = c.percentage.value_or(percentage);
    t.isActive = c.isActive.value_or(isActive);
    // Without this test an unset change would overwrite the current status with null.
    if (c.syncStatus)
        t.syncStatus = c.syncStatus;
    if (c.lastSyncError)
        t.lastSyncError = c.lastSyncError;
    return t;
}

void to_json(Json &json, const Tax &tax)
{
    json = tax.toJson();
}
