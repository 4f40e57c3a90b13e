/*
 * Converts a unit of measure to and from JSON and makes edited copies of it. Missing texts are
 * filled with those of a generic unit, so a unit read from JSON has a usable clave, name and
 * symbol, and it is marked "sincronizado". The local id and the sync fields are not written.
 */
#include "app/models/unidad_medida.h"
#include "platform/core/shown_text.h"

using namespace Qt::StringLiterals;

UnidadMedida UnidadMedida::fromJson(const Json &json)
{
    UnidadMedida unit;
    unit.uid = idText(json::requiredText(json, {"uid"}), "uid");
    // An object holding only a uid gives "unidad", "Unidad" and "pz", and is active.
    unit.clave = shownText(json::text(json, {"clave"})).value_or(u"unidad"_s);
    unit.name = shownText(json::text(json, {"nombre"})).value_or(u"Unidad"_s);
    unit.symbol = shownText(json::text(json, {"simbolo"})).value_or(u"pz"_s);
    unit.isActive = json::boolean(json, {"es_activo"}).value_or(true);
    unit.syncStatus = u"sincronizado"_s;
    return unit;
}

Json UnidadMedida::toJson() const
{
    Json out = Json::object();
    out["uid"] = json::fromQString(uid);
    out["clave"] = json::fromQString(clave);
    out["nombre"] = json::fromQString(name);
    out["simbolo"] = json::fromQString(symbol);
    out["es_activo"] = isActive;
    return out;
}

UnidadMedida UnidadMedida::copyWith(const Changes &c) const
{
    UnidadMedida unit = *this;
    unit.id = c.id.value_or(id);
    unit.uid = c.uid.value_or(uid);
    unit.clave = c.clave.value_or(clave);
    unit.name = c.name.value_or(name);
    unit.symbol = c.symbol.value_or(symbol);
    unit.isActive = c.isActive.value_or(isActive);
    // Copied only when set, since a plain assignment would erase the current status whenever the
    // change leaves it out.
    if (c.syncStatus)
        unit.syncStatus = c.syncStatus;
    if (c.lastSyncError)
        unit.lastSyncError = c.lastSyncError;
    return unit;
}
